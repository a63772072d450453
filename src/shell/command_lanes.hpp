// Runs the page's commands off the thread that receives them, each on the
// road that keeps it from waiting behind work it has nothing to do with.
//
//   local commands (status, views, edits): one lane, one call at a time, in
//       the order submitted; they answer in milliseconds.
//   commands that talk to the business server: a lane per command name.
//       Calls of one such command run in the order submitted; a call waiting
//       for the server holds up neither the local lane nor other commands.
//   tasks (a browser sign-in, an update): each on a worker of its own.
//
// `submit` may be called from any thread. `done` is called exactly once, on
// the worker that ran the call, unless the lanes were stopped before the
// call began (then never). `stop` takes no new calls, drops those not yet
// begun and joins the workers; one still busy when the limit passes is left
// to end on its own: it holds what it uses by shared pointer. The destructor
// stops with a short limit.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "shell/command_runner.hpp"

namespace tidemark::shell {

struct LanesShared;

class CommandLanes {
  public:
    using Done = std::function<void(CommandAnswer)>;

    explicit CommandLanes(std::shared_ptr<CommandRunner> runner);
    ~CommandLanes();
    CommandLanes(const CommandLanes&) = delete;
    CommandLanes& operator=(const CommandLanes&) = delete;

    void submit(std::string name, std::string args_json, Done done);
    // True when every worker has ended; false when one was left running.
    bool stop(std::chrono::milliseconds limit);

  private:
    std::shared_ptr<LanesShared> shared_;
};

}  // namespace tidemark::shell

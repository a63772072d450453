// The seam between what receives the page's commands and what carries them
// out.
//
// Every command the page invokes reaches a `CommandRunner`: a name and the
// arguments as the page's JSON text, answered with the reply's JSON text or
// a refusal sentence. `mode` says which road a command takes (see
// command_lanes.hpp): most answer at once from the database, some wait for
// the business server, a few (a browser sign-in, an update) wait long.
// `run` may be called from several threads at once.
#pragma once

#include <memory>
#include <string_view>

#include "commands/dispatch.hpp"

namespace tidemark::shell {

class CommandRunner {
  public:
    virtual ~CommandRunner() = default;
    virtual CommandMode mode(std::string_view name) const = 0;
    virtual CommandAnswer run(std::string_view name, std::string_view args_json) = 0;
};

// Runs the page's commands through the program's dispatcher.
class DispatchRunner final : public CommandRunner {
  public:
    explicit DispatchRunner(std::unique_ptr<CommandState> state) : state_(std::move(state)) {}
    // A name that is no command is answered at once, as not found.
    CommandMode mode(std::string_view name) const override {
        return command_mode(name).value_or(CommandMode::caller);
    }
    CommandAnswer run(std::string_view name, std::string_view args_json) override {
        return dispatch_command(*state_, name, CommandArgs::from_text(args_json));
    }
    const CommandState& state() const { return *state_; }

  private:
    std::unique_ptr<CommandState> state_;
};

}  // namespace tidemark::shell

// The seam between the command bridge and what carries out the commands.
//
// The bridge hands every command the page invokes to a `CommandRunner`: a
// name, the arguments as the page's JSON text, and where to answer. The
// runner answers exactly once, with the reply's JSON text or a refusal
// sentence, either before `run` returns or later from a thread of its own
// (asynchronous commands). `run` is called on the bridge's command thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "commands/dispatch.hpp"

namespace tidemark::shell {

using AnswerFn = std::function<void(CommandAnswer)>;

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual void run(std::string_view name, std::string_view args_json, AnswerFn answer) = 0;
};

// Runs the page's commands through the program's dispatcher.
class DispatchRunner final : public CommandRunner {
public:
    explicit DispatchRunner(std::shared_ptr<CommandState> state) : state_(std::move(state)) {}
    // Commands that wait long (a browser sign-in, a calendar, the update
    // service) run on a worker of their own so the command thread goes on.
    void run(std::string_view name, std::string_view args_json, AnswerFn answer) override {
        if (command_mode(name) == CommandMode::task) {
            std::thread([state = state_, n = std::string(name), a = std::string(args_json),
                         answer = std::move(answer)] {
                answer(dispatch_command(*state, n, CommandArgs::from_text(a)));
            }).detach();
            return;
        }
        answer(dispatch_command(*state_, name, CommandArgs::from_text(args_json)));
    }
    CommandState& state() { return *state_; }

private:
    std::shared_ptr<CommandState> state_;
};

}  // namespace tidemark::shell

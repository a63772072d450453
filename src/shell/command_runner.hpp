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
#include <string_view>

#include "commands/dispatch.hpp"

namespace tidemark::shell {

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual void run(std::string_view name, std::string_view args_json, AnswerFn answer) = 0;
};

// Runs the page's commands through the program's dispatcher.
class DispatchRunner final : public CommandRunner {
public:
    explicit DispatchRunner(std::unique_ptr<CommandState> state) : state_(std::move(state)) {}
    void run(std::string_view name, std::string_view args_json, AnswerFn answer) override {
        dispatch_command(*state_, name, CommandArgs::from_text(args_json), std::move(answer));
    }
    CommandState& state() { return *state_; }

private:
    std::unique_ptr<CommandState> state_;
};

}  // namespace tidemark::shell

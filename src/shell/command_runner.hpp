// The seam between the command bridge and what carries out the commands.
//
// The bridge hands every command the page invokes to a `CommandRunner`: a
// name and the arguments as the page's JSON text, answered with the reply's
// JSON text or a refusal sentence. Commands that wait long (a browser
// sign-in, an update) are tasks: the bridge runs those on worker threads
// beside the others. `run` may be called from several threads at once.
#pragma once

#include <memory>
#include <string_view>

#include "commands/dispatch.hpp"

namespace tidemark::shell {

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual bool is_task(std::string_view name) const = 0;
    virtual CommandAnswer run(std::string_view name, std::string_view args_json) = 0;
};

// Runs the page's commands through the program's dispatcher.
class DispatchRunner final : public CommandRunner {
public:
    explicit DispatchRunner(std::unique_ptr<CommandState> state) : state_(std::move(state)) {}
    bool is_task(std::string_view name) const override {
        return command_mode(name) == CommandMode::task;
    }
    CommandAnswer run(std::string_view name, std::string_view args_json) override {
        return dispatch_command(*state_, name, CommandArgs::from_text(args_json));
    }
    const CommandState& state() const { return *state_; }

private:
    std::unique_ptr<CommandState> state_;
};

}  // namespace tidemark::shell

// The seam between the command bridge and whatever carries out commands.
//
// The bridge hands every command the page invokes to a `CommandRunner`: a
// name and the arguments as one JSON object text, answered with the reply's
// JSON text or a refusal sentence. The runner says on which lane a command
// runs; `run` may be called from the command thread, the user-interface
// thread and worker threads at once, so an implementation must be
// thread-safe.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tidemark::shell {

class CommandRunner {
public:
    enum class Lane {
        Ordered,  // one at a time, in the order invoked, on the command thread
        Window,   // in order with the others, but on the user-interface thread
        Async,    // on a worker thread of its own, beside the others
    };
    virtual ~CommandRunner() = default;
    virtual Lane lane(std::string_view name) const = 0;
    virtual std::expected<std::string, std::string> run(std::string_view name,
                                                        std::string_view args_json) = 0;
};

// Refuses every command, as the dispatcher refuses a name it does not know.
class NoCommands final : public CommandRunner {
public:
    Lane lane(std::string_view) const override { return Lane::Ordered; }
    std::expected<std::string, std::string> run(std::string_view name,
                                                std::string_view) override {
        return std::unexpected("Command " + std::string(name) + " not found");
    }
};

}  // namespace tidemark::shell

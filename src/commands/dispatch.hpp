// The program's end of the command bridge.
//
// A call is a command name, one JSON value of arguments and an answer given
// exactly once: the reply's compact JSON text, or one refusal sentence. The
// same dispatcher serves the window's bridge and the command harness; it
// knows nothing of how calls travel.
//
// Names are matched exactly (case-sensitive, whole name). Each command takes
// the shared state it needs first, then reads its arguments by key; the
// first thing it cannot have refuses the call. Whatever goes wrong inside a
// command, an exception from a library included, is answered as a refusal
// and the next call is served normally.
//
// dispatch_command runs the command on the calling thread and returns its
// answer. Commands that may wait for the business server, and the few that
// wait on a browser, a calendar or the update service (tasks), are marked so
// that a transport runs them beside the others: status, views and edits
// answer meanwhile.
// dispatch_command may be called from several threads at once: the commands
// meet only in the shared state, each part of which guards itself.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.hpp"
#include "commands/clock.hpp"
#include "online/browser_opener.hpp"

namespace tidemark {

class Engine;
class Autostart;
class WindowControl;
class ApiTransport;
class RepairWorker;
namespace update {
class Updater;
}

// What a call answers: a reply (JSON text) or a refusal (one sentence).
struct CommandAnswer {
    bool ok = false;
    std::string text;
    friend bool operator==(const CommandAnswer&, const CommandAnswer&) = default;
};

// The state the commands share. Filled once at start-up, then only read.
// A member left empty is "not managed": commands that need it refuse.
struct CommandState {
    std::shared_ptr<Engine> engine;
    // The application's start-at-login service; the program's own launch
    // argument is configured in it.
    std::shared_ptr<Autostart> autostart;
    // The program's window; none where there is no window (the harness).
    std::shared_ptr<WindowControl> window;
    // The business server's client, shared with the background loops.
    std::shared_ptr<ApiTransport> api;
    // The updater; none where the program is no installation that updates.
    std::shared_ptr<update::Updater> updater;
    // Tells a browser sign-in waiting for its redirect to stop. Set by
    // sso_cancel, cleared by each command that starts a browser flow, so one
    // cancel ends every flow waiting at that moment.
    std::shared_ptr<std::atomic<bool>> sso_cancel;
    // How the browser flows open an address in the user's browser.
    BrowserOpener browser;
    CommandClock clock = system_command_clock();
    // The one-time repairs working beside everything else; destroying the
    // state stops them after their current step.
    std::shared_ptr<RepairWorker> repairs;
};

// Runs the call and gives its one answer; a name that is not a command of
// this program is refused with "Command NAME not found".
CommandAnswer dispatch_command(const CommandState& state, std::string_view name,
                               const CommandArgs& args);

// Where a command should run; nothing when `name` is not a command. Found
// without allocating.
enum class CommandMode {
    caller,   // on the thread that delivers the call
    network,  // may wait for the business server: beside the local calls
    task,     // waits long: off that thread, beside the other calls
};
std::optional<CommandMode> command_mode(std::string_view name);

// The names of every command that answers, in no particular order.
std::vector<std::string_view> command_names();

}  // namespace tidemark

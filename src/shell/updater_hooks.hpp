// The shell's side of updates: the updater for the running program, with
// the two things only the program itself can do for it (store the open
// stretch of activity, end the event loop), and the program path the
// desktop should start.
#pragma once

#include <filesystem>
#include <memory>

#include "commands/clock.hpp"

namespace tidemark {
class Engine;
namespace update {
class Updater;
}
}  // namespace tidemark

namespace tidemark::shell {

// The updater, or null when this copy is no installation (run from the
// build folder) or no feed and key are configured. Call after the
// application object exists.
std::shared_ptr<update::Updater> make_shell_updater(std::shared_ptr<Engine> engine,
                                                    CommandClock clock);

// The program as start at login should run it: an installation's stable
// ROOT/current/bin/tidemark, which survives updates, else this executable.
std::filesystem::path startup_program();

}  // namespace tidemark::shell

// A stand-in for the installed program in the update tests: copied into an
// installation as bin/tidemark, it makes the updater the program makes,
// runs check_update and install_update through the dispatcher, prints each
// answer on a line ("ok<TAB>reply" or "refused<TAB>sentence") and ends, as
// the program ends for an update. The installed release then starts.
// When the open stretch is stored it writes the file named by
// TIDEMARK_HELPER_STORED.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands/dispatch.hpp"
#include "update/updater.hpp"

int main(int argc, char** argv) {
    using namespace tidemark;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    update::UpdaterHooks hooks;
    hooks.store_open_stretch = [] {
        if (const char* path = std::getenv("TIDEMARK_HELPER_STORED"))
            std::ofstream(path) << "stored\n";
    };
    hooks.end_program = [] { std::printf("ending\n"); };
    CommandState state;
    state.updater = update::make_updater(exe, "0.2.1", {argv + 1, argv + argc}, hooks);
    if (!state.updater) {
        std::printf("no updater\n");
        return 0;
    }
    for (const char* name : {"check_update", "install_update"}) {
        const auto answer = dispatch_command(state, name, CommandArgs(nlohmann::json::object()));
        std::printf("%s\t%s\n", answer.ok ? "ok" : "refused", answer.text.c_str());
        std::fflush(stdout);
    }
    return 0;
}

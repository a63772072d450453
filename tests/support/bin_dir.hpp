// Where the programs built beside the tests are (the program, its window,
// the command harness, the fake server, the test windows): TIDEMARK_BIN_DIR
// when set, else the folder of the running test program, since the build
// puts them all in one folder. So a test program passes when run directly.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tidemark::testing {

inline std::filesystem::path built_programs_dir() {
    if (const char* dir = std::getenv("TIDEMARK_BIN_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("build/bin") : self.parent_path();
}

}  // namespace tidemark::testing

// A small shell program written for a test: `body` runs under /bin/sh with
// the program's arguments, so a test can stand in for a desktop tool (an
// opener that fails, one that keeps running).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tidemark::testing {

inline std::filesystem::path write_script_program(const std::filesystem::path& path,
                                                  const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

}  // namespace tidemark::testing

// Runs command scripts through the tidemark-cmd program in a temporary
// folder of the test's own, and gives back its output lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/bin_dir.hpp"

namespace tidemark::test {

class Harness {
  public:
    Harness() {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               ("tidemark-cmd-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
    }
    ~Harness() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path data_dir() const { return dir_ / "data"; }

    // Runs `script` with `env` (NAME=value words put before the program)
    // and returns the output lines.
    std::vector<std::string> run(const std::string& script, const std::string& env = "",
                                 const std::string& flags = "--no-sign-in") {
        const std::string bin = tidemark::testing::built_programs_dir().string();
        auto in = dir_ / "script.txt";
        auto out = dir_ / "out.txt";
        std::ofstream(in, std::ios::binary) << script;
        std::string command = "env XDG_CONFIG_HOME='" + (dir_ / "config").string() + "' " + env +
                              " '" + bin + "/tidemark-cmd' --data-dir '" + data_dir().string() +
                              "' " + flags + " < '" + in.string() + "' > '" + out.string() + "'";
        int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << command;
        std::ifstream read(out, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(read, line);) lines.push_back(line);
        return lines;
    }

  private:
    std::filesystem::path dir_;
};

}  // namespace tidemark::test

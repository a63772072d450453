// The program's start-up step as plain C++, shared by the window program and
// the command harness so that the two cannot drift apart: the data folder,
// the database in it, the one Engine with the program's tracking values, and
// the state every command takes.
//
// Call it once, from one thread, before any command is dispatched.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "commands/dispatch.hpp"

namespace tidemark {

// The database's file name inside the data folder.
inline constexpr const char* kDatabaseFile = "tidemark.db";

struct AppOptions {
    std::filesystem::path data_dir;
    // The executable that start at login runs: the program's own. Empty for
    // every other caller (the command harness, tests), which must never
    // register themselves to start at login.
    std::filesystem::path program{};
    // Tracking waits for a sign-in unless this is off (the harness and tests).
    bool require_sign_in = true;
};

// Creates the data folder when it is missing and builds the command state in
// it. A sentence when the folder or the database cannot be had.
std::expected<std::unique_ptr<CommandState>, std::string> open_app_state(const AppOptions& options);

}  // namespace tidemark

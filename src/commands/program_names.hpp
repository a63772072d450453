// The display names the page shows for programs, keyed by the program as it
// is stored with its activity (the executable's name without ".exe").
//
// The Windows shell hosts run the system's own screens (the start menu,
// search, the lock screen...); their executable names mean nothing to a
// user, so they are shown as "Windows" unless a display name was stored for
// them. Pure functions over their arguments, except build_program_names,
// which reads the stored names through the Engine (under its lock).
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "capture/display_names.hpp"

namespace tidemark {

class Engine;

// Program key to display text. Sorted by key, which the page does not rely
// on: it looks names up by key.
using ProgramTextMap = std::map<std::string, std::string, std::less<>>;

// Puts key -> "Windows" into `names` for every key, replacing what was there.
template <typename Keys>
void add_shell_host_names(const Keys& keys, ProgramTextMap& names) {
    for (std::string_view key : keys) names.insert_or_assign(std::string(key), "Windows");
}

// The shell hosts as "Windows", then every stored display name that is fit
// to show (not empty; no control character, C0 or C1, and no U+FFFD), a
// stored name replacing "Windows". Fails with the store's error text.
std::expected<ProgramTextMap, std::string> build_program_names(Engine& engine);

}  // namespace tidemark

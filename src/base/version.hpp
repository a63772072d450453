// The program's version, as the build names it: one number for the whole
// program (what it calls itself, what the updater compares, what it reports
// with feedback), so that a release cannot say two things.
#pragma once

#include <string_view>

namespace tidemark {

// "major.minor.patch", the project's version in the build.
std::string_view program_version();

}  // namespace tidemark

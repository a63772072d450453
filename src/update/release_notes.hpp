// The release text of an update made into the short lines the update
// banner shows: list marks, bold marks and headings removed, blank lines
// dropped, and a lone "The latest ..." placeholder line dropped altogether.
//
// Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidemark::update {

// One line cleaned: trimmed of white space, its leading "-" and "*" marks
// removed and trimmed again, every "**" removed (left to right, without
// overlap; no trimming after this). Nothing when the result is empty or
// begins with "#".
std::optional<std::string> clean_note_line(std::string_view line);

// The text split at line feeds (a carriage return before one goes with it),
// each line cleaned, the kept lines in order; no lines at all when the only
// kept line begins with "the latest " in any letter case.
std::vector<std::string> release_note_lines(std::string_view text);

}  // namespace tidemark::update

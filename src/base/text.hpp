// Unicode text helpers over UTF-8 strings.
//
// The White_Space set and the lower-case mapping come from ICU. Lower-casing
// is the full mapping of the root locale applied one code point at a time:
// no locale tailoring and no context rules (a string-level mapping would turn
// a word-final sigma into "ς", so "σ" searches would stop matching).
// All functions are pure and safe from any thread; none throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tidemark {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// True when `cp` is in Unicode's White_Space set.
bool is_white_space(char32_t cp);

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values
// above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD, following the
// "maximal subpart" practice. Valid text comes back unchanged.
std::string repair_utf8(std::string_view text);

// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);

// UTF-8 to UTF-16; ill-formed sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// UTF-8 to code points; ill-formed sequences become U+FFFD.
std::u32string utf8_to_code_points(std::string_view text);

// Appends the UTF-8 form of one code point (U+FFFD for invalid values).
void append_utf8(std::string& out, char32_t cp);

// Number of code points in `text` (each ill-formed sequence counts as one).
size_t count_code_points(std::string_view text);

// `text` without leading and trailing White_Space.
std::string_view trim_white(std::string_view text);

// The pieces of `text` between runs of White_Space, without empty pieces.
std::vector<std::string_view> split_white(std::string_view text);

// Full lower-case mapping of one code point in the root locale, appended as UTF-8.
void append_lower(std::string& out, char32_t cp);

// Full lower-case of `text`, code point by code point (see above).
// Ill-formed input is repaired first.
std::string to_lower_full(std::string_view text);
// The same into `out`, replacing what it held (its room is kept for reuse).
void to_lower_full_into(std::string& out, std::string_view text);

// ASCII-only case folding and comparison (SQLite's NOCASE).
char ascii_lower(char c);
std::string ascii_lower(std::string_view text);
bool ascii_iequal(std::string_view a, std::string_view b);

// The first `max_chars` code points of `text`.
std::string_view truncate_code_points(std::string_view text, size_t max_chars);

}  // namespace tidemark

// A reader of the desktop's key files (desktop entries, icon theme indexes,
// sandbox info files): "[Group]" headers, "Key=Value" and
// "Key[locale]=Value" lines, "#" comments, blank lines, and the escapes of
// string values (\s \n \t \r \\).
//
// Pure; safe from any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidemark {

// One group's keys, a localised key stored as "Name[de]". The first of two
// lines with the same key wins; later ones are ignored.
using KeyGroup = std::map<std::string, std::string, std::less<>>;
using KeyFile = std::map<std::string, KeyGroup, std::less<>>;

// The groups of `text`; lines that are neither a header, a comment nor a
// key with "=" are skipped, as are keys before the first header. Values
// are unescaped; blanks around the "=" are dropped.
KeyFile parse_key_file(std::string_view text);

// The locale names to try for a localised key, most specific first, from a
// POSIX locale name: "de_AT.UTF-8@euro" gives de_AT@euro, de_AT, de@euro,
// de. "C", "POSIX" and an empty name give none.
std::vector<std::string> locale_keys(std::string_view locale);

// The value of `key` in the first of `locales` that has one, else its plain
// value; nothing when the key is absent.
std::optional<std::string> localised_value(const KeyGroup& group, std::string_view key,
                                           const std::vector<std::string>& locales);

// The user's language for messages: LC_ALL, else LC_MESSAGES, else LANG.
std::string messages_locale();

// True for "true" (and the old "1"), as boolean keys are written.
bool key_file_true(const KeyGroup& group, std::string_view key);

}  // namespace tidemark

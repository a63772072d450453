// The name a user sees for a program. Programs are known by their process
// name (the executable's file name); this makes a readable name from what
// the desktop says about the program, else from the process name itself.
//
// Pure; safe from any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidemark {

// The Windows shell's host processes run the system's own screens (start
// menu, search, lock screen...); their names mean nothing to a user, so all
// of them are shown as "Windows". Lower case.
inline constexpr std::array<std::string_view, 10> shell_host_process_names = {
    "applicationframehost",
    "shellexperiencehost",
    "textinputhost",
    "searchhost",
    "searchapp",
    "startmenuexperiencehost",
    "lockapp",
    "credentialuibroker",
    "pickerhost",
    "phoneexperiencehost",
};

// True when `program`, lower-cased, is one of shell_host_process_names.
bool is_shell_host(std::string_view program);

// The longest display name, in code points. Names come from other programs'
// files; a longer one is cut (on a code point) rather than stored and sent.
inline constexpr size_t kMaxDisplayNameChars = 200;

// A stored display name fit to show: not empty, no longer than
// kMaxDisplayNameChars, and no control character (C0 or C1) and no U+FFFD,
// which would mean it was read badly. A name stored before names were cut
// is thus made again.
bool usable_label(std::string_view label);

// The display name of `program` from the two texts the desktop offers for it
// (a description, then a product name; either may be absent): the first one
// that, with its white space collapsed, is not empty, holds nothing
// unusable and is not merely the process name, the name every program of a
// framework carries, something about the "operating system" or just
// "application". Shell hosts are "Windows". Failing all that, the words of
// the process name before its first "." with capital first letters
// ("my_tool-v2" is "My Tool V2"); empty only when that part is all
// separators. Whichever it is, it is cut to kMaxDisplayNameChars.
std::string display_name_for(std::string_view program,
                             const std::optional<std::string>& description,
                             const std::optional<std::string>& product);

// display_name_for, for texts the desktop wrote to be shown (a desktop
// entry's name): one that differs from the process name only in letter case
// is kept ("XTerm" for xterm), being the program's own spelling of it.
std::string display_name_for_shown(std::string_view program,
                                   const std::optional<std::string>& description,
                                   const std::optional<std::string>& product);

// The pieces of `text` between " ", "-" and "_", each with its first
// character upper-cased by the full Unicode mapping (so "ß" becomes "SS");
// the rest of each piece is kept as it is.
std::vector<std::string> title_case_words(std::string_view text);

}  // namespace tidemark

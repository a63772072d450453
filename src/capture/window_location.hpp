// The place the foreground window shows: the text of a web browser's address
// bar, read through the window's accessibility tree, or the folder of a file
// manager window, already in LocationKey form: read from the shell's list
// of folder windows, or, for file managers that show it in an editable
// location field, from that field when the window's title shows that
// folder (not a path the user is still typing). Answers only for the known
// browsers and file managers, and never for an untitled or a
// private-browsing window.
//
// Searching a browser's accessibility tree is slow, so a LocationLookup
// remembers the answer, failures included, for the last (window, title) pair
// it looked up: one entry, replaced by every lookup that missed it. A failure
// the automation says may pass (the browser was still building its tree) is
// not remembered at first: the pair is searched again on up to
// kEarlyMissRetries later samples, then its failure is remembered too.
// Folder lookups are not remembered.
//
// A LocationLookup belongs to one thread, like the automation objects under
// it: the tick thread owns one for the life of the program. It is not
// thread-safe and keeps its cache and automation object until destroyed;
// the automation and shell objects it is given must outlive it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation.hpp"
#include "platform/shell_windows.hpp"

namespace tidemark {

class LocationLookup {
  public:
    // Half a minute of samples at the tick's pace.
    static constexpr int kEarlyMissRetries = 6;

    LocationLookup(UiAutomation& automation, ShellWindows& shell);

    // The browser's address-bar text exactly as read (never empty), or the
    // file manager's folder as a LocationKey; nothing otherwise. Never fails.
    std::optional<std::string> window_location(WindowId window, std::string_view program,
                                               std::string_view title);

    // True when `window` is a private-browsing window: its title carries a
    // marker, or, for the known browsers, the name the accessibility tree
    // gives the window does (Chromium-family browsers mark an incognito
    // window only there). A window found private on its own stays so while
    // this lookup lives; one the tree cannot tell from a private window of
    // the same title is private only while that lasts. An answer of the
    // tree that failed, came late or was cut short makes the window private
    // for that sample, and is never remembered. While the browser may still
    // be naming a window on the tree, the window counts as private, for at
    // most kEarlyMissRetries samples of one title; where the tree cannot say
    // (no accessibility bus, a browser that serves no tree) a window without
    // a marker in its title is not private. Never fails.
    bool is_private_window(WindowId window, std::string_view program, std::string_view title);

    // A cache hit holds the remembered answer, which may itself be nothing;
    // a miss is an empty outer optional.
    std::optional<std::optional<std::string>> location_cache_get(WindowId window,
                                                                 std::string_view title) const;
    void location_cache_put(WindowId window, std::string_view title,
                            std::optional<std::string> result);

  private:
    enum class Kind { Chromium, Firefox, Explorer, FileManager };
    // How many windows found private are remembered.
    static constexpr size_t kPrivateWindowsKept = 64;

    static std::optional<Kind> browser_kind(std::string_view lowered_program);

    std::optional<std::string> browser_location(WindowId window, Kind kind, std::string_view title);
    std::optional<std::string> read_address_bar(WindowId window, Kind kind);
    std::optional<std::string> explorer_location(WindowId window, std::string_view title);
    std::optional<std::string> location_field(WindowId window, std::string_view title);
    bool ready();

    struct CacheEntry {
        WindowId window;
        std::string title;
        std::optional<std::string> result;
    };
    struct EarlyMisses {
        WindowId window;
        std::string title;
        int count = 0;
    };

    UiAutomation& automation_;
    ShellWindows& shell_;
    bool automation_ready_ = false;
    std::optional<CacheEntry> cache_;
    std::optional<EarlyMisses> early_misses_;
    // The last (window, title) found not private; misses of the tree that
    // may pass are counted in `early_names_`.
    std::optional<std::pair<WindowId, std::string>> ordinary_;
    std::optional<EarlyMisses> early_names_;
    std::vector<WindowId> private_windows_;  // oldest first
};

// The candidate whose last backslash-separated component (trailing
// backslashes ignored) equals the title, both lower-cased; the first match,
// as listed. Nothing when none matches.
std::optional<std::string> pick_explorer_folder(std::vector<std::string> candidates,
                                                std::string_view title);

// True when the title shows the folder (a path of this desktop): it is the
// folder's last name or its whole path, alone or before " - " and the
// program's name, in any letter case.
bool titled_with_folder(std::string_view folder, std::string_view title);

}  // namespace tidemark

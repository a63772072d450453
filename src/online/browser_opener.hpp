// Opening an address in the user's browser, for the browser sign-ins.
//
// The flows take a `BrowserOpener` as a parameter, so that a test can play
// the browser. The program picks its opener once at start
// (`browser_opener_from_environment`): the program named by the environment
// setting TIDEMARK_BROWSER when it is set, else the desktop's own opener.
// Openers start the browser and wait at most `kOpenerVerdictWait` for the
// opener's verdict; they may be called from any thread.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>

namespace tidemark {

using BrowserOpener = std::function<std::expected<void, std::string>(const std::string& address)>;

// How long an opener is given to report that it could not open the address.
inline constexpr std::chrono::milliseconds kOpenerVerdictWait{2000};

// Starts `xdg-open` with `address` as its one argument (no shell in
// between) and waits for it at most `kOpenerVerdictWait`. It fails with the
// system's text when it cannot be started, and when it ends within that
// time with a status other than 0 or by a signal (no browser, no handler for
// the address); one still running then counts as opened and is reaped when
// it ends.
std::expected<void, std::string> open_in_browser(const std::string& address);

// Starts `program` (looked up on PATH when it has no "/") with `address` as
// its one argument, in the same way.
std::expected<void, std::string> open_with_program(const std::string& program,
                                                   const std::string& address);

// The opener the program uses: `open_with_program` of TIDEMARK_BROWSER when
// that is set and not empty, else `open_in_browser`. The setting is read
// once, here.
BrowserOpener browser_opener_from_environment();

}  // namespace tidemark

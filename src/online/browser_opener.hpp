// Opening an address in the user's browser, for the browser sign-ins.
//
// The flows take a `BrowserOpener` as a parameter, so that a test can play
// the browser. The program picks its opener once at start
// (`browser_opener_from_environment`): the program named by the environment
// setting TIDEMARK_BROWSER when it is set, else the desktop's own opener.
// Openers start the browser and return at once; they may be called from any
// thread.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace tidemark {

using BrowserOpener = std::function<std::expected<void, std::string>(const std::string& address)>;

// Starts `xdg-open` with `address` as its one argument (no shell in
// between) and does not wait for it; the process is reaped when it ends.
// Fails with the system's text when it cannot be started.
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

// Opening an address in the user's browser, for the browser sign-ins.
//
// The flows take a `BrowserOpener` as a parameter, so that a test can play
// the browser. The program picks its opener once at start
// (`browser_opener_from_environment`): the program named by the environment
// setting TIDEMARK_BROWSER when it is set, else the desktop's own opener.
// Openers start the browser and wait at most `kOpenerVerdictWait` for the
// opener's verdict; they may be called from any thread.
//
// A sign-in's start address carries what proves that the browser's answer
// belongs to this sign-in (its state and challenge). Every account on the
// computer can read every process's arguments, so the program's opener
// never hands the address itself to a program: it writes a page that
// forwards to it into the user's private folder, where no other account can
// read it, and opens that page.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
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

// Writes the page that sends a browser on to `address` as
// `private_folder`/sign-in.html (the folder made 0700, the file 0600 and
// replaced whole), and gives the page's file: address. A sentence when it
// cannot be written.
std::expected<std::string, std::string> write_forwarding_page(
    const std::filesystem::path& private_folder, const std::string& address);

// The opener the program uses: it writes the forwarding page for the
// address into `private_folder` and opens the page with `open_with_program`
// of TIDEMARK_BROWSER when that is set and not empty, else with
// `open_in_browser`. The setting is read once, here.
BrowserOpener browser_opener_from_environment(const std::filesystem::path& private_folder);

}  // namespace tidemark

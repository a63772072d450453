// Company sign-on: signing in through the business's own identity provider
// in the user's browser.
//
// The look-up asks the business server whether an e-mail address belongs to
// such a business. The sign-in opens the server's start address in the
// browser with a PKCE challenge and a return address on this computer,
// waits for the browser to come back to a one-shot listener on 127.0.0.1,
// and trades the code it brings, with the verifier, for a sign-in, which is
// stored exactly as a sign-in by e-mailed code is. The program never sees
// the identity provider, and the verifier never leaves memory.
//
// The functions keep no state; each blocks its thread for its requests (the
// transport's timeout each) and, for the sign-in, for the wait. No engine
// lock is held while they wait or send. Safe from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/session.hpp"
#include "online/api.hpp"
#include "online/browser_opener.hpp"
#include "online/loopback.hpp"
#include "online/online_engine.hpp"
#include "platform/token_protection.hpp"

namespace tidemark {

// What the look-up found for an address.
struct SsoInfo {
    bool sso = false;                  // the business signs its staff in through its own provider
    bool enforce = false;              // and allows no other way
    std::optional<std::string> label;  // the button's name: trimmed, never empty
    friend bool operator==(const SsoInfo&, const SsoInfo&) = default;
};

// Asks the server about `email` (trimmed). Never fails: when the server
// cannot be asked or does not say a plain yes, the answer is "no".
SsoInfo sso_discover(ApiTransport& api, std::string_view email);

// {"sso","enforce","label"} in that order, label null when none.
std::string sso_info_json(const SsoInfo& info);

// How long the sign-in waits for the browser to come back.
inline constexpr std::chrono::milliseconds kSsoWait{300'000};

// The browser address that starts a sign-in: the server's start page with
// the e-mail (trimmed), the program's name, the challenge and the return
// address "http://127.0.0.1:<port>/sso". Fails with the URL parser's text
// when `base` is not an address.
std::expected<std::string, std::string> sso_start_url(std::string_view base, std::string_view email,
                                                      std::string_view challenge, uint16_t port);

// How the wait for the browser ended.
struct SsoRedirect {
    enum class Kind {
        code,     // the provider sent a code: `text` is it
        refused,  // the provider sent an error (tested first): `text` is its value
        failed,   // no redirect came: `text` is the wait's own sentence
    };
    Kind kind;
    std::string text;
};
SsoRedirect wait_for_sso_code(LoopbackListener& listener, const std::atomic<bool>& cancel,
                              std::chrono::milliseconds timeout);

// The provider's "error" text as the user is shown it. Any page open in the
// browser can send it to the listener, so it is kept to one line of at most
// 200 characters without control characters.
std::string shown_redirect_error(std::string_view error);

// Whether two e-mail addresses name the same mailbox: the whole addresses
// equal byte for byte once ASCII letters are taken in either case, as mail
// systems match them and identity providers often spell them; any other
// difference, a non-ASCII letter's case included, is a different mailbox. An
// address without "@" matches nothing.
bool same_mailbox(std::string_view a, std::string_view b);

// The whole browser sign-in against the server at `base`, waiting at most
// `timeout` for the browser and giving up when `cancel` is set. The server
// must answer for the account `email` names (same_mailbox); any other
// account, or none, is refused. Gives the stored sign-in, stored under the
// address as the server wrote it, or the sentence that says why not;
// nothing is stored then.
std::expected<SessionInfo, std::string> company_sign_in(
    SignInEngine& engine, ApiTransport& api, TokenProtection& protection, std::string_view base,
    std::string_view email, const BrowserOpener& opener, const std::atomic<bool>& cancel,
    std::chrono::milliseconds timeout);

// The program's sign-in: `company_sign_in` against the configured server
// with the five-minute wait; after a sign-in the business's clients are
// fetched, and a failure to fetch them is no failure of the sign-in.
std::expected<SessionInfo, std::string> sso_sign_in_task(OnlineEngine& engine, ApiTransport& api,
                                                         std::string_view email,
                                                         const BrowserOpener& opener,
                                                         const std::atomic<bool>& cancel);

}  // namespace tidemark

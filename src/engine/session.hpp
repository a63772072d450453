// The stored sign-in: the business server's session token (kept protected),
// the signed-in e-mail address, the user's businesses and the chosen one, as
// four settings. `load_session` reads them back; the engine calls it under
// its lock wherever "signed in" matters (tracking, status, the client list,
// sending a day), and the online services reach it through the engine.
//
// Plain values and functions; the ones over a Store run under the engine lock.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/token_protection.hpp"
#include "store/store.hpp"

namespace tidemark {

// One business the user belongs to.
struct Org {
    std::string id;
    std::string name;
    bool operator==(const Org&) const = default;
};

// The sign-in as the page may see it: everything but the token.
struct SessionInfo {
    std::string email;
    std::string org_id;
    std::optional<std::string> org_name;  // of the first business whose id is org_id
    std::vector<Org> orgs;
    bool operator==(const SessionInfo&) const = default;
};

// The stored sign-in with its token in clear; slices to its SessionInfo.
struct Session : SessionInfo {
    std::string token;
};

// Settings keys of the stored sign-in.
inline constexpr std::string_view kSessionToken = "session_token";
inline constexpr std::string_view kSessionEmail = "session_email";
inline constexpr std::string_view kSessionOrgs = "session_orgs";
inline constexpr std::string_view kSessionOrgId = "session_org_id";
// The business's clients the last refresh of its list could not store (their
// names were held by other clients): {"orgId": id, "names": [name, ...]}.
inline constexpr std::string_view kClientsLeftOut = "clients_left_out";

// Reads one setting: its text, nothing when unset, or the database's error.
using SettingReader =
    std::function<std::expected<std::optional<std::string>, std::string>(std::string_view key)>;

// The stored sign-in, or nothing when `session_token` is unset or cannot be
// opened (a damaged or foreign token counts as signed out; nothing is
// deleted). Fails only with the error of a settings read. Changes nothing.
std::expected<std::optional<Session>, std::string> load_session(const SettingReader& get_setting,
                                                                TokenProtection& protection);

// Stores a sign-in: `token_hex` (already protected) unchanged, the e-mail
// trimmed of white space, the businesses as a compact JSON list of [id, name]
// pairs in the given order, and the chosen business; all four or none.
DbResult<void> save_session(Store& store, std::string_view token_hex, std::string_view email,
                            const std::vector<Org>& orgs, std::string_view org_id);
// Forgets the whole sign-in (all four keys and the clients left out, or
// nothing on a failure).
DbResult<void> clear_session(Store& store);

// The businesses stored in `session_orgs`: a JSON list of [id, name] pairs of
// texts, blanks around it allowed. Anything else gives the empty list.
std::vector<Org> parse_session_orgs(std::string_view text);

}  // namespace tidemark

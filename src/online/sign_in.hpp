// Sign-in by e-mailed code: asking the server for a code, trading the code
// for a session, storing the sign-in, choosing the current business, and the
// JSON forms of a business and of the sign-in the page is shown (never the
// token).
//
// The functions hold no state and no lock while a request is under way;
// each request blocks the calling thread for up to the transport's timeout.
// Safe from any thread.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "engine/session.hpp"
#include "online/api.hpp"
#include "online/online_engine.hpp"
#include "platform/token_protection.hpp"

namespace tidemark {

// Asks the server to e-mail a one-time code to `email` (trimmed; not checked
// here, the server decides). Fails with the transport's text, "Too many
// tries..." on 429, or the server's sentence for any other status but 200.
std::expected<void, std::string> request_sign_in_code(ApiTransport& api, std::string_view email);

// Trades `email` and `code` (both trimmed) for a session and stores it
// (store_sign_in). Fails with the transport's text or, for any status but
// 200, the server's sentence or "That code did not work...".
std::expected<SessionInfo, std::string> verify_sign_in_code(SignInEngine& engine, ApiTransport& api,
                                                            TokenProtection& protection,
                                                            std::string_view email,
                                                            std::string_view code);

// Stores the sign-in the server granted in `body` for `email`: the token
// protected, the businesses and the one to start in; then reads it back.
// Nothing is stored when the answer cannot be read or the token cannot be
// protected.
std::expected<SessionInfo, std::string> store_sign_in(SignInEngine& engine,
                                                      TokenProtection& protection,
                                                      std::string_view email,
                                                      const nlohmann::json& body);

// Makes `org_id`, one of the signed-in user's businesses, the current one.
std::expected<SessionInfo, std::string> switch_business(SignInEngine& engine,
                                                        std::string_view org_id);

// What a successful code check (or company sign-on) grants.
struct SignIn {
    std::string token;
    std::vector<Org> orgs;  // in the server's order, at least one
    std::string org_id;     // the business to start in
};

// Reads the server's sign-in answer {"token", "orgs", "homeOrgId"}: the token
// must be a text; only list elements with a text "id" and "name" count as
// businesses, and there must be one; the business to start in is
// "homeOrgId" when it names one of them, else the first.
std::expected<SignIn, std::string> read_sign_in_reply(const nlohmann::json& body);

// One business from {"id": text, "name": text}; nothing for any other shape.
std::optional<Org> read_org(const nlohmann::json& value);

// {"id","name"} and {"email","orgId","orgName","orgs"} in that key order.
void write_org(JsonWriter& w, const Org& org);
void write_session_info(JsonWriter& w, const SessionInfo& info);
std::string session_info_json(const SessionInfo& info);

}  // namespace tidemark

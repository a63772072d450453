// Sign-in by e-mailed code: asking the server for a code, reading the
// server's sign-in answer, and the JSON forms of a business and of the
// sign-in the page is shown (never the token).
//
// The functions here hold no state; the request blocks the calling thread
// for up to the transport's timeout. Safe from any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json.hpp"
#include "engine/session.hpp"
#include "online/api.hpp"

namespace tidemark {

// Asks the server to e-mail a one-time code to `email` (trimmed; not checked
// here, the server decides). Fails with the transport's text, "Too many
// tries..." on 429, or the server's sentence for any other status but 200.
std::expected<void, std::string> request_sign_in_code(ApiTransport& api, std::string_view email);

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

#include "fake_server/sso_routes.hpp"

#include <httplib.h>

#include "base/encoding.hpp"
#include "base/json.hpp"
#include "base/text.hpp"

namespace tidemark {
namespace {

void reply(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(dump_json(body), "application/json");
}

std::string text_of(const nlohmann::json& body, const char* key) {
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return "";
    return body[key].get<std::string>();
}

std::string s256(std::string_view verifier) {
    const auto digest = sha256(verifier);
    return base64url_encode(
        std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace

bool FakeSsoRoutes::answer(const httplib::Request& req, const nlohmann::json& body,
                           httplib::Response& res, const nlohmann::json& orgs) {
    const std::string& path = req.path;
    if (path == "/_fake/sso" && req.method == "POST") {
        std::lock_guard lock(mu_);
        if (body.contains("error")) next_error_ = text_of(body, "error");
        if (body.contains("challenge")) next_challenge_ = text_of(body, "challenge");
        if (body.contains("account")) next_account_ = text_of(body, "account");
        res.status = 204;
        return true;
    }
    if (path == "/api/v1/auth/sso/discover" && req.method == "POST") {
        const std::string email = ascii_lower(trim_white(text_of(body, "email")));
        const bool only = email.ends_with("@only-sso.example");
        if (!only && !email.ends_with("@sso.example")) {
            reply(res, 200, {{"sso", false}});
        } else {
            reply(res, 200, {{"sso", true}, {"enforce", only}, {"label", " Harbour Sign-On "}});
        }
        return true;
    }
    if (path == "/api/v1/auth/sso/start" && req.method == "GET") {
        const std::string back = req.get_param_value("return");
        const std::string challenge = req.get_param_value("challenge");
        if (!back.starts_with("http://127.0.0.1:") || challenge.empty() ||
            req.get_param_value("app") != "tidemark-desktop") {
            res.status = 400;
            res.set_content("<p>That sign-in request is not complete.</p>", "text/html");
            return true;
        }
        std::string location = back + (back.find('?') == std::string::npos ? "?" : "&");
        std::lock_guard lock(mu_);
        if (next_error_) {
            location += "error=" + httplib::detail::encode_query_param(*next_error_);
            next_error_.reset();
        } else {
            const std::string code = "sso-code-" + std::to_string(next_code_++);
            grants_[code] = {next_challenge_.value_or(challenge),
                             next_account_.value_or(req.get_param_value("email"))};
            next_challenge_.reset();
            next_account_.reset();
            location += "code=" + code;
        }
        res.status = 302;
        res.set_header("Location", location);
        return true;
    }
    if (path == "/api/v1/tidemark-app/auth/sso/exchange" && req.method == "POST") {
        std::lock_guard lock(mu_);
        auto grant = grants_.find(text_of(body, "code"));
        if (grant == grants_.end()) {
            reply(res, 401, {{"error", "That code is not known."}});
            return true;
        }
        const Grant granted = grant->second;
        grants_.erase(grant);
        if (s256(text_of(body, "verifier")) != granted.challenge) {
            reply(res, 400, {{"error", "The sign-in could not be checked."}});
            return true;
        }
        reply(res, 200,
              {{"token", "fake-sso-token-" + std::to_string(next_token_++)},
               {"orgs", orgs},
               {"homeOrgId", orgs.at(0).at("id")},
               {"email", granted.email}});
        return true;
    }
    return false;
}

}  // namespace tidemark

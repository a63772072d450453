#include "online/sign_in.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "online/url.hpp"

namespace tidemark {

std::expected<void, std::string> request_sign_in_code(ApiTransport& api, std::string_view email) {
    ApiRequest request;
    request.path = app_path("/auth/send-code");
    request.body = nlohmann::json{{"email", std::string(trim_white(email))}};
    auto reply = api.send(request);
    if (!reply) return std::unexpected(reply.error());
    if (reply->status == 429)
        return std::unexpected("Too many tries. Wait a minute, then ask for a new code.");
    if (reply->status != 200)
        return std::unexpected(server_error_text(
            reply->body, "Could not send the code. Check the email address and try again."));
    return {};
}

std::expected<SessionInfo, std::string> verify_sign_in_code(SignInEngine& engine, ApiTransport& api,
                                                            TokenProtection& protection,
                                                            std::string_view email,
                                                            std::string_view code) {
    ApiRequest request;
    request.path = app_path("/auth/verify");
    request.body = nlohmann::json{{"code", std::string(trim_white(code))},
                                  {"email", std::string(trim_white(email))}};
    auto reply = api.send(request);
    if (!reply) return std::unexpected(reply.error());
    if (reply->status != 200)
        return std::unexpected(
            server_error_text(reply->body, "That code did not work. Check it and try again."));
    return store_sign_in(engine, protection, email, reply->body);
}

std::expected<SessionInfo, std::string> store_sign_in(SignInEngine& engine,
                                                      TokenProtection& protection,
                                                      std::string_view email,
                                                      const nlohmann::json& body) {
    auto granted = read_sign_in_reply(body);
    if (!granted) return std::unexpected(granted.error());
    auto sealed = protect_secret(protection, granted->token);
    if (!sealed) return std::unexpected(sealed.error());
    if (auto saved = engine.save_session(*sealed, email, granted->orgs, granted->org_id); !saved)
        return std::unexpected(saved.error());
    auto info = engine.session_info();
    if (!info) return std::unexpected(info.error());
    if (!*info) return std::unexpected("Could not save the sign-in");
    return std::move(**info);
}

std::expected<SessionInfo, std::string> switch_business(SignInEngine& engine,
                                                        std::string_view org_id) {
    auto info = engine.session_info();
    if (!info) return std::unexpected(info.error());
    if (!*info) return std::unexpected("Sign in first");
    const auto& orgs = (*info)->orgs;
    if (std::none_of(orgs.begin(), orgs.end(), [&](const Org& o) { return o.id == org_id; }))
        return std::unexpected("You are not part of that business");
    if (auto set = engine.set_session_org(org_id); !set) return std::unexpected(set.error());
    auto after = engine.session_info();
    if (!after) return std::unexpected(after.error());
    if (!*after) return std::unexpected("Sign in first");
    return std::move(**after);
}

std::optional<Org> read_org(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    auto id = value.find("id");
    auto name = value.find("name");
    if (id == value.end() || name == value.end() || !id->is_string() || !name->is_string())
        return std::nullopt;
    return Org{id->get<std::string>(), name->get<std::string>()};
}

std::expected<SignIn, std::string> read_sign_in_reply(const nlohmann::json& body) {
    if (!body.is_object() || !body.contains("token") || !body["token"].is_string())
        return std::unexpected("The sign-in answer was not understood");
    SignIn out;
    out.token = body["token"].get<std::string>();
    if (auto orgs = body.find("orgs"); orgs != body.end() && orgs->is_array()) {
        for (const auto& item : *orgs)
            if (auto org = read_org(item)) out.orgs.push_back(std::move(*org));
    }
    if (out.orgs.empty())
        return std::unexpected(
            "This email is not part of a Marrowfen business yet. Ask the owner to add you.");
    out.org_id = out.orgs.front().id;
    if (auto home = body.find("homeOrgId"); home != body.end() && home->is_string()) {
        for (const Org& org : out.orgs)
            if (org.id == home->get_ref<const std::string&>()) out.org_id = org.id;
    }
    return out;
}

void write_org(JsonWriter& w, const Org& org) {
    w.begin_object().field("id", org.id).field("name", org.name).end_object();
}

void write_session_info(JsonWriter& w, const SessionInfo& info) {
    w.begin_object()
        .field("email", info.email)
        .field("orgId", info.org_id)
        .field("orgName", info.org_name);
    w.key("orgs").begin_array();
    for (const Org& org : info.orgs) write_org(w, org);
    w.end_array().end_object();
}

std::string session_info_json(const SessionInfo& info) {
    JsonWriter w;
    write_session_info(w, info);
    return w.take();
}

}  // namespace tidemark

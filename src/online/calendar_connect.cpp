#include "online/calendar_connect.hpp"

#include <functional>

#include "online/calendar_account.hpp"
#include "online/calendar_config.hpp"
#include "online/calendar_url.hpp"
#include "online/google_calendar.hpp"
#include "online/loopback.hpp"
#include "online/microsoft_calendar.hpp"
#include "online/pkce.hpp"

namespace tidemark {
namespace {

// What the browser consent gave: the code and what its exchange must repeat.
struct Consent {
    std::string code;
    std::string redirect_uri;
    std::string verifier;
};

struct ConsentAsk {
    std::string authorize_endpoint;
    std::string_view path;  // of the loopback return address
    // The authorize pairs for a return address, PKCE challenge and state.
    std::function<FormPairs(const std::string& redirect, const std::string& challenge,
                            const std::string& state)>
        pairs;
    std::string (*consent_error)(std::string_view error, std::string_view description);
    std::string_view no_code;
};

std::optional<std::string> query_value(const RedirectQuery& query, const std::string& key) {
    auto it = query.find(key);
    if (it == query.end()) return std::nullopt;
    return it->second;
}

std::expected<Consent, std::string> ask_consent(const ConsentAsk& ask, const BrowserOpener& opener,
                                                const std::atomic<bool>& cancel,
                                                std::chrono::milliseconds timeout) {
    auto verifier = random_hex(32);
    if (!verifier) return std::unexpected(verifier.error());
    auto state = random_hex(16);
    if (!state) return std::unexpected(state.error());
    auto listener = LoopbackListener::bind_local();
    if (!listener) return std::unexpected(std::string(kCouldNotGetReady));
    auto port = listener->port();
    if (!port) return std::unexpected(port.error());
    Consent consent;
    consent.redirect_uri = "http://127.0.0.1:" + std::to_string(*port) + std::string(ask.path);
    consent.verifier = std::move(*verifier);
    auto address =
        authorize_url(ask.authorize_endpoint,
                      ask.pairs(consent.redirect_uri, pkce_challenge(consent.verifier), *state));
    if (!address) return std::unexpected(address.error());
    if (!opener || !opener(*address)) return std::unexpected(std::string(kCouldNotOpenBrowser));
    auto query = catch_loopback_redirect(*listener, cancel, timeout, ask.path);
    if (!query) return std::unexpected(query.error());
    if (query_value(*query, "state") != *state)
        return std::unexpected(std::string(kNotFromThisTidemark));
    if (auto error = query_value(*query, "error"))
        return std::unexpected(
            ask.consent_error(*error, query_value(*query, "error_description").value_or("")));
    auto code = query_value(*query, "code");
    if (!code) return std::unexpected(std::string(ask.no_code));
    consent.code = std::move(*code);
    return consent;
}

}  // namespace

std::expected<CalendarStatus, std::string> connect_microsoft_calendar(
    Engine& engine, TokenProtection& protection, CalendarHttp& http, std::string_view client_id,
    const BrowserOpener& opener, const std::atomic<bool>& cancel,
    std::chrono::milliseconds timeout) {
    if (client_id.empty())
        return std::unexpected("Connecting your calendar is not available in this version yet.");
    const std::string id(client_id);
    const ConsentAsk ask{
        microsoft_addresses().authorize, "/ms",
        [&](const std::string& redirect, const std::string& challenge, const std::string& state) {
            return FormPairs{{"client_id", id},
                             {"response_type", "code"},
                             {"redirect_uri", redirect},
                             {"response_mode", "query"},
                             {"scope", std::string(kMicrosoftScope)},
                             {"state", state},
                             {"code_challenge", challenge},
                             {"code_challenge_method", "S256"},
                             {"prompt", "select_account"}};
        },
        &microsoft_consent_error, "Microsoft sent no code."};
    auto consent = ask_consent(ask, opener, cancel, timeout);
    if (!consent) return std::unexpected(consent.error());

    auto reply = http.token_post({{"client_id", id},
                                  {"grant_type", "authorization_code"},
                                  {"code", consent->code},
                                  {"redirect_uri", consent->redirect_uri},
                                  {"code_verifier", consent->verifier},
                                  {"scope", std::string(kMicrosoftScope)}});
    if (!reply) return std::unexpected(reply.error());
    if (reply->status != 200)
        return std::unexpected(microsoft_consent_error("", read_token_error(reply->body).message));
    auto refresh = json_text(reply->body, "refresh_token");
    if (!refresh)
        return std::unexpected("Microsoft did not allow Tidemark to stay connected. Try again.");
    auto access = json_text(reply->body, "access_token");
    if (!access) return std::unexpected("Microsoft sent no access.");

    auto me = http.api_get(*access, "/me", {{"$select", "displayName,mail,userPrincipalName"}});
    if (!me) return std::unexpected(me.error());
    if (me->status != 200)
        return std::unexpected("Connected, but Microsoft would not say who you are. Try again.");
    std::string email;
    if (auto mail = json_text(me->body, "mail"); mail && !mail->empty()) {
        email = *mail;
    } else if (auto principal = json_text(me->body, "userPrincipalName")) {
        email = *principal;
    }
    if (auto saved = save_calendar_connection(engine, protection, CalendarKind::microsoft, *refresh,
                                              email, *access, token_lifetime(reply->body));
        !saved)
        return std::unexpected(saved.error());
    return calendar_status(engine, CalendarKind::microsoft, true);
}

std::expected<CalendarStatus, std::string> connect_google_calendar(
    Engine& engine, TokenProtection& protection, CalendarHttp& http, std::string_view client_id,
    std::string_view client_secret, const BrowserOpener& opener, const std::atomic<bool>& cancel,
    std::chrono::milliseconds timeout) {
    if (client_id.empty())
        return std::unexpected("Connecting Google Calendar is not available in this version yet.");
    const std::string id(client_id);
    const GoogleAddresses at = google_addresses();
    const ConsentAsk ask{
        at.authorize, "/google",
        [&](const std::string& redirect, const std::string& challenge, const std::string& state) {
            return FormPairs{{"client_id", id},
                             {"response_type", "code"},
                             {"redirect_uri", redirect},
                             {"scope", "openid email " + at.events_scope},
                             {"state", state},
                             {"code_challenge", challenge},
                             {"code_challenge_method", "S256"},
                             {"access_type", "offline"},
                             {"prompt", "consent select_account"}};
        },
        &google_consent_error, "Google sent no code."};
    auto consent = ask_consent(ask, opener, cancel, timeout);
    if (!consent) return std::unexpected(consent.error());

    auto reply = http.token_post({{"client_id", id},
                                  {"client_secret", std::string(client_secret)},
                                  {"grant_type", "authorization_code"},
                                  {"code", consent->code},
                                  {"redirect_uri", consent->redirect_uri},
                                  {"code_verifier", consent->verifier}});
    if (!reply) return std::unexpected(reply.error());
    if (reply->status != 200)
        return std::unexpected(
            google_consent_error("", read_google_token_error(reply->body).message));
    auto refresh = json_text(reply->body, "refresh_token");
    if (!refresh)
        return std::unexpected("Google did not allow Tidemark to stay connected. Try again.");
    auto access = json_text(reply->body, "access_token");
    if (!access) return std::unexpected("Google sent no access.");
    std::string email;
    if (auto id_token = json_text(reply->body, "id_token"))
        email = email_from_id_token(*id_token).value_or("");
    if (auto saved = save_calendar_connection(engine, protection, CalendarKind::google, *refresh,
                                              email, *access, token_lifetime(reply->body));
        !saved)
        return std::unexpected(saved.error());
    return calendar_status(engine, CalendarKind::google, true);
}

std::expected<CalendarStatus, std::string> microsoft_connect_task(Engine& engine,
                                                                  const BrowserOpener& opener,
                                                                  const std::atomic<bool>& cancel) {
    auto http = microsoft_http();
    if (!http) return std::unexpected(http.error());
    return connect_microsoft_calendar(engine, user_token_protection(), **http,
                                      microsoft_client_id(), opener, cancel, kConnectWait);
}

std::expected<CalendarStatus, std::string> google_connect_task(Engine& engine,
                                                               const BrowserOpener& opener,
                                                               const std::atomic<bool>& cancel) {
    auto http = google_http();
    if (!http) return std::unexpected(http.error());
    return connect_google_calendar(engine, user_token_protection(), **http, google_client_id(),
                                   google_client_secret(), opener, cancel, kConnectWait);
}

}  // namespace tidemark

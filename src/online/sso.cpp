#include "online/sso.hpp"

#include "base/encoding.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "online/business_clients.hpp"
#include "online/curl_url.hpp"
#include "online/pkce.hpp"
#include "online/sign_in.hpp"
#include "online/url.hpp"

namespace tidemark {
namespace {

constexpr std::string_view kNotReady = "Could not get ready to sign in on this computer.";
constexpr std::string_view kDidNotWork =
    "Company sign-in did not work. Try again, or use the emailed code.";
constexpr size_t kMostErrorChars = 200;

// Two random version-4 UUIDs as 64 lower-case hex digits, no hyphens; nothing
// when the system has no randomness to give, since a guessable verifier
// would be worthless.
std::optional<std::string> make_verifier() {
    auto bytes = random_bytes(32);
    if (!bytes) return std::nullopt;
    for (size_t half : {0, 16}) {
        (*bytes)[half + 6] = static_cast<char>(((*bytes)[half + 6] & 0x0F) | 0x40);
        (*bytes)[half + 8] = static_cast<char>(((*bytes)[half + 8] & 0x3F) | 0x80);
    }
    return hex_encode(*bytes);
}

std::optional<std::string> text_member(const nlohmann::json& body, const char* key) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool is_line_break(char32_t cp) {
    return cp == U'\n' || cp == U'\r' || cp == U'\t' || cp == 0x0B || cp == 0x0C || cp == 0x85 ||
           cp == 0x2028 || cp == 0x2029;
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

std::string other_account_text(std::string_view typed) {
    return "The company sign-in did not come back for " + std::string(typed) +
           ". Start again, or use the emailed code.";
}

}  // namespace

SsoInfo sso_discover(ApiTransport& api, std::string_view email) {
    ApiRequest request;
    request.path = "/api/v1/auth/sso/discover";
    request.body = nlohmann::json{{"email", std::string(trim_white(email))}};
    auto reply = api.send(request);
    if (!reply || reply->status != 200 || !reply->body.is_object()) return {};
    auto sso = reply->body.find("sso");
    if (sso == reply->body.end() || !sso->is_boolean() || !sso->get<bool>()) return {};
    SsoInfo info;
    info.sso = true;
    if (auto enforce = reply->body.find("enforce");
        enforce != reply->body.end() && enforce->is_boolean()) {
        info.enforce = enforce->get<bool>();
    }
    if (auto label = text_member(reply->body, "label")) {
        std::string_view trimmed = trim_white(*label);
        if (!trimmed.empty()) info.label = std::string(trimmed);
    }
    return info;
}

std::string sso_info_json(const SsoInfo& info) {
    JsonWriter w;
    w.begin_object();
    w.field("sso", info.sso).field("enforce", info.enforce).field("label", info.label);
    w.end_object();
    return w.take();
}

std::expected<std::string, std::string> sso_start_url(std::string_view base, std::string_view email,
                                                      std::string_view challenge, uint16_t port) {
    while (base.ends_with('/')) base.remove_suffix(1);
    auto url = parse_curl_url(std::string(base) + "/api/v1/auth/sso/start");
    if (!url) return std::unexpected(url.error());

    std::string query = curl_url_part(*url, CURLUPART_QUERY).value_or("");
    const std::string return_to = "http://127.0.0.1:" + std::to_string(port) + "/sso";
    const std::pair<std::string_view, std::string_view> pairs[] = {
        {"email", trim_white(email)},
        {"app", "tidemark-desktop"},
        {"challenge", challenge},
        {"return", return_to},
    };
    for (const auto& [name, value] : pairs) {
        if (!query.empty()) query += '&';
        query.append(form_urlencode(name)).append("=").append(form_urlencode(value));
    }
    // The parser only checks the address and gives it back in its normal
    // form; the query is put on as written here, byte for byte.
    auto fragment = curl_url_part(*url, CURLUPART_FRAGMENT);
    curl_url_set(url->get(), CURLUPART_QUERY, nullptr, 0);
    curl_url_set(url->get(), CURLUPART_FRAGMENT, nullptr, 0);
    auto address = curl_url_part(*url, CURLUPART_URL);
    if (!address) return std::unexpected(address.error());
    return *address + "?" + query + (fragment ? "#" + *fragment : "");
}

bool same_mailbox(std::string_view a, std::string_view b) {
    // Letter case is ASCII's only: full case folding would join look-alikes
    // (U+212A KELVIN SIGN folds to "k"), letting another account's address
    // pass for the typed one.
    return a.find('@') != std::string_view::npos && ascii_iequal(a, b);
}

SsoRedirect wait_for_sso_code(LoopbackListener& listener, const std::atomic<bool>& cancel,
                              std::chrono::milliseconds timeout) {
    auto query = catch_loopback_redirect(listener, cancel, timeout, "/sso");
    if (!query) return {SsoRedirect::Kind::failed, std::move(query.error())};
    if (auto error = query->find("error"); error != query->end())
        return {SsoRedirect::Kind::refused, std::move(error->second)};
    return {SsoRedirect::Kind::code, std::move(query->at("code"))};
}

std::string shown_redirect_error(std::string_view error) {
    std::string line;
    for (char32_t cp : utf8_to_code_points(error)) {
        if (is_line_break(cp)) {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else if (!is_control(cp)) {
            append_utf8(line, cp);
        }
    }
    std::string shown(truncate_code_points(trim_white(line), kMostErrorChars));
    return shown.empty() ? std::string(kDidNotWork) : shown;
}

std::expected<SessionInfo, std::string> company_sign_in(
    SignInEngine& engine, ApiTransport& api, TokenProtection& protection, std::string_view base,
    std::string_view email, const BrowserOpener& opener, const std::atomic<bool>& cancel,
    std::chrono::milliseconds timeout) {
    auto verifier = make_verifier();
    if (!verifier) return std::unexpected(std::string(kNotReady));
    // Closed when this returns, whatever the outcome: a browser that comes
    // back later finds nothing listening.
    auto listener = LoopbackListener::bind_local();
    if (!listener) return std::unexpected(listener.error());
    auto port = listener->port();
    if (!port) return std::unexpected(port.error());
    auto address = sso_start_url(base, email, pkce_challenge(*verifier), *port);
    if (!address) return std::unexpected(address.error());
    if (!opener || !opener(*address))
        return std::unexpected("Could not open your browser. Use the emailed code instead.");

    SsoRedirect redirect = wait_for_sso_code(*listener, cancel, timeout);
    if (redirect.kind == SsoRedirect::Kind::failed) return std::unexpected(redirect.text);
    if (redirect.kind == SsoRedirect::Kind::refused)
        return std::unexpected(shown_redirect_error(redirect.text));

    ApiRequest request;
    request.path = app_path("/auth/sso/exchange");
    request.body = nlohmann::json{{"code", redirect.text}, {"verifier", *verifier}};
    auto reply = api.send(request);
    if (!reply) return std::unexpected(reply.error());
    if (reply->status == 401)
        return std::unexpected("That sign-in ran out or was already used. Start again.");
    if (reply->status != 200) return std::unexpected(server_error_text(reply->body, kDidNotWork));
    // The start address, and with it the challenge, can be read by anyone
    // on this computer, who could sign in with an account of their own and
    // send its code here first: only the account the user asked for counts.
    auto reply_email = text_member(reply->body, "email");
    const std::string_view typed = trim_white(email);
    if (!reply_email || !same_mailbox(typed, *reply_email))
        return std::unexpected(other_account_text(typed));
    return store_sign_in(engine, protection, *reply_email, reply->body);
}

std::expected<SessionInfo, std::string> sso_sign_in_task(OnlineEngine& engine, ApiTransport& api,
                                                         std::string_view email,
                                                         const BrowserOpener& opener,
                                                         const std::atomic<bool>& cancel) {
    auto signed_in = company_sign_in(engine, api, user_token_protection(), server_base_url(), email,
                                     opener, cancel, kSsoWait);
    if (!signed_in) return signed_in;
    (void)refresh_clients(engine, api);
    return signed_in;
}

}  // namespace tidemark

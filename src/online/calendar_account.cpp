#include "online/calendar_account.hpp"

#include <algorithm>

#include "base/encoding.hpp"
#include "base/text.hpp"
#include "base/time.hpp"
#include "engine/editing.hpp"
#include "engine/engine.hpp"
#include "rules/matching.hpp"

namespace tidemark {
namespace {

constexpr std::chrono::seconds kDefaultLifetime{3480};
constexpr std::chrono::seconds kLifetimeMargin{120};
constexpr size_t kServiceLineChars = 200;

struct Keys {
    std::string_view refresh, email, expired;
};

Keys keys_of(CalendarKind kind) {
    if (kind == CalendarKind::microsoft)
        return {kCalendarRefresh, kCalendarEmail, kCalendarExpired};
    return {kGoogleRefresh, kGoogleEmail, kGoogleExpired};
}

EngineResult<void> mark_expired(Engine& engine, CalendarKind kind) {
    return kind == CalendarKind::microsoft ? engine.mark_calendar_expired()
                                           : engine.mark_google_expired();
}

}  // namespace

std::optional<std::string> AccessTokenSlot::usable() const {
    std::lock_guard lock(mutex_);
    if (!token_ || Clock::now() >= until_) return std::nullopt;
    return token_;
}

uint64_t AccessTokenSlot::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

void AccessTokenSlot::store(std::string token, std::chrono::seconds lifetime) {
    std::lock_guard lock(mutex_);
    ++generation_;
    token_ = std::move(token);
    until_ = Clock::now() + lifetime;
}

bool AccessTokenSlot::store_if(uint64_t generation, std::string token,
                               std::chrono::seconds lifetime) {
    std::lock_guard lock(mutex_);
    if (generation != generation_) return false;
    token_ = std::move(token);
    until_ = Clock::now() + lifetime;
    return true;
}

void AccessTokenSlot::clear() {
    std::lock_guard lock(mutex_);
    token_.reset();
    ++generation_;
}

AccessTokenSlot& access_token_slot(CalendarKind kind) {
    static AccessTokenSlot microsoft, google;
    return kind == CalendarKind::microsoft ? microsoft : google;
}

std::chrono::seconds token_lifetime(const nlohmann::json& reply) {
    if (!reply.is_object()) return kDefaultLifetime;
    auto it = reply.find("expires_in");
    if (it == reply.end()) return kDefaultLifetime;
    int64_t secs = 0;
    if (it->is_number_unsigned()) {
        secs = static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), INT32_MAX));
    } else if (it->is_number_integer() && it->get<int64_t>() >= 0) {
        secs = it->get<int64_t>();
    } else {
        return kDefaultLifetime;
    }
    return std::max(std::chrono::seconds(secs) - kLifetimeMargin, std::chrono::seconds(0));
}

std::optional<std::string> json_text(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string service_line(std::string_view text) {
    std::string line;
    bool blank = false;
    for (char32_t cp : utf8_to_code_points(repair_utf8(text))) {
        if (is_white_space(cp)) {
            blank = !line.empty();
            continue;
        }
        if (blank) line += ' ';
        blank = false;
        append_utf8(line, cp);
    }
    if (count_code_points(line) <= kServiceLineChars) return line;
    std::string cut(trim_white(truncate_code_points(line, kServiceLineChars - 1)));
    return cut + "…";
}

std::string_view first_line(std::string_view text) {
    text = text.substr(0, text.find('\n'));
    if (text.ends_with('\r')) text.remove_suffix(1);
    return text;
}

std::expected<std::string, std::string> random_hex(size_t bytes) {
    auto random = random_bytes(bytes);
    if (!random) return std::unexpected(std::string(kCouldNotGetReady));
    return hex_encode(*random);
}

std::optional<std::string> calendar_setting(Engine& engine, std::string_view key) {
    auto value = engine.setting(key);
    if (!value) return std::nullopt;
    return *value;
}

CalendarStatus calendar_status(Engine& engine, CalendarKind kind, bool available) {
    const Keys keys = keys_of(kind);
    CalendarStatus status;
    status.available = available;
    status.connected = calendar_setting(engine, keys.refresh).has_value();
    if (status.connected) {
        status.email = calendar_setting(engine, keys.email);
        status.expired = calendar_setting(engine, keys.expired) == "1";
    }
    return status;
}

std::expected<void, std::string> disconnect_calendar(Engine& engine, CalendarKind kind) {
    AccessTokenSlot& slot = access_token_slot(kind);
    slot.clear();
    auto forgotten = kind == CalendarKind::microsoft ? engine.forget_calendar_sign_in()
                                                     : engine.forget_google_sign_in();
    // Emptied again: a refresh that read the token before it was deleted
    // started in the first generation and cannot keep its answer now.
    slot.clear();
    return forgotten;
}

std::expected<void, std::string> save_calendar_connection(
    Engine& engine, TokenProtection& protection, CalendarKind kind, std::string_view refresh_token,
    std::string_view email, std::string access_token, std::chrono::seconds lifetime) {
    auto sealed = protect_secret(protection, refresh_token);
    if (!sealed) return std::unexpected(sealed.error());
    auto saved = kind == CalendarKind::microsoft ? engine.save_calendar_sign_in(*sealed, email)
                                                 : engine.save_google_sign_in(*sealed, email);
    if (!saved) return saved;
    // Only now: an access token of an account whose sign-in could not be
    // kept would otherwise read its calendar although it is not connected.
    access_token_slot(kind).store(std::move(access_token), lifetime);
    return {};
}

std::expected<std::string, std::string> calendar_access_token(
    Engine& engine, TokenProtection& protection, CalendarKind kind, CalendarHttp& http,
    const TokenRules& rules, const std::function<FormPairs(std::string_view)>& refresh_pairs) {
    AccessTokenSlot& slot = access_token_slot(kind);
    if (auto token = slot.usable()) return *token;
    const uint64_t generation = slot.generation();

    const CalendarStatus status = calendar_status(engine, kind, true);
    if (!status.connected) return std::unexpected(std::string(kCalendarNotConnected));
    if (status.expired) return std::unexpected(std::string(kConnectCalendarAgain));
    auto sealed = engine.setting(keys_of(kind).refresh);
    if (!sealed) return std::unexpected(sealed.error());
    if (!*sealed) return std::unexpected(std::string(kCalendarNotConnected));
    auto refresh = unprotect_secret(protection, **sealed);
    if (!refresh) return std::unexpected(std::string(kCalendarOtherAccount));

    auto reply = http.token_post(refresh_pairs(*refresh));
    if (!reply) return std::unexpected(reply.error());
    if (reply->status != 200) {
        TokenError error = rules.read_error(reply->body);
        if (!error.expired) return std::unexpected(std::move(error.message));
        if (auto marked = mark_expired(engine, kind); !marked)
            return std::unexpected(marked.error());
        return std::unexpected(std::string(kConnectCalendarAgain));
    }
    if (auto rotated = json_text(reply->body, "refresh_token");
        rotated && rules.keeps_rotated_refresh) {
        auto resealed = protect_secret(protection, *rotated);
        if (!resealed) return std::unexpected(resealed.error());
        auto replaced = engine.set_calendar_refresh(**sealed, *resealed);
        if (!replaced) return std::unexpected(replaced.error());
        if (!*replaced) return std::unexpected(std::string(kCalendarNotConnected));
    }
    auto token = json_text(reply->body, "access_token");
    if (!token) return std::unexpected(std::string(rules.no_access));
    if (!slot.store_if(generation, *token, token_lifetime(reply->body)))
        return std::unexpected(std::string(kCalendarNotConnected));
    return *token;
}

std::string calendar_api_refusal(CalendarKind kind, const ApiAnswer& answer) {
    if (answer.status == 401) {
        access_token_slot(kind).clear();
        return std::string(kConnectCalendarAgain);
    }
    std::optional<std::string> message;
    if (answer.body.is_object()) {
        if (auto error = answer.body.find("error"); error != answer.body.end())
            message = json_text(*error, "message");
    }
    return "Your calendar said: " + (message ? service_line(*message) : "it did not say why");
}

std::string meeting_title(const nlohmann::json& text) {
    std::string title = text.is_string() ? std::string(trim_white(text.get<std::string>())) : "";
    return title.empty() ? "(no title)" : title;
}

Meeting day_meeting(const std::vector<Rule>& rules, std::string id, std::string title,
                    int64_t start, int64_t end, bool online, int64_t day_start, int64_t offset) {
    Meeting m;
    m.suggested_client_id = rule_client_for(
        rules, MatchStretch(kCalendarProgram, title, std::nullopt, start, false), offset);
    m.id = std::move(id);
    m.title = std::move(title);
    m.start = std::max(start, day_start);
    m.end = std::min(end, saturating_add(day_start, 86400));
    m.online = online;
    return m;
}

}  // namespace tidemark

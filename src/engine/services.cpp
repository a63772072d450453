#include "engine/services.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "base/settings_int.hpp"

namespace tidemark {

namespace {

using KeyValue = std::pair<std::string_view, std::string_view>;

DbResult<void> set_settings(Store& store, std::initializer_list<KeyValue> values) {
    for (const auto& [key, value] : values) {
        if (auto set = store.set_setting(key, value); !set) return set;
    }
    return {};
}

DbResult<void> delete_settings(Store& store, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        if (auto deleted = store.delete_setting(key); !deleted) return deleted;
    }
    return {};
}

// An integer setting; nothing when unset or not a decimal integer.
DbResult<std::optional<int64_t>> read_int(Store& store, std::string_view key) {
    auto text = store.get_setting(key);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return std::nullopt;
    return parse_setting_int(**text);
}

DbResult<void> save_sign_in(Store& store, std::string_view refresh_key, std::string_view refresh,
                            std::string_view email_key, std::string_view email,
                            std::string_view expired_key) {
    return store.transaction([&]() -> DbResult<void> {
        if (auto set = set_settings(store, {{refresh_key, refresh}, {email_key, email}}); !set) {
            return set;
        }
        return store.delete_setting(expired_key);
    });
}

}  // namespace

std::vector<Client> clients_for_session(std::vector<Client> clients,
                                        const std::optional<Session>& session) {
    if (!session) return clients;
    std::erase_if(clients, [&](const Client& client) {
        return !client.non_billable && client.org_id != session->org_id;
    });
    return clients;
}

DbResult<void> save_calendar_sign_in(Store& store, std::string_view refresh,
                                     std::string_view email) {
    return save_sign_in(store, kCalendarRefresh, refresh, kCalendarEmail, email, kCalendarExpired);
}

DbResult<void> save_google_sign_in(Store& store, std::string_view refresh, std::string_view email) {
    return save_sign_in(store, kGoogleRefresh, refresh, kGoogleEmail, email, kGoogleExpired);
}

DbResult<bool> live_share_on(Store& store) {
    auto value = store.get_setting(kLiveShare);
    if (!value) return std::unexpected(std::move(value.error()));
    return *value != "off";
}

DbResult<LiveStatus> live_status(Store& store, bool on) {
    LiveStatus status{.on = on, .state = {}, .client_name = {}, .since = {}, .sent_at = {}};
    auto state = store.get_setting(kLiveState);
    if (!state) return std::unexpected(std::move(state.error()));
    status.state = std::move(*state);
    auto name = store.get_setting(kLiveClientName);
    if (!name) return std::unexpected(std::move(name.error()));
    if (*name && !(*name)->empty()) status.client_name = std::move(*name);
    auto since = read_int(store, kLiveSince);
    if (!since) return std::unexpected(std::move(since.error()));
    status.since = *since;
    auto sent_at = read_int(store, kLiveSentAt);
    if (!sent_at) return std::unexpected(std::move(sent_at.error()));
    status.sent_at = *sent_at;
    return status;
}

DbResult<void> save_live_sent(Store& store, const LiveSent& sent) {
    const std::string since = std::to_string(sent.since);
    const std::string sent_at = std::to_string(sent.sent_at);
    return store.transaction([&]() -> DbResult<void> {
        if (auto deleted = store.delete_setting(kLiveTryAt); !deleted) return deleted;
        return set_settings(store, {{kLiveState, sent.state},
                                    {kLiveClientId, sent.client_id},
                                    {kLiveClientName, sent.client_name},
                                    {kLiveSince, since},
                                    {kLiveSentAt, sent_at}});
    });
}

DbResult<void> clear_live_keys(Store& store) {
    return store.transaction([&] {
        return delete_settings(store, {kLiveState, kLiveClientId, kLiveClientName, kLiveSince,
                                       kLiveSentAt, kLiveTryAt});
    });
}

}  // namespace tidemark

#include "engine/services.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "base/json.hpp"
#include "engine/engine.hpp"
#include "engine/state.hpp"
#include "store/icon_failures.hpp"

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

DbResult<void> forget_calendar_sign_in(Store& store) {
    return store.transaction([&] {
        return delete_settings(store, {kCalendarRefresh, kCalendarEmail, kCalendarExpired});
    });
}

DbResult<void> forget_google_sign_in(Store& store) {
    return store.transaction([&] {
        return delete_settings(store, {kGoogleRefresh, kGoogleEmail, kGoogleExpired});
    });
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
    auto since = read_setting_i64(store, kLiveSince);
    if (!since) return std::unexpected(std::move(since.error()));
    status.since = *since;
    auto sent_at = read_setting_i64(store, kLiveSentAt);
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

EngineResult<Client> Engine::add_client(std::string_view name) {
    std::lock_guard lock(mutex_);
    return state_.store.add_client_named(name);
}

EngineResult<std::vector<Client>> Engine::clients() {
    std::lock_guard lock(mutex_);
    auto all = state_.store.list_clients();
    if (!all) return std::unexpected(std::move(all.error()));
    auto session = load_session(state_);
    if (!session) return std::unexpected(std::move(session.error()));
    return clients_for_session(std::move(*all), *session);
}

EngineResult<void> Engine::save_server_clients(std::string_view org_id,
                                               const std::vector<ServerClient>& clients) {
    std::lock_guard lock(mutex_);
    Store& store = state_.store;
    return store.transaction([&]() -> DbResult<void> {
        auto left_out = store.upsert_server_clients(org_id, clients);
        if (!left_out) return std::unexpected(std::move(left_out.error()));
        // Kept until a refresh stores every client, so that the user hears
        // of them whenever the Business tab is open.
        if (left_out->empty()) return store.delete_setting(kClientsLeftOut);
        return store.set_setting(
            kClientsLeftOut,
            dump_json(nlohmann::json{{"orgId", std::string(org_id)}, {"names", *left_out}}));
    });
}

EngineResult<std::vector<std::string>> Engine::clients_left_out() {
    std::lock_guard lock(mutex_);
    auto session = load_session(state_);
    if (!session) return std::unexpected(std::move(session.error()));
    auto stored = state_.store.get_setting(kClientsLeftOut);
    if (!stored) return std::unexpected(std::move(stored.error()));
    std::vector<std::string> names;
    if (!*session || !*stored) return names;
    // Another business's list, or a value that cannot be read, names nobody.
    const auto kept = parse_json(**stored);
    if (!kept || !kept->is_object() || !kept->contains("names") ||
        kept->value("orgId", nlohmann::json()) != (*session)->org_id)
        return names;
    const nlohmann::json& list = (*kept)["names"];
    if (!list.is_array()) return names;
    for (const nlohmann::json& name : list) {
        if (name.is_string()) names.push_back(name.get<std::string>());
    }
    return names;
}

EngineResult<void> Engine::save_server_client(std::string_view org_id, const ServerClient& client) {
    std::lock_guard lock(mutex_);
    auto stored = state_.store.upsert_server_clients(org_id, {client});
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (!stored->empty()) {
        return std::unexpected("Another of your clients is already called " + client.name +
                               ". Rename that one, and this client will be listed next time.");
    }
    return {};
}

EngineResult<void> Engine::save_calendar_sign_in(std::string_view refresh, std::string_view email) {
    std::lock_guard lock(mutex_);
    return tidemark::save_calendar_sign_in(state_.store, refresh, email);
}

EngineResult<bool> Engine::set_calendar_refresh(std::string_view used, std::string_view rotated) {
    std::lock_guard lock(mutex_);
    auto stored = state_.store.get_setting(kCalendarRefresh);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (*stored != used) return false;
    if (auto set = state_.store.set_setting(kCalendarRefresh, rotated); !set)
        return std::unexpected(std::move(set.error()));
    return true;
}

EngineResult<void> Engine::mark_calendar_expired() {
    std::lock_guard lock(mutex_);
    return state_.store.set_setting(kCalendarExpired, "1");
}

EngineResult<void> Engine::save_google_sign_in(std::string_view refresh, std::string_view email) {
    std::lock_guard lock(mutex_);
    return tidemark::save_google_sign_in(state_.store, refresh, email);
}

EngineResult<void> Engine::mark_google_expired() {
    std::lock_guard lock(mutex_);
    return state_.store.set_setting(kGoogleExpired, "1");
}

EngineResult<void> Engine::forget_calendar_sign_in() {
    std::lock_guard lock(mutex_);
    return tidemark::forget_calendar_sign_in(state_.store);
}

EngineResult<void> Engine::forget_google_sign_in() {
    std::lock_guard lock(mutex_);
    return tidemark::forget_google_sign_in(state_.store);
}

EngineResult<bool> Engine::live_share_on() {
    std::lock_guard lock(mutex_);
    return tidemark::live_share_on(state_.store);
}

EngineResult<void> Engine::set_live_share(bool on) {
    std::lock_guard lock(mutex_);
    return state_.store.set_setting(kLiveShare, on ? "on" : "off");
}

EngineResult<std::optional<std::string>> Engine::live_state() {
    std::lock_guard lock(mutex_);
    return state_.store.get_setting(kLiveState);
}

EngineResult<LiveStatus> Engine::live_status(bool on) {
    std::lock_guard lock(mutex_);
    return tidemark::live_status(state_.store, on);
}

EngineResult<void> Engine::set_live_try_at(int64_t now) {
    std::lock_guard lock(mutex_);
    return state_.store.set_setting(kLiveTryAt, std::to_string(now));
}

EngineResult<void> Engine::save_live_sent(const LiveSent& sent) {
    std::lock_guard lock(mutex_);
    return tidemark::save_live_sent(state_.store, sent);
}

EngineResult<void> Engine::clear_live_keys() {
    std::lock_guard lock(mutex_);
    return tidemark::clear_live_keys(state_.store);
}

EngineResult<std::optional<std::string>> Engine::setting(std::string_view key) {
    std::lock_guard lock(mutex_);
    return state_.store.get_setting(key);
}

EngineResult<std::vector<std::string>> Engine::programs_without_icon() {
    std::lock_guard lock(mutex_);
    return state_.store.programs_without_icon();
}

EngineResult<bool> Engine::has_program_icon(std::string_view program) {
    std::lock_guard lock(mutex_);
    return state_.store.has_program_icon(program);
}

EngineResult<void> Engine::put_program_icon(std::string_view program, const Blob& png) {
    std::lock_guard lock(mutex_);
    return state_.store.put_program_icon(program, png);
}

EngineResult<std::vector<ProgramIcon>> Engine::program_icons() {
    std::lock_guard lock(mutex_);
    return state_.store.list_program_icons();
}

EngineResult<void> Engine::put_program_label(std::string_view program, std::string_view label) {
    std::lock_guard lock(mutex_);
    return state_.store.put_program_name(program, label);
}

EngineResult<std::vector<ProgramName>> Engine::program_labels() {
    std::lock_guard lock(mutex_);
    return state_.store.list_program_names();
}

EngineResult<void> Engine::note_icon_failure(std::string_view program, int64_t now) {
    std::lock_guard lock(mutex_);
    return tidemark::note_icon_failure(state_.store, program, now);
}

EngineResult<bool> Engine::icon_failed_lately(std::string_view program, int64_t now) {
    std::lock_guard lock(mutex_);
    return tidemark::icon_failed_lately(state_.store, program, now);
}

}  // namespace tidemark

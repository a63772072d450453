#include <mutex>

#include "engine/engine.hpp"
#include "engine/services.hpp"
#include "engine/state.hpp"

namespace tidemark {

EngineResult<std::vector<Client>> Engine::clients() {
    std::lock_guard lock(mutex_);
    auto clients = state_.store.list_clients();
    if (!clients) return std::unexpected(std::move(clients.error()));
    auto session = load_session(state_);
    if (!session) return std::unexpected(std::move(session.error()));
    return clients_for_session(std::move(*clients), *session);
}

EngineResult<std::vector<Client>> Engine::all_clients() {
    std::lock_guard lock(mutex_);
    return state_.store.list_clients();
}

EngineResult<Client> Engine::add_client(std::string_view name) {
    std::lock_guard lock(mutex_);
    return state_.store.add_client_named(name);
}

EngineResult<void> Engine::save_server_clients(std::string_view org_id,
                                               const std::vector<ServerClient>& clients) {
    std::lock_guard lock(mutex_);
    return state_.store.upsert_server_clients(org_id, clients);
}

EngineResult<void> Engine::save_server_client(std::string_view org_id, const ServerClient& client) {
    std::lock_guard lock(mutex_);
    return state_.store.upsert_server_clients(org_id, {client});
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

}  // namespace tidemark

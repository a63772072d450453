#include "engine/engine.hpp"
#include "engine/state.hpp"

namespace tidemark {

EngineResult<std::optional<Session>> Engine::session() {
    std::lock_guard lock(mutex_);
    return load_session(state_);
}

EngineResult<std::optional<SessionInfo>> Engine::session_info() {
    std::lock_guard lock(mutex_);
    auto session = load_session(state_);
    if (!session) return std::unexpected(session.error());
    if (!*session) return std::nullopt;
    return std::optional<SessionInfo>(std::move(static_cast<SessionInfo&>(**session)));
}

EngineResult<void> Engine::save_session(std::string_view token_hex, std::string_view email,
                                        const std::vector<Org>& orgs, std::string_view org_id) {
    std::lock_guard lock(mutex_);
    return tidemark::save_session(state_.store, token_hex, email, orgs, org_id);
}

EngineResult<void> Engine::set_session_org(std::string_view org_id) {
    std::lock_guard lock(mutex_);
    return state_.store.set_setting(kSessionOrgId, org_id);
}

EngineResult<void> Engine::clear_session_token() {
    std::lock_guard lock(mutex_);
    return state_.store.delete_setting(kSessionToken);
}

EngineResult<void> Engine::clear_session() {
    std::lock_guard lock(mutex_);
    return tidemark::clear_session(state_.store);
}

}  // namespace tidemark

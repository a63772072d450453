// The program's Engine as the sign-in flows see it. Each call is one Engine
// operation, taking the engine's lock for its own duration; the adapter
// keeps nothing of its own and is as thread-safe as the Engine.
#pragma once

#include "engine/engine.hpp"
#include "online/online_engine.hpp"

namespace tidemark {

class EngineSignIn final : public SignInEngine {
  public:
    explicit EngineSignIn(Engine& engine) : engine_(engine) {}

    OnlineResult<std::optional<Session>> session() override { return engine_.session(); }
    OnlineResult<std::optional<SessionInfo>> session_info() override {
        return engine_.session_info();
    }
    OnlineResult<void> save_session(std::string_view protected_token, std::string_view email,
                                    const std::vector<Org>& orgs,
                                    std::string_view org_id) override {
        return engine_.save_session(protected_token, email, orgs, org_id);
    }
    OnlineResult<void> set_session_org(std::string_view org_id) override {
        return engine_.set_session_org(org_id);
    }
    OnlineResult<void> clear_session_token() override { return engine_.clear_session_token(); }

  private:
    Engine& engine_;
};

}  // namespace tidemark

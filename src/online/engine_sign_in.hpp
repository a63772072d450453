// The program's Engine as the sign-in, client and feedback flows see it.
// Each call is one Engine operation, taking the engine's lock for its own
// duration; the adapter keeps nothing of its own and is as thread-safe as
// the Engine.
#pragma once

#include "engine/engine.hpp"
#include "online/online_engine.hpp"

namespace tidemark {

class EngineSignIn final : public OnlineEngine {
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
    OnlineResult<void> save_server_clients(std::string_view org_id,
                                           const std::vector<ServerClient>& clients) override {
        return engine_.save_server_clients(org_id, clients);
    }
    OnlineResult<void> save_server_client(std::string_view org_id,
                                          const ServerClient& client) override {
        return engine_.save_server_client(org_id, client);
    }
    OnlineResult<std::vector<Client>> clients() override { return engine_.clients(); }
    OnlineResult<Client> add_client(std::string_view name) override {
        return engine_.add_client(name);
    }

  private:
    Engine& engine_;
};

}  // namespace tidemark

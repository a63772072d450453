// An in-memory stand-in for the engine operations the online flows call:
// the four sign-in settings and a client list, with a switch that makes
// every operation fail like a broken database.
#pragma once

#include <algorithm>

#include "base/text.hpp"
#include "online/online_engine.hpp"
#include "platform/fake/token_protection.hpp"

namespace tidemark {

class FakeOnlineEngine final : public OnlineEngine {
  public:
    FakeTokenProtection protection;
    std::optional<std::string> session_token;  // protected, as stored
    std::string email, org_id;
    std::vector<Org> orgs;
    std::vector<Client> stored_clients;
    std::optional<std::string> fail_with;  // every operation fails with this

    // Signs in as if a sign-in had been stored.
    void sign_in(std::string token, std::string org) {
        session_token = *protect_secret(protection, token);
        email = "a@b.c";
        org_id = std::move(org);
        orgs = {{org_id, "Business " + org_id}};
    }

    OnlineResult<std::optional<Session>> session() override {
        if (fail_with) return std::unexpected(*fail_with);
        if (!session_token) return std::nullopt;
        auto token = unprotect_secret(protection, *session_token);
        if (!token) return std::nullopt;
        Session s;
        s.token = *token;
        s.email = email;
        s.org_id = org_id;
        s.orgs = orgs;
        for (const Org& o : orgs)
            if (o.id == org_id && !s.org_name) s.org_name = o.name;
        return s;
    }
    OnlineResult<std::optional<SessionInfo>> session_info() override {
        auto s = session();
        if (!s) return std::unexpected(s.error());
        if (!*s) return std::nullopt;
        return SessionInfo(**s);
    }
    OnlineResult<void> save_session(std::string_view protected_token, std::string_view mail,
                                    const std::vector<Org>& list, std::string_view org) override {
        if (fail_with) return std::unexpected(*fail_with);
        session_token = std::string(protected_token);
        email = std::string(trim_white(mail));
        orgs = list;
        org_id = std::string(org);
        return {};
    }
    OnlineResult<void> set_session_org(std::string_view org) override {
        if (fail_with) return std::unexpected(*fail_with);
        org_id = std::string(org);
        return {};
    }
    OnlineResult<void> clear_session_token() override {
        if (fail_with) return std::unexpected(*fail_with);
        session_token.reset();
        return {};
    }
    OnlineResult<void> save_server_clients(std::string_view org,
                                           const std::vector<ServerClient>& list) override {
        for (const ServerClient& c : list)
            if (auto r = save_server_client(org, c); !r) return r;
        return {};
    }
    OnlineResult<void> save_server_client(std::string_view org, const ServerClient& sc) override {
        if (fail_with) return std::unexpected(*fail_with);
        auto it = std::find_if(stored_clients.begin(), stored_clients.end(), [&](const Client& c) {
            return c.remote_id == sc.id && c.org_id == org;
        });
        if (it == stored_clients.end()) {
            stored_clients.push_back(Client{});
            it = stored_clients.end() - 1;
            it->id = static_cast<int64_t>(stored_clients.size());
        }
        it->name = sc.name;
        it->remote = true;
        it->remote_id = sc.id;
        it->org_id = std::string(org);
        it->projects = sc.projects;
        it->fallback_is_general = sc.fallback_is_general;
        return {};
    }
    OnlineResult<std::vector<Client>> clients() override {
        if (fail_with) return std::unexpected(*fail_with);
        return stored_clients;
    }
    OnlineResult<Client> add_client(std::string_view name) override {
        if (fail_with) return std::unexpected(*fail_with);
        Client c;
        c.id = static_cast<int64_t>(stored_clients.size()) + 1;
        c.name = std::string(name);
        stored_clients.push_back(c);
        return c;
    }
};

}  // namespace tidemark

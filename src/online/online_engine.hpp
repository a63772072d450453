// The Engine operations that signing in, the business's clients and
// feedback call, as an interface: the flows stay testable without a
// database, and the program hands them its Engine through a thin adapter.
//
// Every operation takes the engine's lock for its own duration only and
// returns its result or the database's error text; none makes a request.
// Implementations must be safe to call from any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session.hpp"
#include "store/records.hpp"

namespace tidemark {

template <typename T>
using OnlineResult = std::expected<T, std::string>;

// The stored sign-in.
class SignInEngine {
  public:
    virtual ~SignInEngine() = default;

    // The stored sign-in with its token in clear, or none when signed out.
    virtual OnlineResult<std::optional<Session>> session() = 0;
    // The same without its token.
    virtual OnlineResult<std::optional<SessionInfo>> session_info() = 0;
    // Writes the four sign-in settings in order, stopping at the first
    // failure: the protected token, the e-mail (trimmed), the businesses and
    // the current business.
    virtual OnlineResult<void> save_session(std::string_view protected_token,
                                            std::string_view email, const std::vector<Org>& orgs,
                                            std::string_view org_id) = 0;
    virtual OnlineResult<void> set_session_org(std::string_view org_id) = 0;
    // Deletes the session token only: signed out, the rest of the sign-in stays.
    virtual OnlineResult<void> clear_session_token() = 0;
};

// The stored sign-in and the clients.
class OnlineEngine : public SignInEngine {
  public:
    // Stores the business's clients for business `org_id`: each updates the
    // client with its remote id in that business, else takes over a local
    // client of the same name, else is added. Others are left alone; one
    // whose name another client holds is not stored.
    virtual OnlineResult<void> save_server_clients(std::string_view org_id,
                                                   const std::vector<ServerClient>& clients) = 0;
    virtual OnlineResult<void> save_server_client(std::string_view org_id,
                                                  const ServerClient& client) = 0;
    // The clients the user may choose from (the current business's while signed in).
    virtual OnlineResult<std::vector<Client>> clients() = 0;
    // Adds a local client by name (or answers the stored one of that name).
    virtual OnlineResult<Client> add_client(std::string_view name) = 0;
};

}  // namespace tidemark

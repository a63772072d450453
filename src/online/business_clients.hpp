// The business's clients and the feedback note: fetching the current
// business's client list into the local store, creating a client at the
// business, and sending the user's note.
//
// No lock is held while a request is under way: the sign-in is read first
// and the answer stored afterwards, each through its own engine call. Each
// request blocks the calling thread for up to the transport's timeout. A 401
// signs the user out (the session token is deleted). Safe from any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "online/api.hpp"
#include "online/online_engine.hpp"

namespace tidemark {

// Fetches the current business's clients and stores them; does nothing
// while signed out. Fails with the transport's text, "Please sign in
// again." on 401, or the server's sentence.
std::expected<void, std::string> refresh_clients(OnlineEngine& engine, ApiTransport& api);

// Creates a client named `name` (trimmed, 1 to 200 characters) at the
// business under `idempotency_key` and answers the stored local client;
// while signed out the client is only added locally.
std::expected<Client, std::string> create_server_client(OnlineEngine& engine, ApiTransport& api,
                                                        std::string_view idempotency_key,
                                                        std::string_view name);

// Sends `note` (trimmed, 1 to 2000 characters) with the program's version
// under `idempotency_key`; needs a sign-in.
std::expected<void, std::string> post_feedback(OnlineEngine& engine, ApiTransport& api,
                                               std::string_view idempotency_key,
                                               std::string_view note, std::string_view app_version);

}  // namespace tidemark

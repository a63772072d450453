// Keeping the live status on the business server: the live-status step the
// live loop runs every 5 seconds, the withdrawal of a shared status, and the
// JSON form of what the page is shown about the sharing.
//
// No engine lock is held across the steps or during a request: each engine
// call takes it for its own duration, so a withdrawal by a command and a
// send by the live loop are not ordered against each other. Each request
// blocks its thread for up to the transport's timeout. Safe from any thread.
#pragma once

#include <expected>
#include <string>

#include "base/json.hpp"
#include "engine/engine.hpp"
#include "online/api.hpp"

namespace tidemark {

// One live-status step at `now`. Signed out: nothing. Sharing off: the
// status is withdrawn (clear_live). Tracking not allowed: nothing, and an
// earlier status stays. Otherwise the state ("working" on a client the
// server knows in the current business, "idle", or "paused") is sent when
// the timing rule of live.hpp lets it. Fails with the store's text, the
// transport's text, "Please sign in again." after a 401 (the session token
// is deleted), or the server's sentence; a failure other than a 401 records
// the attempt so that the next one waits 30 seconds.
std::expected<void, std::string> publish_live(Engine& engine, ApiTransport& api, int64_t now,
                                              int64_t offset);

// Withdraws a shared status: when one is stored and a sign-in exists, a
// DELETE whose answer is ignored; then the six live-status keys are
// forgotten. Fails only with the database's text (nothing deleted then).
std::expected<void, std::string> clear_live(Engine& engine, ApiTransport& api);

// {"on","state","clientName","since","sentAt"} in that key order.
void write_live_status(JsonWriter& w, const LiveStatus& status);
std::string live_status_json(const LiveStatus& status);

}  // namespace tidemark

// The live status shown to the business: what is told, the request body and
// the timing rule of the live-status step. The step itself talks to the
// engine and the server; everything it decides is here, as pure functions
// safe from any thread.
//
// Timing: a changed state (another state, or another client) goes out at
// once, an unchanged one again 180 seconds after the server last accepted
// it, and no attempt follows a failed one within 30 seconds.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.hpp"

namespace tidemark {

inline constexpr std::string_view kLiveWorking = "working";
inline constexpr std::string_view kLiveIdle = "idle";
inline constexpr std::string_view kLivePaused = "paused";

// What to tell the server: a state and, for "working", the server's id of
// the client and its name as shown; both empty otherwise.
struct LiveTarget {
    std::string state;
    std::string client_id;
    std::string client_name;
};

// What the settings hold of the last accepted state and the last failure.
struct LiveStored {
    std::string state;      // empty when unset
    std::string client_id;  // empty when unset
    int64_t since = 0;      // 0 when unset or not an integer
    int64_t sent_at = 0;
    int64_t try_at = 0;
};

// A stored integer setting, 0 when unset or not a strict signed decimal.
int64_t setting_int_or_zero(const std::optional<std::string>& text);

// The first client with id `client_id` that has a server id and belongs to
// business `org_id`, byte for byte.
std::optional<Client> find_org_client(const std::vector<Client>& clients, int64_t client_id,
                                      std::string_view org_id);

// The since time to send `target` with at `now`, or nothing when nothing
// should go out now (see the timing rule above).
std::optional<int64_t> live_send_since(const LiveStored& stored, const LiveTarget& target,
                                       int64_t now);

// {"clientId" (working only), "orgId", "since" (UTC text), "state"}.
nlohmann::json live_update_body(std::string_view org_id, const LiveTarget& target, int64_t since);

}  // namespace tidemark

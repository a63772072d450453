// Readers of the engine's settings and the write path for finished
// stretches, shared by the Engine's operations.
//
// Internal to the engine: every function here works on an EngineState whose
// mutex the caller already holds, and never locks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"
#include "engine/session.hpp"

namespace tidemark {

inline constexpr int64_t kConsentVersion = 4;
inline constexpr int64_t kDefaultRetentionDays = 30;
inline constexpr std::string_view kPausedUntil = "paused_until";

struct PauseState {
    bool paused = false;
    int64_t until = 0;
};

// The stored sign-in, read through the state's store and token protection.
EngineResult<std::optional<Session>> load_session(EngineState& state);
// Whether the latest recorded consent is version 4 or later.
EngineResult<bool> consented(EngineState& state);
// Whether tracking is allowed: consent, and a stored sign-in when required.
EngineResult<bool> may_track(EngineState& state);
// Paused exactly when `paused_until` holds a decimal integer above now.
EngineResult<PauseState> read_pause(EngineState& state, int64_t now);
// JSON list settings: missing, not JSON or not all texts reads as empty.
EngineResult<std::vector<std::string>> read_ignored_programs(Store& store);
EngineResult<std::vector<std::string>> read_excluded_programs(Store& store);
// 30 when missing, unreadable or below 1.
EngineResult<int64_t> read_retention_days(Store& store);
// Nothing when the key is missing or not a decimal integer.
EngineResult<std::optional<int64_t>> read_setting_i64(Store& store, std::string_view key);

// Queues `pieces` behind any unwritten ones and writes the queue in order.
// On a failure the failed piece and those after it stay queued for the next
// write, and the error is returned.
EngineResult<void> write_finished(EngineState& state, std::vector<FinishedSession> pieces = {});
EngineResult<void> write_finished(EngineState& state, std::optional<FinishedSession> piece);

}  // namespace tidemark

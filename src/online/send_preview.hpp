// What confirming a day would send: the minutes per client and the total
// that the day's payload will carry, so the confirm dialog shows the very
// figures the business receives. They come from the payload itself, built
// as if every stretch with a client were confirmed, so they follow its
// clock-minute rounding: a line's minutes are those between its rounded
// start and end, which a sum of seconds does not give.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "engine/engine.hpp"
#include "online/send_status.hpp"
#include "store/records.hpp"

namespace tidemark {

// The minutes per local client of `payload` (from build_day_payload for
// business `org_id`) and its assignedMinutes. A line whose client is not
// among `clients` counts in the total only.
SendPreview preview_of_payload(const nlohmann::json& payload, const std::vector<Client>& clients,
                               std::string_view org_id);

// The preview of the day that starts at `day_start` once all its client time
// is confirmed; none when signed out, when the day could not be read or when
// its payload is refused (the send then says why).
std::optional<SendPreview> day_send_preview(Engine& engine, int64_t day_start, int64_t offset);

}  // namespace tidemark

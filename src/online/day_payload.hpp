// The body that tells the business what one local day was spent on.
//
// The day's confirmed stretches with a client become lines of minutes per
// business client (or per kind of non-billable time), with job, note, kind of
// work and, while the day has at most 200 lines, their clock times:
//
//   stretches   |10:00----10:30| |10:30:20---11:00|   same client, gap <= 30 s
//   lines       |10:00----------------------11:00|    one line, 60 minutes
//
// The payload is a JSON value whose compact text (members in ascending byte
// order) is both what is sent and what is hashed, so the same day always
// gives the same text and hash, also in a later run of the program.
// Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/records.hpp"

namespace tidemark {

// One line of the payload. `key` is the business's id of the client, or
// "nb:" and a non-billable kind; `times` the start and end minute of the
// local day for a timed line. The note is cut to its first 500 characters.
nlohmann::json write_day_entry(std::string_view key, const std::optional<std::string>& job,
                               int64_t minutes, const std::optional<std::string>& note,
                               const std::optional<std::string>& kind_of_work,
                               std::optional<std::pair<int64_t, int64_t>> times);

// The payload of the day that starts at `day_start`, from the day's stretches
// in start order and every local client; `date` is the day's "YYYY-MM-DD"
// (day_date_text). Refuses, with the sentence for the user, a confirmed
// stretch whose client is missing or not a client of business `org_id`, more
// than 200 lines even when grouped, and more than 24 hours of lines.
std::expected<nlohmann::json, std::string> build_day_payload(
    std::string_view org_id, std::string_view date, int64_t day_start,
    const std::vector<ActivitySample>& samples, const std::vector<Client>& clients);

// The compact text of a payload as it is sent.
std::string payload_text(const nlohmann::json& payload);

// 64-bit FNV-1a of payload_text, as 16 lower-case hex digits.
std::string payload_hash(const nlohmann::json& payload);

}  // namespace tidemark

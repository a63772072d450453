// What the page is told about the calendars: a calendar's connection status
// and the meetings of a day, with their fixed JSON forms.
//
// Plain values; safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace tidemark {

struct CalendarStatus {
    bool available = false;            // an application id is configured
    bool connected = false;            // a refresh token is stored
    std::optional<std::string> email;  // the account, only while connected
    bool expired = false;              // the provider refused the stored token
    bool operator==(const CalendarStatus&) const = default;
};

// One calendar event offered as time to add.
struct Meeting {
    std::string id;     // the provider's id; Google's begin with "g:"
    std::string title;  // trimmed; "(no title)" when blank
    int64_t start = 0;  // Unix seconds, within the day asked for
    int64_t end = 0;
    bool online = false;
    std::optional<int64_t> suggested_client_id;  // from the rules
    bool operator==(const Meeting&) const = default;
};

// {"available","connected","email","expired"} in that order.
std::string calendar_status_json(const CalendarStatus& status);
// [{"id","title","start","end","online","suggestedClientId"}, ...].
std::string meetings_json(const std::vector<Meeting>& meetings);

}  // namespace tidemark

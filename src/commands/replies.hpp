// The JSON form of every record the commands answer with.
//
// Each writer appends one record to a JsonWriter in one pass: every key of
// the record always present, in a fixed order, absent values as null. The
// page reads these texts by key, so names and order are an interface.
// Writers never fail and are safe from any thread (each on its own writer).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "engine/editing.hpp"
#include "engine/engine.hpp"
#include "engine/views.hpp"
#include "store/records.hpp"

namespace tidemark {

// What the user is on now: state "paused", "away", "client" or "off", and
// the client's name for "client".
struct NowOn {
    std::string state;
    std::optional<std::string> client_name;
};

void write_json(JsonWriter& w, const DayStatus& status);
void write_json(JsonWriter& w, const NowOn& now);
void write_json(JsonWriter& w, const PendingReturn& pending);

// The views of tracked time.
void write_json(JsonWriter& w, const DayView& view);
void write_json(JsonWriter& w, const AddTimeResult& added);
void write_json(JsonWriter& w, const Block& block);
void write_json(JsonWriter& w, const ClientTotal& total);
void write_json(JsonWriter& w, const AwayPeriod& away);
void write_json(JsonWriter& w, const WeekView& week);
void write_json(JsonWriter& w, const DaySummary& day);
void write_json(JsonWriter& w, const BlockDetail& detail);
void write_json(JsonWriter& w, const RecycledBlock& block);
void write_json(JsonWriter& w, const std::vector<RecycledBlock>& bin);
void write_json(JsonWriter& w, const std::vector<SearchHit>& hits);

// The reply text of one record.
template <typename T>
std::string reply_json(const T& record) {
    JsonWriter w;
    write_json(w, record);
    return w.take();
}

// The reply text of a bare value: an integer, a switch, or null.
std::string reply_json(int64_t n);
std::string reply_json(bool b);
// An optional record: null when absent.
template <typename T>
std::string reply_json(const std::optional<T>& record) {
    return record ? reply_json(*record) : std::string("null");
}
inline constexpr const char* kNullReply = "null";

}  // namespace tidemark

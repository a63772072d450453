// The JSON form of every record the commands answer with.
//
// Each writer appends one record to a JsonWriter in one pass: every key of
// the record always present, in a fixed order, absent values as null. The
// page reads these texts by key, so names and order are an interface.
// Writers never fail and are safe from any thread (each on its own writer).
#pragma once

#include <string>

#include "base/json.hpp"
#include "engine/engine.hpp"

namespace tidemark {

void write_json(JsonWriter& w, const DayStatus& status);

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
inline constexpr const char* kNullReply = "null";

}  // namespace tidemark

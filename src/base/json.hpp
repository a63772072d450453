// Compact JSON writing and lenient-free JSON reading.
//
// JsonWriter builds the compact texts the program replies with: keys in the
// order they are written, no whitespace, strings escaped as follows: `"` and
// `\` escaped; U+0000..U+001F as \b \t \n \f \r where one exists, else as
// \u00xx with lower-case hex digits; everything else, "/" and U+007F included,
// as raw UTF-8. Ill-formed UTF-8 is repaired with U+FFFD. Writing never fails.
//
// A writer is a plain value: use one per thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidemark {

// Appends `text` as a JSON string (quotes included) to `out`.
void append_json_string(std::string& out, std::string_view text);
// `text` as a JSON string.
std::string json_quote(std::string_view text);

class JsonWriter {
  public:
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    // The key of the next value in the current object.
    JsonWriter& key(std::string_view k);

    JsonWriter& value(std::string_view s);
    JsonWriter& value(const char* s) { return value(std::string_view(s)); }
    JsonWriter& value(const std::string& s) { return value(std::string_view(s)); }
    JsonWriter& value(int64_t n);
    JsonWriter& value(int n) { return value(static_cast<int64_t>(n)); }
    JsonWriter& value(uint64_t n);
    JsonWriter& value(bool b);
    JsonWriter& value(double d);
    JsonWriter& null();
    // Writes an already-formed JSON text as the next value.
    JsonWriter& raw(std::string_view json);

    template <typename T>
    JsonWriter& value(const std::optional<T>& v) {
        return v ? value(*v) : null();
    }
    JsonWriter& value(const std::vector<std::string>& list);

    // key(k).value(v) in one call.
    template <typename T>
    JsonWriter& field(std::string_view k, const T& v) {
        key(k);
        return value(v);
    }

    const std::string& str() const { return out_; }
    std::string take() { return std::move(out_); }

  private:
    void before_value();
    std::string out_;
    std::vector<bool> first_;  // per open container: nothing written in it yet
    bool after_key_ = false;
};

// A JSON array of strings, compact: ["a","b"].
std::string write_json_string_list(const std::vector<std::string>& list);

// Parses JSON text without throwing; nothing when the text is not JSON.
// A leading UTF-8 byte-order mark is refused (the library would skip it).
std::optional<nlohmann::json> parse_json(std::string_view text);

// nlohmann's compact or indented dump that repairs ill-formed UTF-8 instead of throwing.
std::string dump_json(const nlohmann::json& j, int indent = -1);

}  // namespace tidemark

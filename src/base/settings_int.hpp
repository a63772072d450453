// The integer form of stored settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tidemark {

// Reads a signed 64-bit decimal setting: an optional "+" or "-", then one or
// more ASCII digits, nothing else (no blanks). Overflow, an empty text or any
// other character gives nothing, which callers treat as "use the default".
std::optional<int64_t> parse_setting_int(std::string_view text);

}  // namespace tidemark

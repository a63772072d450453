// Reading a command's arguments by key.
//
// The page sends one JSON object of named arguments per call. Each reader
// looks its key up exactly (case-sensitive) and checks the value's JSON type
// strictly: an integer must be written as an integer (3600.0 and 36e2 are
// refused) and fit in 64 signed bits; a switch is only true or false; a text
// is only a string. Keys nobody reads are ignored. Arguments that are not an
// object count as having no keys at all.
//
// A reader gives the value or the complete refusal sentence of the call,
// "invalid args `KEY` for command `NAME`: ...". Readers are pure functions on
// their inputs and safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/rule.hpp"

namespace tidemark {

// A span of time sent by the page is a `Range` (Unix seconds, `to`
// exclusive). The reader checks form and types only; the engine decides
// whether the span makes sense.

// The arguments of one call: a JSON value, or a bytes payload when the
// bridge carried something that is not JSON.
class CommandArgs {
  public:
    explicit CommandArgs(nlohmann::json value) : value_(std::move(value)) {}
    static CommandArgs bytes_payload() { return CommandArgs(); }
    // The arguments as the bridge hands them over in text: JSON, else bytes.
    static CommandArgs from_text(std::string_view text);

    bool is_bytes() const { return bytes_; }
    // The value under `key`, or nothing when absent or when the arguments
    // are not an object.
    const nlohmann::json* find(std::string_view key) const;

  private:
    CommandArgs() : bytes_(true) {}
    nlohmann::json value_;
    bool bytes_ = false;
};

template <typename T>
using ArgResult = std::expected<T, std::string>;

ArgResult<int64_t> read_integer(const CommandArgs& args, std::string_view command,
                                std::string_view key);
ArgResult<std::optional<int64_t>> read_optional_integer(const CommandArgs& args,
                                                        std::string_view command,
                                                        std::string_view key);
ArgResult<std::string> read_text(const CommandArgs& args, std::string_view command,
                                 std::string_view key);
ArgResult<std::optional<std::string>> read_optional_text(const CommandArgs& args,
                                                         std::string_view command,
                                                         std::string_view key);
ArgResult<bool> read_switch(const CommandArgs& args, std::string_view command,
                            std::string_view key);
// A list of ranges, each {"from": i, "to": i} or [i, i]; the first bad
// element refuses the whole list. The page's order is kept.
ArgResult<std::vector<Range>> read_ranges(const CommandArgs& args, std::string_view command,
                                          std::string_view key);
// A rule in the rule list's JSON form; the rule reader's sentence says what is wrong.
ArgResult<Rule> read_rule_arg(const CommandArgs& args, std::string_view command,
                              std::string_view key);

}  // namespace tidemark

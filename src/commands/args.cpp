#include "commands/args.hpp"

#include "base/json.hpp"
#include "rules/rule_json.hpp"

namespace tidemark {
namespace {

constexpr std::string_view kInteger = "a whole number in the signed 64-bit range";
constexpr std::string_view kText = "a string";
constexpr std::string_view kSwitch = "a switch (true or false)";
constexpr std::string_view kRange = "a range {\"from\", \"to\"} or [from, to]";
constexpr std::string_view kRangeList = "a list of ranges";

// What a value is, for the refusal that says what was found.
std::string describe(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return v.get<bool>() ? "true" : "false";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return "the integer " + v.dump();
        case nlohmann::json::value_t::number_float:
            return "the number " + v.dump();
        case nlohmann::json::value_t::string:
            return "a string";
        case nlohmann::json::value_t::array:
            return "an array";
        case nlohmann::json::value_t::object:
            return "an object";
        default:
            return "a value of another kind";
    }
}

std::string mismatch(const nlohmann::json& found, std::string_view expected) {
    return "found " + describe(found) + " where " + std::string(expected) + " was expected";
}

std::string refusal(std::string_view command, std::string_view key, std::string_view detail) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(detail);
}

std::optional<int64_t> as_integer(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {
        auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<int64_t>();
    return std::nullopt;
}

// The value under `key`, or the refusal of a missing key or a bytes payload.
ArgResult<const nlohmann::json*> lookup(const CommandArgs& args, std::string_view command,
                                        std::string_view key) {
    if (args.is_bytes()) {
        return std::unexpected(refusal(command, key,
                                       "command " + std::string(command) +
                                           " expected a value for key " + std::string(key) +
                                           " but the IPC call used a bytes payload"));
    }
    const nlohmann::json* v = args.find(key);
    if (!v) {
        return std::unexpected(refusal(
            command, key,
            "command " + std::string(command) + " missing required key " + std::string(key)));
    }
    return v;
}

// One element of a range list, or the description of what is wrong with it.
std::expected<Range, std::string> range_of(const nlohmann::json& v) {
    if (v.is_object()) {
        Range r;
        for (auto [name, slot] : {std::pair{"from", &r.from}, std::pair{"to", &r.to}}) {
            auto it = v.find(name);
            if (it == v.end())
                return std::unexpected("the key `" + std::string(name) + "` is missing");
            auto n = as_integer(*it);
            if (!n)
                return std::unexpected("key `" + std::string(name) +
                                       "`: " + mismatch(*it, kInteger));
            *slot = *n;
        }
        return r;
    }
    if (v.is_array()) {
        auto length_error = [&] {
            return std::unexpected("found an array of " + std::to_string(v.size()) +
                                   " values where [from, to] was expected");
        };
        int64_t pair[2] = {0, 0};
        for (size_t i = 0; i < 2; ++i) {
            if (i >= v.size()) return length_error();
            auto n = as_integer(v[i]);
            if (!n)
                return std::unexpected("value " + std::to_string(i) + ": " +
                                       mismatch(v[i], kInteger));
            pair[i] = *n;
        }
        if (v.size() != 2) return length_error();
        return Range{pair[0], pair[1]};
    }
    return std::unexpected(mismatch(v, kRange));
}

}  // namespace

CommandArgs CommandArgs::from_text(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) return bytes_payload();
    return CommandArgs(std::move(*parsed));
}

const nlohmann::json* CommandArgs::find(std::string_view key) const {
    if (bytes_ || !value_.is_object()) return nullptr;
    auto it = value_.find(key);
    return it == value_.end() ? nullptr : &*it;
}

ArgResult<int64_t> read_integer(const CommandArgs& args, std::string_view command,
                                std::string_view key) {
    auto v = lookup(args, command, key);
    if (!v) return std::unexpected(v.error());
    auto n = as_integer(**v);
    if (!n) return std::unexpected(refusal(command, key, mismatch(**v, kInteger)));
    return *n;
}

ArgResult<std::optional<int64_t>> read_optional_integer(const CommandArgs& args,
                                                        std::string_view command,
                                                        std::string_view key) {
    if (!args.is_bytes()) {
        const nlohmann::json* v = args.find(key);
        if (!v || v->is_null()) return std::optional<int64_t>();
    }
    return read_integer(args, command, key);
}

ArgResult<std::string> read_text(const CommandArgs& args, std::string_view command,
                                 std::string_view key) {
    auto v = lookup(args, command, key);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_string()) return std::unexpected(refusal(command, key, mismatch(**v, kText)));
    return (*v)->get<std::string>();
}

ArgResult<std::optional<std::string>> read_optional_text(const CommandArgs& args,
                                                         std::string_view command,
                                                         std::string_view key) {
    if (!args.is_bytes()) {
        const nlohmann::json* v = args.find(key);
        if (!v || v->is_null()) return std::optional<std::string>();
    }
    return read_text(args, command, key);
}

ArgResult<bool> read_switch(const CommandArgs& args, std::string_view command,
                            std::string_view key) {
    auto v = lookup(args, command, key);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_boolean()) return std::unexpected(refusal(command, key, mismatch(**v, kSwitch)));
    return (*v)->get<bool>();
}

ArgResult<std::vector<Range>> read_ranges(const CommandArgs& args, std::string_view command,
                                          std::string_view key) {
    auto v = lookup(args, command, key);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_array()) return std::unexpected(refusal(command, key, mismatch(**v, kRangeList)));
    std::vector<Range> ranges;
    ranges.reserve((*v)->size());
    for (size_t i = 0; i < (*v)->size(); ++i) {
        auto r = range_of((**v)[i]);
        if (!r) {
            return std::unexpected(
                refusal(command, key, "element " + std::to_string(i) + ": " + r.error()));
        }
        ranges.push_back(*r);
    }
    return ranges;
}

ArgResult<Rule> read_rule_arg(const CommandArgs& args, std::string_view command,
                              std::string_view key) {
    auto v = lookup(args, command, key);
    if (!v) return std::unexpected(v.error());
    auto rule = read_rule(**v);
    if (!rule) return std::unexpected(refusal(command, key, rule.error()));
    return *rule;
}

}  // namespace tidemark

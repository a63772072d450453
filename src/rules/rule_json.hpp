// The JSON forms in which rules and ranges travel.
//
// - The rule object the page sends (and each item of an import file): one
//   flat object with the rule's five keys and the thirteen `Spec` keys side by
//   side, read by `read_rule`.
// - The rule-list object (18 keys in a fixed order), written by `write_rule_json`,
//   and the same entries as a JSON value for the export, `rule_to_value`.
// - The text of the rule table's `spec` column (13 keys in a fixed order),
//   written by `spec_to_json` and read by `read_spec_json`, which also takes
//   the thirteen values as an array by position.
// - A time range, an object {"from","to"} or an array [from, to]: `read_range`.
//
// Readers are strict about form and type, not sense (a day 9 reads; the
// editor refuses it later): exact keys, integers only as JSON integers within
// the field's range, texts only as strings, null only for op, fromMin, toMin,
// projectId, note and activityType. Enumerations are their case-exact name as
// a string, or an object whose only key is the name with the value null. Keys
// a reader does not know are ignored. A reader gives the whole record or one
// sentence naming the first problem; nothing partly read survives. Writers
// never fail and never throw. Everything is pure and safe from any thread.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "rules/rule.hpp"

namespace tidemark {

// ---- Readers ----

// The rule object: requires "kind", "pattern" and "clientId"; "id" and "hits"
// default to 0. An array or any other non-object fails.
std::expected<Rule, std::string> read_rule(const nlohmann::json& value);

// The spec column text: strict JSON, an object or an array of up to thirteen
// values, then only whitespace. A key of the thirteen given twice (or a
// condition's key given twice) fails the whole text.
std::expected<Spec, std::string> read_spec_json(std::string_view text);

// A range from a command argument.
std::expected<Range, std::string> read_range(const nlohmann::json& value);

// ---- Writers ----

// The spec column text: the thirteen keys, compact, in their fixed order.
std::string spec_to_json(const Spec& spec);

// Appends the 18-key rule-list object to `w`.
void write_rule_json(JsonWriter& w, const Rule& rule);

// The same entries as a JSON object value, for the export file.
nlohmann::json rule_to_value(const Rule& rule);

// ---- Entry writers for the object being written in `w` ----

void json_field_match_op(JsonWriter& w, std::string_view key, MatchOp op);
void json_field_rule_kind(JsonWriter& w, std::string_view key, RuleKind kind);
// The name, or null when there is none.
void json_field_opt_match_op(JsonWriter& w, std::string_view key, std::optional<MatchOp> op);
// "days": the day numbers as an array of integers.
void json_field_days_of_rule(JsonWriter& w, const Spec& spec);
void json_object_end(JsonWriter& w);

}  // namespace tidemark

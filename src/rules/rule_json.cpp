#include "rules/rule_json.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace tidemark {
namespace {

// The spec text is read into an ordered tree that keeps a key given twice as
// two entries (nlohmann's own tree keeps only one), so the typed readers
// below can refuse it. The same readers serve the page's rule object, whose
// tree the command interface has already parsed.
using OrderedJson = nlohmann::ordered_json;
using Fail = std::unexpected<std::string>;
using Checked = std::expected<void, std::string>;

constexpr std::array<std::string_view, 13> kSpecKeys = {
    "name",  "op",       "extra", "any",       "except", "days",        "fromMin",
    "toMin", "disabled", "order", "projectId", "note",   "activityType"};
enum SpecKey : size_t {
    kName,
    kOp,
    kExtra,
    kAny,
    kExcept,
    kDays,
    kFromMin,
    kToMin,
    kDisabled,
    kOrder,
    kProjectId,
    kNote,
    kActivityType
};
constexpr std::array<std::string_view, 3> kCondKeys = {"field", "op", "text"};

constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

std::optional<size_t> index_of(std::span<const std::string_view> keys, std::string_view key) {
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return i;
    }
    return std::nullopt;
}

std::string in_quotes(std::string_view where) { return "\"" + std::string(where) + "\""; }
std::string child(std::string_view parent, std::string_view key) {
    return std::string(parent) + "." + std::string(key);
}
std::string item(std::string_view parent, size_t i) {
    return std::string(parent) + "[" + std::to_string(i) + "]";
}

std::string_view json_name(RuleKind kind) { return rule_kind_json_name(kind); }
std::string_view json_name(MatchOp op) { return match_op_json_name(op); }

template <class T>
Checked assign(T& target, std::expected<T, std::string>&& read) {
    if (!read) return Fail(std::move(read.error()));
    target = std::move(*read);
    return {};
}

// A JSON integer (never a fraction or exponent form) within [lo, hi], hi >= 0.
template <class J>
std::expected<int64_t, std::string> read_int(const J& v, const std::string& where, int64_t lo,
                                             int64_t hi) {
    // Unsigned first: nlohmann counts an unsigned value as an integer too.
    if (const auto* u = v.template get_ptr<const typename J::number_unsigned_t*>()) {
        if (*u <= static_cast<uint64_t>(hi)) return static_cast<int64_t>(*u);
    } else if (const auto* i = v.template get_ptr<const typename J::number_integer_t*>()) {
        if (*i >= lo && *i <= hi) return *i;
    }
    return Fail(in_quotes(where) + " must be a whole number from " + std::to_string(lo) + " to " +
                std::to_string(hi) + ".");
}

template <class T, class J>
std::expected<T, std::string> read_small(const J& v, const std::string& where) {
    auto n = read_int(v, where, 0, std::numeric_limits<T>::max());
    if (!n) return Fail(std::move(n.error()));
    return static_cast<T>(*n);
}

template <class J>
std::expected<std::string, std::string> read_text(const J& v, const std::string& where) {
    if (const auto* s = v.template get_ptr<const typename J::string_t*>()) return *s;
    return Fail(in_quotes(where) + " must be a text.");
}

template <class J>
std::expected<bool, std::string> read_switch(const J& v, const std::string& where) {
    if (const auto* b = v.template get_ptr<const typename J::boolean_t*>()) return *b;
    return Fail(in_quotes(where) + " must be true or false.");
}

// An enumeration: its name as a string, or {"name": null}. Names are case-exact.
template <class E, size_t N, class J>
std::expected<E, std::string> read_name(const J& v, const std::string& where,
                                        const std::array<E, N>& all) {
    const typename J::string_t* name = v.template get_ptr<const typename J::string_t*>();
    if (!name && v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
        name = &v.begin().key();
    }
    if (name) {
        for (E e : all) {
            if (json_name(e) == *name) return e;
        }
    }
    std::string msg = in_quotes(where) + " must be one of ";
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) msg += i + 1 == N ? " or " : ", ";
        msg += in_quotes(json_name(all[i]));
    }
    return Fail(msg + ".");
}

// Null means none; anything else must read by `read`.
template <class J, class Read>
auto read_nullable(const J& v, Read read)
    -> std::expected<std::optional<typename decltype(read(v))::value_type>, std::string> {
    if (v.is_null()) return std::nullopt;
    auto r = read(v);
    if (!r) return Fail(std::move(r.error()));
    return std::optional(std::move(*r));
}

template <class J>
std::expected<Cond, std::string> read_cond(const J& v, const std::string& where) {
    std::array<const J*, 3> parts{};
    if (v.is_array()) {
        if (v.size() != 3) {
            return Fail(in_quotes(where) + " must hold exactly three values: field, op and text.");
        }
        for (size_t i = 0; i < 3; ++i) parts[i] = &v[i];
    } else if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            auto index = index_of(kCondKeys, it.key());
            if (!index) continue;
            if (parts[*index]) return Fail(in_quotes(child(where, it.key())) + " is given twice.");
            parts[*index] = &it.value();
        }
        for (size_t i = 0; i < 3; ++i) {
            if (!parts[i])
                return Fail(in_quotes(where) + " has no " + in_quotes(kCondKeys[i]) + ".");
        }
    } else {
        return Fail(in_quotes(where) +
                    " must be a condition: an object with \"field\", \"op\" and \"text\", or a "
                    "list of those three.");
    }
    Cond cond;
    if (auto r = assign(cond.field, read_name(*parts[0], child(where, "field"), kAllRuleKinds));
        !r) {
        return Fail(std::move(r.error()));
    }
    if (auto r = assign(cond.op, read_name(*parts[1], child(where, "op"), kAllMatchOps)); !r) {
        return Fail(std::move(r.error()));
    }
    if (auto r = assign(cond.text, read_text(*parts[2], child(where, "text"))); !r) {
        return Fail(std::move(r.error()));
    }
    return cond;
}

// A list whose every element reads by `read_one` (value, path).
template <class T, class J, class ReadOne>
std::expected<std::vector<T>, std::string> read_list(const J& v, const std::string& where,
                                                     ReadOne read_one) {
    if (!v.is_array()) return Fail(in_quotes(where) + " must be a list.");
    std::vector<T> out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        auto one = read_one(v[i], item(where, i));
        if (!one) return Fail(std::move(one.error()));
        out.push_back(std::move(*one));
    }
    return out;
}

template <class J>
Checked read_spec_field(Spec& spec, size_t index, const J& v) {
    const std::string where(kSpecKeys[index]);
    auto text = [&](const J& x) { return read_text(x, where); };
    auto minute = [&](const J& x) { return read_small<uint16_t>(x, where); };
    switch (static_cast<SpecKey>(index)) {
        case kName:
            return assign(spec.name, read_text(v, where));
        case kOp:
            return assign(spec.op, read_nullable(v, [&](const J& x) {
                              return read_name(x, where, kAllMatchOps);
                          }));
        case kExtra:
            return assign(spec.extra, read_list<Cond>(v, where, read_cond<J>));
        case kAny:
            return assign(spec.any, read_switch(v, where));
        case kExcept:
            return assign(spec.except, read_list<Cond>(v, where, read_cond<J>));
        case kDays:
            return assign(spec.days, read_list<uint8_t>(v, where, read_small<uint8_t, J>));
        case kFromMin:
            return assign(spec.from_min, read_nullable(v, minute));
        case kToMin:
            return assign(spec.to_min, read_nullable(v, minute));
        case kDisabled:
            return assign(spec.disabled, read_switch(v, where));
        case kOrder:
            return assign(spec.order, read_int(v, where, kInt64Min, kInt64Max));
        case kProjectId:
            return assign(spec.project_id, read_nullable(v, text));
        case kNote:
            return assign(spec.note, read_nullable(v, text));
        case kActivityType:
            return assign(spec.activity_type, read_nullable(v, text));
    }
    return {};
}

// The thirteen keys of an object, in any order, beside keys it does not know.
template <class J>
Checked read_spec_entries(Spec& spec, const J& object) {
    std::array<bool, kSpecKeys.size()> seen{};
    for (auto it = object.begin(); it != object.end(); ++it) {
        auto index = index_of(kSpecKeys, it.key());
        if (!index) continue;
        if (seen[*index]) return Fail(in_quotes(it.key()) + " is given twice.");
        seen[*index] = true;
        if (auto r = read_spec_field(spec, *index, it.value()); !r) return r;
    }
    return {};
}

// Builds an ordered tree from parser events, keeping every entry of an object
// even when its key was given before.
class KeepEveryEntry {
  public:
    static constexpr size_t kMaxDepth = 128;

    using number_integer_t = OrderedJson::number_integer_t;
    using number_unsigned_t = OrderedJson::number_unsigned_t;
    using number_float_t = OrderedJson::number_float_t;
    using string_t = OrderedJson::string_t;
    using binary_t = OrderedJson::binary_t;

    bool null() { return put(nullptr); }
    bool boolean(bool b) { return put(b); }
    bool number_integer(number_integer_t n) { return put(n); }
    bool number_unsigned(number_unsigned_t n) { return put(n); }
    bool number_float(number_float_t d, const string_t&) { return put(d); }
    bool string(string_t& s) { return put(std::move(s)); }
    bool binary(binary_t&) { return false; }  // never produced by a JSON text
    bool start_object(std::size_t) { return open(OrderedJson::object()); }
    bool key(string_t& k) {
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(OrderedJson::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        // Drop the library's "[json.exception.parse_error.101] " tag.
        std::string_view what = ex.what();
        if (auto tag_end = what.find("] "); what.starts_with('[') && tag_end != what.npos) {
            what.remove_prefix(tag_end + 2);
        }
        error_ = what;
        return false;
    }

    OrderedJson& root() { return root_; }
    const std::string& error() const { return error_; }

  private:
    // Adds `v` where the parser stands; the containers on the stack are only
    // ever appended to at their innermost level, so the pointers stay valid.
    OrderedJson* place(OrderedJson v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        OrderedJson& top = *stack_.back();
        if (auto* array = top.get_ptr<OrderedJson::array_t*>()) {
            array->push_back(std::move(v));
            return &array->back();
        }
        auto* object = top.get_ptr<OrderedJson::object_t*>();
        object->emplace_back(std::move(key_), std::move(v));
        return &object->back().second;
    }
    bool put(OrderedJson v) {
        place(std::move(v));
        return true;
    }
    bool open(OrderedJson container) {
        // Settings nest four levels deep at most; a cap keeps the copies a
        // growing object makes of its entries from recursing without bound.
        if (stack_.size() >= kMaxDepth) {
            error_ = "values nest deeper than " + std::to_string(kMaxDepth) + " levels";
            return false;
        }
        stack_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    OrderedJson root_;
    std::vector<OrderedJson*> stack_;
    string_t key_;
    std::string error_;
};

// ---- Writing ----

void write_cond(JsonWriter& w, const Cond& cond) {
    w.begin_object();
    json_field_rule_kind(w, "field", cond.field);
    json_field_match_op(w, "op", cond.op);
    w.field("text", cond.text);
    json_object_end(w);
}

void write_conds(JsonWriter& w, std::string_view key, const std::vector<Cond>& conds) {
    w.key(key).begin_array();
    for (const Cond& cond : conds) write_cond(w, cond);
    w.end_array();
}

std::optional<int64_t> widen(std::optional<uint16_t> minute) {
    if (!minute) return std::nullopt;
    return *minute;
}

void write_spec_entries(JsonWriter& w, const Spec& spec) {
    w.field("name", spec.name);
    json_field_opt_match_op(w, "op", spec.op);
    write_conds(w, "extra", spec.extra);
    w.field("any", spec.any);
    write_conds(w, "except", spec.except);
    json_field_days_of_rule(w, spec);
    w.field("fromMin", widen(spec.from_min));
    w.field("toMin", widen(spec.to_min));
    w.field("disabled", spec.disabled);
    w.field("order", spec.order);
    w.field("projectId", spec.project_id);
    w.field("note", spec.note);
    w.field("activityType", spec.activity_type);
}

template <class T>
nlohmann::json value_or_null(const std::optional<T>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json conds_value(const std::vector<Cond>& conds) {
    nlohmann::json list = nlohmann::json::array();
    for (const Cond& c : conds) {
        list.push_back({{"field", std::string(json_name(c.field))},
                        {"op", std::string(json_name(c.op))},
                        {"text", c.text}});
    }
    return list;
}

}  // namespace

// ---- Readers ----

std::expected<Rule, std::string> read_rule(const nlohmann::json& value) {
    if (!value.is_object()) return Fail("The rule must be a JSON object.");
    Rule rule;
    auto find = [&](std::string_view key) -> const nlohmann::json* {
        auto it = value.find(key);
        return it == value.end() ? nullptr : &*it;
    };
    const nlohmann::json* id = find("id");
    const nlohmann::json* kind = find("kind");
    const nlohmann::json* pattern = find("pattern");
    const nlohmann::json* client_id = find("clientId");
    const nlohmann::json* hits = find("hits");
    Checked read;
    if (id && read) read = assign(rule.id, read_int(*id, "id", kInt64Min, kInt64Max));
    if (kind && read) read = assign(rule.kind, read_name(*kind, "kind", kAllRuleKinds));
    if (pattern && read) read = assign(rule.pattern, read_text(*pattern, "pattern"));
    if (client_id && read) {
        read = assign(rule.client_id, read_int(*client_id, "clientId", kInt64Min, kInt64Max));
    }
    if (hits && read) read = assign(rule.hits, read_int(*hits, "hits", kInt64Min, kInt64Max));
    if (!read) return Fail(std::move(read.error()));
    if (!kind) return Fail("The rule has no \"kind\".");
    if (!pattern) return Fail("The rule has no \"pattern\".");
    if (!client_id) return Fail("The rule has no \"clientId\".");
    if (auto r = read_spec_entries(rule.spec, value); !r) return Fail(std::move(r.error()));
    return rule;
}

std::expected<Spec, std::string> read_spec_json(std::string_view text) {
    const std::string invalid = "The rule settings are not valid JSON: ";
    // The parser would skip a byte-order mark without a word.
    if (text.starts_with("\xEF\xBB\xBF"))
        return Fail(invalid + "they begin with a byte-order mark.");
    try {
        KeepEveryEntry tree;
        if (!OrderedJson::sax_parse(text.begin(), text.end(), &tree)) {
            return Fail(invalid + tree.error() + ".");
        }
        const OrderedJson& root = tree.root();
        Spec spec;
        if (root.is_object()) {
            if (auto r = read_spec_entries(spec, root); !r) return Fail(std::move(r.error()));
        } else if (root.is_array()) {
            if (root.size() > kSpecKeys.size()) {
                return Fail("The rule settings list holds more than 13 values.");
            }
            for (size_t i = 0; i < root.size(); ++i) {
                if (auto r = read_spec_field(spec, i, root[i]); !r)
                    return Fail(std::move(r.error()));
            }
        } else {
            return Fail("The rule settings must be a JSON object or list.");
        }
        return spec;
    } catch (const std::exception& e) {
        return Fail(invalid + e.what());
    }
}

std::expected<Range, std::string> read_range(const nlohmann::json& value) {
    const nlohmann::json* from = nullptr;
    const nlohmann::json* to = nullptr;
    if (value.is_object()) {
        auto f = value.find("from");
        auto t = value.find("to");
        if (f == value.end()) return Fail("The range has no \"from\".");
        if (t == value.end()) return Fail("The range has no \"to\".");
        from = &*f;
        to = &*t;
    } else if (value.is_array()) {
        if (value.size() != 2) {
            return Fail("A range given as a list must hold exactly two numbers: from and to.");
        }
        from = &value[0];
        to = &value[1];
    } else {
        return Fail(
            "A range must be an object with \"from\" and \"to\", or a list of two numbers.");
    }
    Range range;
    if (auto r = assign(range.from, read_int(*from, "from", kInt64Min, kInt64Max)); !r) {
        return Fail(std::move(r.error()));
    }
    if (auto r = assign(range.to, read_int(*to, "to", kInt64Min, kInt64Max)); !r) {
        return Fail(std::move(r.error()));
    }
    return range;
}

// ---- Writers ----

void json_field_match_op(JsonWriter& w, std::string_view key, MatchOp op) {
    w.field(key, match_op_json_name(op));
}

void json_field_rule_kind(JsonWriter& w, std::string_view key, RuleKind kind) {
    w.field(key, rule_kind_json_name(kind));
}

void json_field_opt_match_op(JsonWriter& w, std::string_view key, std::optional<MatchOp> op) {
    if (op) {
        json_field_match_op(w, key, *op);
    } else {
        w.key(key).null();
    }
}

void json_field_days_of_rule(JsonWriter& w, const Spec& spec) {
    w.key("days").begin_array();
    for (uint8_t day : spec.days) w.value(static_cast<int64_t>(day));
    w.end_array();
}

void json_object_end(JsonWriter& w) { w.end_object(); }

std::string spec_to_json(const Spec& spec) {
    JsonWriter w;
    w.begin_object();
    write_spec_entries(w, spec);
    json_object_end(w);
    return w.take();
}

void write_rule_json(JsonWriter& w, const Rule& rule) {
    w.begin_object();
    w.field("id", rule.id);
    json_field_rule_kind(w, "kind", rule.kind);
    w.field("pattern", rule.pattern);
    w.field("clientId", rule.client_id);
    w.field("hits", rule.hits);
    write_spec_entries(w, rule.spec);
    json_object_end(w);
}

nlohmann::json rule_to_value(const Rule& rule) {
    const Spec& s = rule.spec;
    nlohmann::json op = s.op ? nlohmann::json(std::string(json_name(*s.op))) : nlohmann::json();
    return nlohmann::json{
        {"id", rule.id},
        {"kind", std::string(json_name(rule.kind))},
        {"pattern", rule.pattern},
        {"clientId", rule.client_id},
        {"hits", rule.hits},
        {"name", s.name},
        {"op", std::move(op)},
        {"extra", conds_value(s.extra)},
        {"any", s.any},
        {"except", conds_value(s.except)},
        {"days", s.days},
        {"fromMin", value_or_null(s.from_min)},
        {"toMin", value_or_null(s.to_min)},
        {"disabled", s.disabled},
        {"order", s.order},
        {"projectId", value_or_null(s.project_id)},
        {"note", value_or_null(s.note)},
        {"activityType", value_or_null(s.activity_type)},
    };
}

}  // namespace tidemark

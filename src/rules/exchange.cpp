#include "rules/exchange.hpp"

#include <algorithm>

#include "base/json.hpp"
#include "base/text.hpp"
#include "rules/matching.hpp"
#include "rules/rule_edit.hpp"
#include "rules/rule_json.hpp"
#include "rules/rule_rows.hpp"

namespace tidemark {
namespace {

constexpr std::string_view kNotExported = "That does not look like exported rules.";

std::string rule_import_key(const Rule& rule) {
    return std::to_string(rule.client_id) + "|" + rule_label(rule);
}

// The deepest nesting of arrays and objects in a text, strings skipped.
size_t nesting_depth(std::string_view text) {
    size_t depth = 0;
    size_t deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

std::expected<std::string, std::string> export_rules(Store& store) {
    auto clients = store.list_clients();
    if (!clients) return std::unexpected(std::move(clients.error()));
    auto rules = load_rules(store);
    if (!rules) return std::unexpected(std::move(rules.error()));

    nlohmann::json items = nlohmann::json::array();
    for (const Rule& rule : *rules) {
        const Client* client = find_client_by_id(*clients, rule.client_id);
        if (!client) continue;
        nlohmann::json item = rule_to_value(rule);
        for (const char* key : {"id", "hits", "clientId", "projectId", "order", "disabled"})
            item.erase(key);
        item["clientName"] = client->name;
        items.push_back(std::move(item));
    }
    // The default json keeps its keys sorted in byte order, as the file wants.
    nlohmann::json file = nlohmann::json::object();
    file["tidemarkRules"] = 1;
    file["rules"] = std::move(items);
    return dump_json(file, 2);
}

std::expected<ImportResult, std::string> import_rules(Store& store, std::string_view text) {
    if (text.size() > kMaxImportBytes)
        return std::unexpected("That text is too long to import: keep it under 1 MiB.");
    const std::string_view trimmed = trim_white(text);
    if (nesting_depth(trimmed) > kMaxImportDepth)
        return std::unexpected("That text is nested too deeply to be exported rules.");
    auto parsed = parse_json(trimmed);
    if (!parsed || !parsed->is_object()) return std::unexpected(std::string(kNotExported));
    auto list = parsed->find("rules");
    if (list == parsed->end() || !list->is_array())
        return std::unexpected(std::string(kNotExported));
    if (list->size() > kMaxImportItems)
        return std::unexpected("That is a lot of rules (over 200). Import fewer at a time.");

    auto clients = store.list_clients();
    if (!clients) return std::unexpected(std::move(clients.error()));
    auto rules = load_rules(store);
    if (!rules) return std::unexpected(std::move(rules.error()));
    std::vector<std::string> keys;
    for (const Rule& r : *rules) keys.push_back(rule_import_key(r));

    ImportResult result;
    for (const nlohmann::json& item : *list) {
        std::string name;
        if (item.is_object()) {
            auto given = item.find("clientName");
            if (given != item.end() && given->is_string()) name = given->get<std::string>();
        }
        auto client = std::ranges::find_if(
            *clients, [&](const Client& c) { return ascii_iequal(c.name, name); });
        if (client == clients->end()) {
            result.skipped.push_back("No client called \"" + name + "\" here");
            continue;
        }
        nlohmann::json copy = item;
        if (copy.is_object()) {
            copy.erase("clientName");
            copy["clientId"] = client->id;
            copy["id"] = 0;
        }
        auto read = read_rule(copy);
        if (!read) {
            result.skipped.push_back("A rule for " + name + " could not be read");
            continue;
        }
        auto cleaned = validate_rule(store, *read);
        if (!cleaned) {
            result.skipped.push_back("A rule for " + name + ": " + cleaned.error());
            continue;
        }
        std::string key = rule_import_key(*cleaned);
        if (std::ranges::find(keys, key) != keys.end()) {
            result.skipped.push_back("Already have: " + rule_label(*cleaned));
            continue;
        }
        if (auto written = write_rule(store, *cleaned); !written)
            return std::unexpected(std::move(written.error()));
        keys.push_back(std::move(key));
        ++result.added;
    }
    return result;
}

}  // namespace tidemark

#include "platform/fake/fake_atspi_bus.hpp"

#include <algorithm>
#include <charconv>

namespace tidemark {

namespace {

std::optional<size_t> parse_index(std::string_view text) {
    size_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool matches(const FakeAccessible& element, const AtspiQuery& query) {
    for (const auto& [key, value] : query.attributes) {
        auto it = element.attributes.find(key);
        if (it == element.attributes.end() || it->second != value) return false;
    }
    return query.roles.empty() || (element.role && std::find(query.roles.begin(), query.roles.end(),
                                                             *element.role) != query.roles.end());
}

AtspiNode child_node(const AtspiNode& parent, size_t index) {
    std::string path = parent.path == "/" ? "/" : parent.path + "/";
    return AtspiNode{parent.bus_name, path + std::to_string(index)};
}

}  // namespace

bool FakeAtspiBus::connect() {
    ++calls.connect;
    return bus_exists;
}

void FakeAtspiBus::begin_lookup() { ++calls.lookups; }

bool FakeAtspiBus::settling() const { return just_announced; }

std::optional<std::vector<AtspiNode>> FakeAtspiBus::applications() {
    ++calls.questions;
    if (!lists_programs) return std::nullopt;
    std::vector<AtspiNode> apps;
    for (size_t i = 0; i < programs.size(); ++i) {
        apps.push_back(AtspiNode{":1." + std::to_string(i), "/"});
    }
    return apps;
}

std::optional<uint32_t> FakeAtspiBus::process_id(const std::string& bus_name) {
    ++calls.questions;
    // Asked of the bus itself, which knows a program stalled or not.
    std::optional<size_t> i = bus_name.starts_with(":1.")
                                  ? parse_index(std::string_view(bus_name).substr(3))
                                  : std::nullopt;
    if (!i || *i >= programs.size() || !programs[*i].answers) return std::nullopt;
    return programs[*i].pid;
}

std::optional<std::vector<AtspiNode>> FakeAtspiBus::children(const AtspiNode& node) {
    ++calls.questions;
    std::optional<Found> found = resolve(node);
    if (!found) return std::nullopt;
    size_t count = found->element ? found->element->children.size() : found->program->frames.size();
    std::vector<AtspiNode> kids;
    for (size_t i = 0; i < std::min(count, kMaxAtspiChildren); ++i) {
        kids.push_back(child_node(node, i));
    }
    return kids;
}

std::optional<std::string> FakeAtspiBus::name(const AtspiNode& node) {
    ++calls.questions;
    std::optional<Found> found = resolve(node);
    if (!found || !found->element) return std::nullopt;
    return found->element->name;
}

std::optional<std::optional<AtspiNode>> FakeAtspiBus::first_match(const AtspiNode& root,
                                                                  const AtspiQuery& query) {
    ++calls.questions;
    std::optional<Found> found = resolve(root);
    if (!found || !found->element) return std::nullopt;
    const auto& kids = found->element->children;
    switch (found->program->search) {
        case FakeAtspiProgram::Search::Right:
            break;
        case FakeAtspiProgram::Search::Nothing:
            return std::optional<AtspiNode>{};
        case FakeAtspiProgram::Search::Wrong:
            if (kids.empty()) return std::optional<AtspiNode>{};
            return std::optional<AtspiNode>{child_node(root, 0)};
    }
    for (size_t i = 0; i < kids.size(); ++i) {
        if (auto hit = search(child_node(root, i), kids[i], query)) return hit;
    }
    return std::optional<AtspiNode>{};
}

std::optional<uint32_t> FakeAtspiBus::role(const AtspiNode& node) {
    ++calls.questions;
    std::optional<Found> found = resolve(node);
    if (!found || !found->element) return std::nullopt;
    return found->element->role ? static_cast<uint32_t>(*found->element->role) : 0;
}

std::optional<std::map<std::string, std::string>> FakeAtspiBus::attributes(const AtspiNode& node) {
    ++calls.questions;
    std::optional<Found> found = resolve(node);
    if (!found || !found->element) return std::nullopt;
    return found->element->attributes;
}

std::optional<WindowRect> FakeAtspiBus::extents(const AtspiNode& node) {
    ++calls.questions;
    auto it = extents_of.find(node.bus_name + " " + node.path);
    if (it == extents_of.end() || !resolve(node)) return std::nullopt;
    return it->second;
}

std::optional<std::string> FakeAtspiBus::text(const AtspiNode& node) {
    ++calls.questions;
    std::optional<Found> found = resolve(node);
    if (!found || !found->element) return std::nullopt;
    return found->element->text;
}

std::optional<FakeAtspiBus::Found> FakeAtspiBus::resolve(const AtspiNode& node) {
    if (!node.bus_name.starts_with(":1.")) return std::nullopt;
    std::optional<size_t> program = parse_index(std::string_view(node.bus_name).substr(3));
    if (!program || *program >= programs.size() || !programs[*program].answers ||
        stalled.contains(node.bus_name + " " + node.path)) {
        return std::nullopt;
    }
    Found found{&programs[*program], nullptr};
    std::string_view path = node.path;
    if (!path.starts_with('/')) return std::nullopt;
    path.remove_prefix(1);
    std::vector<FakeAccessible>* level = &found.program->frames;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::optional<size_t> index = parse_index(path.substr(0, slash));
        if (!index || *index >= level->size()) return std::nullopt;
        found.element = &(*level)[*index];
        level = &found.element->children;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return found;
}

std::optional<AtspiNode> FakeAtspiBus::search(const AtspiNode& at, const FakeAccessible& element,
                                              const AtspiQuery& query) const {
    if (matches(element, query)) return at;
    for (size_t i = 0; i < element.children.size(); ++i) {
        if (auto hit = search(child_node(at, i), element.children[i], query)) return hit;
    }
    return std::nullopt;
}

std::vector<std::optional<AtspiElement>> FakeAtspiBus::elements(const std::vector<AtspiNode>& nodes,
                                                                bool with_name,
                                                                bool with_attributes) {
    std::vector<std::optional<AtspiElement>> read;
    for (const AtspiNode& node : nodes) {
        std::optional<uint32_t> r = role(node);
        std::optional<std::vector<AtspiNode>> kids = children(node);
        if (kids && kids->size() == kMaxAtspiChildren) {
            std::optional<Found> found = resolve(node);
            if (found && found->element && found->element->children.size() > kMaxAtspiChildren) {
                kids->clear();
            }
        }
        std::optional<std::string> n = with_name ? name(node) : std::nullopt;
        std::optional<std::map<std::string, std::string>> a =
            with_attributes ? attributes(node) : std::nullopt;
        if (!r || !kids || (with_name && !n) || (with_attributes && !a)) {
            read.emplace_back();
            continue;
        }
        read.push_back(AtspiElement{*r, std::move(*kids), std::move(n), std::move(a)});
    }
    return read;
}

}  // namespace tidemark

#include "platform/linux/atspi_automation.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/text.hpp"

namespace tidemark {

namespace {

// A walk asks a few questions per element; past this many elements it gives
// up, so a huge window costs a bounded number of questions.
constexpr int kMaxWalkedElements = 400;

// Web pages, embedded documents and the lists and tables of a file view
// hold no address bar or location field, and may hold thousands of
// elements: a walk does not enter them.
constexpr AtspiRole kNeverHoldsIt[] = {
    AtspiRole::InternalFrame, AtspiRole::List,          AtspiRole::Table,
    AtspiRole::Tree,          AtspiRole::TreeTable,     AtspiRole::DocumentFrame,
    AtspiRole::DocumentWeb,   AtspiRole::ListBox,
};

}  // namespace

AtspiAutomation::AtspiAutomation(std::unique_ptr<AtspiBus> bus, Desktop& desktop)
    : bus_(std::move(bus)), desktop_(desktop) {}

bool AtspiAutomation::create() { return bus_->connect(); }

std::optional<std::u16string> AtspiAutomation::first_value(
    WindowId window, std::span<const PropertyCondition> any_of) {
    miss_may_pass_ = false;
    std::optional<std::u16string> value = search(window, any_of);
    // Right after assistive technology was announced, programs are still
    // building their trees: whatever was missed may be there soon.
    if (!value && bus_->settling()) miss_may_pass_ = true;
    return value;
}

bool AtspiAutomation::last_miss_may_pass() const { return miss_may_pass_; }

std::optional<std::u16string> AtspiAutomation::search(WindowId window,
                                                      std::span<const PropertyCondition> any_of) {
    if (!bus_->connect()) return std::nullopt;
    bus_->begin_lookup();
    std::optional<AtspiNode> frame = window_frame(window);
    if (!frame) return std::nullopt;
    // Some browsers fill in a window's elements only once something has
    // asked for the window's own attributes; until then it has no children.
    if (!bus_->attributes(*frame)) return std::nullopt;
    for (const PropertyCondition& condition : any_of) {
        std::optional<std::optional<AtspiNode>> found = find(*frame, condition);
        if (!found) return std::nullopt;
        if (!*found) continue;
        std::optional<std::string> text = bus_->text(**found);
        if (!text) return std::nullopt;
        return utf8_to_utf16(*text);
    }
    // A window without a single element is one its program has not filled
    // in yet, not one without the element.
    std::optional<std::vector<AtspiNode>> elements = bus_->children(*frame);
    miss_may_pass_ = elements && elements->empty();
    return std::nullopt;
}

std::optional<AtspiNode> AtspiAutomation::window_frame(WindowId window) {
    std::optional<uint32_t> pid = desktop_.window_process(window);
    std::string title = utf16_to_utf8(desktop_.window_title(window));
    if (!pid || title.empty()) return std::nullopt;
    std::optional<std::vector<AtspiNode>> apps = bus_->applications();
    if (!apps) return std::nullopt;
    for (const AtspiNode& app : *apps) {
        auto known = pids_.find(app.bus_name);
        if (known == pids_.end()) {
            std::optional<uint32_t> app_pid = bus_->process_id(app.bus_name);
            if (!app_pid) continue;
            known = pids_.emplace(app.bus_name, *app_pid).first;
        }
        if (known->second != *pid) continue;
        std::optional<std::vector<AtspiNode>> frames = bus_->children(app);
        if (!frames) return std::nullopt;
        for (const AtspiNode& frame : *frames) {
            if (bus_->name(frame) == title) return frame;
        }
        // The program names its windows on the bus a little after it
        // titles them on the display.
        miss_may_pass_ = true;
    }
    return std::nullopt;
}

std::optional<std::optional<AtspiNode>> AtspiAutomation::find(const AtspiNode& frame,
                                                              const PropertyCondition& condition) {
    AtspiQuery query;
    switch (condition.property) {
        case AutomationProperty::ClassName:
            query.attributes["class"] = utf16_to_utf8(condition.value);
            break;
        case AutomationProperty::AutomationId:
            query.attributes["id"] = utf16_to_utf8(condition.value);
            break;
        case AutomationProperty::ControlType:
            if (condition.value != u"Edit") return std::optional<AtspiNode>{};
            query.roles = {AtspiRole::Entry, AtspiRole::Text};
            break;
        case AutomationProperty::Name:
            return walk(frame, condition, query);
    }
    // A search in one question proves nothing unless its answer is checked:
    // some programs answer it with nothing, or with an element that does
    // not match, whatever their tree holds.
    std::optional<std::optional<AtspiNode>> found = bus_->first_match(frame, query);
    if (found && *found) {
        std::optional<uint32_t> role = bus_->role(**found);
        if (!role) return std::nullopt;
        std::optional<bool> confirmed = matches(**found, condition, query, *role);
        if (!confirmed) return std::nullopt;
        if (*confirmed) return found;
    }
    return walk(frame, condition, query);
}

// Depth first, in tree order, as the first match would be.
std::optional<std::optional<AtspiNode>> AtspiAutomation::walk(const AtspiNode& frame,
                                                              const PropertyCondition& condition,
                                                              const AtspiQuery& query) {
    std::vector<AtspiNode> pending{frame};
    int visited = 0;
    while (!pending.empty() && visited < kMaxWalkedElements) {
        AtspiNode node = std::move(pending.back());
        pending.pop_back();
        // The frame itself is not below itself.
        if (visited++ > 0) {
            std::optional<uint32_t> role = bus_->role(node);
            if (!role) return std::nullopt;
            std::optional<bool> hit = matches(node, condition, query, *role);
            if (!hit) return std::nullopt;
            if (*hit) return std::optional<AtspiNode>{std::move(node)};
            if (std::find(std::begin(kNeverHoldsIt), std::end(kNeverHoldsIt),
                          static_cast<AtspiRole>(*role)) != std::end(kNeverHoldsIt)) {
                continue;
            }
        }
        std::optional<std::vector<AtspiNode>> kids = bus_->children(node);
        if (!kids) return std::nullopt;
        for (auto it = kids->rbegin(); it != kids->rend(); ++it) pending.push_back(std::move(*it));
    }
    return std::optional<AtspiNode>{};
}

std::optional<bool> AtspiAutomation::matches(const AtspiNode& node,
                                             const PropertyCondition& condition,
                                             const AtspiQuery& query, uint32_t role) {
    if (condition.property == AutomationProperty::Name) {
        std::optional<std::string> name = bus_->name(node);
        if (!name) return std::nullopt;
        return *name == utf16_to_utf8(condition.value);
    }
    if (!query.roles.empty() &&
        std::find(query.roles.begin(), query.roles.end(), static_cast<AtspiRole>(role)) ==
            query.roles.end()) {
        return false;
    }
    if (query.attributes.empty()) return true;
    std::optional<std::map<std::string, std::string>> attributes = bus_->attributes(node);
    if (!attributes) return std::nullopt;
    for (const auto& [key, value] : query.attributes) {
        auto it = attributes->find(key);
        if (it == attributes->end() || it->second != value) return false;
    }
    return true;
}

std::unique_ptr<UiAutomation> make_ui_automation(Desktop& desktop) {
    return std::make_unique<AtspiAutomation>(make_dbus_atspi_bus(), desktop);
}

}  // namespace tidemark

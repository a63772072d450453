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
    AtspiRole::InternalFrame, AtspiRole::List,          AtspiRole::Table,       AtspiRole::Tree,
    AtspiRole::TreeTable,     AtspiRole::DocumentFrame, AtspiRole::DocumentWeb, AtspiRole::ListBox,
};

}  // namespace

AtspiAutomation::AtspiAutomation(std::unique_ptr<AtspiBus> bus, Desktop& desktop)
    : bus_(std::move(bus)), desktop_(desktop) {
    // Browsers look whether assistive technology is announced only when
    // they start: announcing it at the first lookup would be too late for
    // every browser already running by then.
    bus_->connect();
}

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
    std::optional<std::vector<NamedNode>> frames = window_frames(window);
    if (!frames || frames->empty()) return std::nullopt;
    const AtspiNode* frame = &frames->front().node;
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

std::optional<std::vector<std::u16string>> AtspiAutomation::window_names(WindowId window) {
    miss_may_pass_ = false;
    if (!bus_->connect()) return std::nullopt;
    bus_->begin_lookup();
    // Always asked afresh: what decides whether a window is private is
    // never an earlier sample's answer.
    found_.reset();
    std::optional<std::vector<NamedNode>> frames = window_frames(window);
    if (!frames) return std::nullopt;
    std::vector<std::u16string> names;
    for (const NamedNode& frame : *frames) names.push_back(utf8_to_utf16(frame.name));
    if (names.empty() && bus_->settling()) miss_may_pass_ = true;
    // The address of the same window is usually asked for next.
    if (!frames->empty()) {
        found_ =
            FoundFrames{window, utf16_to_utf8(desktop_.window_title(window)), std::move(*frames)};
    }
    return names;
}

std::optional<std::vector<AtspiAutomation::NamedNode>> AtspiAutomation::window_frames(
    WindowId window) {
    std::vector<NamedNode> exact, longer;
    std::optional<FoundFrames> found = std::exchange(found_, std::nullopt);
    std::optional<uint32_t> pid = desktop_.window_process(window);
    std::string title = utf16_to_utf8(desktop_.window_title(window));
    if (!pid) return std::nullopt;
    if (title.empty()) return exact;
    if (found && found->window == window && found->title == title) return std::move(found->frames);
    std::optional<std::vector<AtspiNode>> apps = bus_->applications();
    if (!apps) return std::nullopt;
    // A program whose process cannot be read may be the window's: without
    // one that is, the answer is not complete.
    bool unknown_program = false, program_found = false;
    for (const AtspiNode& app : *apps) {
        auto known = pids_.find(app.bus_name);
        if (known == pids_.end()) {
            std::optional<uint32_t> app_pid = bus_->process_id(app.bus_name);
            if (!app_pid) {
                unknown_program = true;
                continue;
            }
            known = pids_.emplace(app.bus_name, *app_pid).first;
        }
        if (known->second != *pid) continue;
        program_found = true;
        std::optional<std::vector<AtspiNode>> frames = bus_->children(app);
        if (!frames) return std::nullopt;
        for (const AtspiNode& frame : *frames) {
            // A frame without a readable name may be the window's.
            std::optional<std::string> name = bus_->name(frame);
            if (!name) return std::nullopt;
            if (*name == title) {
                exact.push_back({frame, std::move(*name)});
            } else if (name->starts_with(title) && (*name)[title.size()] == ' ') {
                longer.push_back({frame, std::move(*name)});
            }
        }
        // The program names its windows on the bus a little after it
        // titles them on the display.
        if (exact.empty() && longer.empty()) miss_may_pass_ = true;
    }
    if (unknown_program && !program_found) return std::nullopt;
    exact.insert(exact.end(), std::make_move_iterator(longer.begin()),
                 std::make_move_iterator(longer.end()));
    // A program names a new window on the bus a moment after it shows it:
    // while it shows more windows of the title than it names, the one asked
    // about may be one not named yet, and the frames found others'.
    if (!exact.empty() && exact.size() < windows_shown(*pid, title)) {
        miss_may_pass_ = true;
        return std::vector<NamedNode>{};
    }
    if (exact.size() > 1) keep_those_in_place(window, exact);
    return exact;
}

size_t AtspiAutomation::windows_shown(uint32_t pid, const std::string& title) {
    size_t shown = 0;
    for (WindowId other : desktop_.visible_windows()) {
        if (utf16_to_utf8(desktop_.window_title(other)) == title &&
            desktop_.window_process(other) == pid) {
            ++shown;
        }
    }
    return shown;
}

void AtspiAutomation::keep_those_in_place(WindowId window, std::vector<NamedNode>& frames) {
    std::optional<WindowRect> rect = desktop_.window_rect(window);
    if (!rect) return;
    // A frame whose place cannot be read may stand where the window does.
    std::vector<NamedNode> in_place;
    for (NamedNode& frame : frames) {
        std::optional<WindowRect> at = bus_->extents(frame.node);
        if (!at || at == rect) in_place.push_back(frame);
    }
    if (!in_place.empty()) frames = std::move(in_place);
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
        std::vector<std::optional<AtspiElement>> read =
            bus_->elements({**found}, false, !query.attributes.empty());
        if (!read.front()) return std::nullopt;
        if (matches(*read.front(), condition, query)) return found;
    }
    return walk(frame, condition, query);
}

// Depth first, in tree order, as the first match would be. The children of
// an element are read together, one group of questions in flight at a time.
std::optional<std::optional<AtspiNode>> AtspiAutomation::walk(const AtspiNode& frame,
                                                              const PropertyCondition& condition,
                                                              const AtspiQuery& query) {
    const bool with_name = condition.property == AutomationProperty::Name;
    const bool with_attributes = !with_name && !query.attributes.empty();
    struct Siblings {
        std::vector<AtspiNode> nodes;
        std::vector<std::optional<AtspiElement>> read;
        size_t next = 0;
    };
    std::vector<Siblings> pending;
    int budget = kMaxWalkedElements;
    // Past the budget, the rest of a group is not read: the walk ends there.
    auto enter = [&](std::vector<AtspiNode> nodes) {
        if (nodes.empty()) return;
        if (static_cast<int>(nodes.size()) > budget) nodes.resize(static_cast<size_t>(budget));
        budget -= static_cast<int>(nodes.size());
        std::vector<std::optional<AtspiElement>> read =
            bus_->elements(nodes, with_name, with_attributes);
        pending.push_back(Siblings{std::move(nodes), std::move(read), 0});
    };
    std::optional<std::vector<AtspiNode>> top = bus_->children(frame);
    if (!top) return std::nullopt;
    enter(std::move(*top));
    while (!pending.empty()) {
        Siblings& group = pending.back();
        if (group.next == group.nodes.size()) {
            pending.pop_back();
            continue;
        }
        size_t i = group.next++;
        std::optional<AtspiElement>& element = group.read[i];
        if (!element) return std::nullopt;
        if (matches(*element, condition, query)) return std::optional<AtspiNode>{group.nodes[i]};
        if (std::find(std::begin(kNeverHoldsIt), std::end(kNeverHoldsIt),
                      static_cast<AtspiRole>(element->role)) != std::end(kNeverHoldsIt)) {
            continue;
        }
        enter(std::move(element->children));
    }
    return std::optional<AtspiNode>{};
}

bool AtspiAutomation::matches(const AtspiElement& element, const PropertyCondition& condition,
                              const AtspiQuery& query) {
    if (condition.property == AutomationProperty::Name) {
        return element.name == utf16_to_utf8(condition.value);
    }
    if (!query.roles.empty() &&
        std::find(query.roles.begin(), query.roles.end(), static_cast<AtspiRole>(element.role)) ==
            query.roles.end()) {
        return false;
    }
    for (const auto& [key, value] : query.attributes) {
        if (!element.attributes) return false;
        auto it = element.attributes->find(key);
        if (it == element.attributes->end() || it->second != value) return false;
    }
    return true;
}

std::unique_ptr<UiAutomation> make_ui_automation(Desktop& desktop) {
    return std::make_unique<AtspiAutomation>(make_dbus_atspi_bus(), desktop);
}

}  // namespace tidemark

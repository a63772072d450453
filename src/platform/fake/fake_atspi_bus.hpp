// A scripted accessibility bus for tests of the lookups above it: programs
// with a process id and a tree of elements, set through public fields.
// Program i has the bus name ":1.<i>"; an element's path is "/" followed by
// its child indexes from the program's root ("/0/2").
// Not thread-safe; a test drives one from one thread.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/atspi_bus.hpp"

namespace tidemark {

struct FakeAccessible {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::optional<AtspiRole> role;
    std::optional<std::string> text;  // nothing: the element shows no text
    std::vector<FakeAccessible> children;
};

struct FakeAtspiProgram {
    uint32_t pid = 0;
    bool answers = true;  // false: every question to it runs out of time
    // How a search in one question is answered: rightly, with nothing, or
    // with the first element below whatever it asked for.
    enum class Search { Right, Nothing, Wrong } search = Search::Right;
    std::vector<FakeAccessible> frames;
};

class FakeAtspiBus final : public AtspiBus {
  public:
    bool bus_exists = true;
    bool just_announced = false;  // what settling() says
    std::vector<FakeAtspiProgram> programs;
    // Places on the screen by "<bus name> <path>"; an element missing here
    // has none readable.
    std::map<std::string, WindowRect> extents_of;
    // Elements, by "<bus name> <path>", whose every question runs out of
    // time; "<bus name> /" is the program's root, whose children are its
    // frames.
    std::set<std::string> stalled;
    bool lists_programs = true;  // false: the list of programs runs out of time

    struct Calls {
        int connect = 0, lookups = 0, questions = 0;
    } calls;

    bool connect() override;
    void begin_lookup() override;
    bool settling() const override;
    std::optional<std::vector<AtspiNode>> applications() override;
    std::optional<uint32_t> process_id(const std::string& bus_name) override;
    std::optional<std::vector<AtspiNode>> children(const AtspiNode& node) override;
    std::optional<std::string> name(const AtspiNode& node) override;
    std::optional<std::map<std::string, std::string>> attributes(const AtspiNode& node) override;
    std::optional<std::optional<AtspiNode>> first_match(const AtspiNode& root,
                                                        const AtspiQuery& query) override;
    std::optional<WindowRect> extents(const AtspiNode& node) override;
    std::optional<std::string> text(const AtspiNode& node) override;
    std::vector<std::optional<AtspiElement>> elements(const std::vector<AtspiNode>& nodes,
                                                      bool with_name,
                                                      bool with_attributes) override;

  private:
    std::optional<uint32_t> role(const AtspiNode& node);
    struct Found {
        FakeAtspiProgram* program = nullptr;
        FakeAccessible* element = nullptr;  // null: the program's root
    };
    // The element a node names, when its program answers.
    std::optional<Found> resolve(const AtspiNode& node);
    std::optional<AtspiNode> search(const AtspiNode& at, const FakeAccessible& element,
                                    const AtspiQuery& query) const;
};

}  // namespace tidemark

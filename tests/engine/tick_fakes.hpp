// A tray and a notifier that remember what the tick loop handed them.
// Single-threaded: the tests call a TickLoop's ticks on their own thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/tray_menu.hpp"

namespace tidemark::testing {

struct FakeTray : TraySink {
    std::vector<TrayUpdate> updates;
    void apply(const TrayUpdate& u) override { updates.push_back(u); }
};

struct FakeNotifier : Notifier {
    std::vector<std::pair<std::string, std::string>> shown;
    void notify(const std::string& title, const std::string& body) override {
        shown.emplace_back(title, body);
    }
};

}  // namespace tidemark::testing

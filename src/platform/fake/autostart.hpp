// A start-at-login service for tests: counts the times it was switched on
// and fails on request.
//
// Safe from any thread.
#pragma once

#include <atomic>
#include <string>

#include "platform/autostart.hpp"

namespace tidemark {

class FakeAutostart : public Autostart {
  public:
    std::expected<void, std::string> enable() override {
        ++enabled;
        if (fail) return std::unexpected("The login items could not be changed.");
        return {};
    }

    std::atomic<int> enabled{0};
    std::atomic<bool> fail{false};
};

}  // namespace tidemark

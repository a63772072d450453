// A scripted time zone for tests. Immutable after construction, so safe from
// any thread.
#pragma once

#include <utility>
#include <vector>

#include "platform/time_zone.hpp"

namespace tidemark {

// A scripted time zone for tests: `base` until the first change, then each
// change's offset from its instant on (changes in ascending order of instant).
class FakeTimeZone final : public TimeZone {
  public:
    explicit FakeTimeZone(int64_t base, std::vector<std::pair<int64_t, int64_t>> changes = {})
        : base_(base), changes_(std::move(changes)) {}
    int64_t utc_offset(int64_t t) const override;

  private:
    int64_t base_;
    std::vector<std::pair<int64_t, int64_t>> changes_;
};

}  // namespace tidemark

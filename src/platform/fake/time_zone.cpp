#include "platform/fake/time_zone.hpp"

namespace tidemark {

int64_t FakeTimeZone::utc_offset(int64_t t) const {
    int64_t offset = base_;
    for (const auto& [at, value] : changes_) {
        if (t < at) break;
        offset = value;
    }
    return offset;
}

}  // namespace tidemark

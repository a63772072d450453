#include "platform/time_zone.hpp"

#include <ctime>

namespace tidemark {

namespace {

class SystemTimeZone final : public TimeZone {
  public:
    int64_t utc_offset(int64_t t) const override {
        const auto when = static_cast<time_t>(t);
        std::tm local{};
        if (::localtime_r(&when, &local) == nullptr) return 0;
        return local.tm_gmtoff;
    }
};

}  // namespace

const TimeZone& system_time_zone() {
    static const SystemTimeZone zone;
    return zone;
}

}  // namespace tidemark

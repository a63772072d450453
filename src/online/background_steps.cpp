#include "online/background_steps.hpp"

#include "online/day_sync.hpp"
#include "online/live_flow.hpp"

namespace tidemark {

OnlineSteps online_steps(std::shared_ptr<Engine> engine, std::shared_ptr<ApiTransport> api) {
    OnlineSteps steps;
    steps.resend_waiting_days = [engine, api](int64_t now, int64_t offset) {
        (void)resend_waiting_days(*engine, *api, now, offset);
    };
    steps.publish_live = [engine, api](int64_t now, int64_t offset) {
        (void)publish_live(*engine, *api, now, offset);
    };
    return steps;
}

}  // namespace tidemark

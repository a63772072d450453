#include "engine/background_loops.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/tick_loop.hpp"

using namespace tidemark;
using namespace std::chrono_literals;

namespace {

// Counts what the loops ask; answers from any thread.
struct CountingEngine : TickEngine {
    std::atomic<int> samples_seen{0};
    std::expected<void, std::string> observe(const ForegroundSample&,
                                             std::optional<int64_t>) override {
        ++samples_seen;
        return {};
    }
    std::expected<void, std::string> close_open_session(int64_t) override {
        ++samples_seen;
        return {};
    }
    std::expected<std::vector<HintClient>, std::string> hint_clients() override { return {}; }
    std::expected<ShownDayStatus, std::string> status(int64_t, int64_t) override {
        return std::unexpected("not today");
    }
    std::string live_status_line() override { return {}; }
    std::expected<bool, std::string> reminder_due(int64_t, int64_t) override { return false; }
    std::expected<std::optional<PendingReturn>, std::string> check_welcome_back(int64_t,
                                                                                int64_t) override {
        return std::nullopt;
    }
};

struct NoTray : TraySink {
    void apply(const TrayUpdate&) override {}
};
struct NoNotifier : Notifier {
    void notify(const std::string&, const std::string&) override {}
};

template <typename F>
bool eventually(F done) {
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(1ms);
    return done();
}

}  // namespace

TEST(BackgroundLoops, TickAndLiveStepsStartAtOnceAndEndInTheirSleep) {
    auto engine = std::make_shared<CountingEngine>();
    auto resends = std::make_shared<std::atomic<int>>(0);
    auto published = std::make_shared<std::atomic<int>>(0);
    NoTray tray;
    NoNotifier notifier;
    OnlineSteps online{
        .resend_waiting_days = [resends](int64_t, int64_t) { ++*resends; },
        .publish_live = [published](int64_t, int64_t) { ++*published; },
    };
    {
        BackgroundLoops loops(engine, {}, tray, notifier, online);
        EXPECT_TRUE(eventually([&] { return engine->samples_seen > 0; }));
        EXPECT_TRUE(eventually([&] { return *resends == 1 && *published == 1; }));
    }
    // Both loops ended in their first sleep: one tick, one live step.
    EXPECT_EQ(*published, 1);
    EXPECT_EQ(engine->samples_seen, 1);
}

#include "engine/tick_loop.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/time.hpp"
#include "engine/tick_fakes.hpp"
#include "platform/fake/time_zone.hpp"

using namespace tidemark;
using namespace tidemark::testing;
using namespace std::chrono_literals;

namespace {

// 2026-03-02 09:00:00 UTC, a Monday.
constexpr int64_t kStart = 1772442000;

struct Observed {
    int64_t time;
    std::string program;
    std::optional<int64_t> hint;
};

// The engine as the tick sees it, scripted per call.
struct FakeEngine : TickEngine {
    std::vector<Observed> observed;
    std::vector<int64_t> closed;
    std::vector<int64_t> status_days;
    std::expected<ShownDayStatus, std::string> next_status = ShownDayStatus{.consented = true,
                                                                            .paused_until = {},
                                                                            .running = true,
                                                                            .noted_secs_today = 0,
                                                                            .needs_sign_in = false,
                                                                            .problem = {}};
    std::expected<std::vector<HintClient>, std::string> clients = std::vector<HintClient>{};
    std::expected<bool, std::string> reminder = false;
    std::expected<std::optional<PendingReturn>, std::string> away = std::nullopt;

    std::expected<void, std::string> observe(const ForegroundSample& s,
                                             std::optional<int64_t> hint) override {
        observed.push_back({s.time, s.program, hint});
        return {};
    }
    std::expected<void, std::string> close_open_session(int64_t now) override {
        closed.push_back(now);
        return {};
    }
    std::expected<std::vector<HintClient>, std::string> hint_clients() override { return clients; }
    std::expected<ShownDayStatus, std::string> status(int64_t, int64_t day_start) override {
        status_days.push_back(day_start);
        return next_status;
    }
    std::string live_status_line() override { return "live line"; }
    std::expected<bool, std::string> reminder_due(int64_t, int64_t) override {
        auto answer = reminder;
        if (answer && *answer) reminder = false;  // due once, as the engine records the day
        return answer;
    }
    std::expected<std::optional<PendingReturn>, std::string> check_welcome_back(int64_t,
                                                                                int64_t) override {
        auto answer = away;
        away = std::nullopt;
        return answer;
    }
};

// What the resend passes were called with: (now, offset).
struct ResendLog {
    std::mutex mutex;
    std::vector<std::pair<int64_t, int64_t>> calls;
    std::function<void()> body = [] {};

    void add(int64_t now, int64_t offset) {
        std::lock_guard lock(mutex);
        calls.emplace_back(now, offset);
    }
    std::vector<std::pair<int64_t, int64_t>> seen() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// A tick rig: the clock moves 5 s per tick; the desktop shows "Editor".
struct Rig {
    FakeEngine engine;
    FakeTray tray;
    FakeNotifier notifier;
    FakeTimeZone zone{3600};
    IconQueue icons;
    int64_t clock = kStart;
    std::map<std::string, std::string> env;
    std::optional<std::string> foreground = "Editor";
    int scans = 0;
    int missing_icon_scans = 0;
    std::vector<std::vector<IconRequest>> processed;
    std::vector<std::string> hint_folders;
    // Shared with the resend worker, which may outlive a test's rig.
    std::shared_ptr<ResendLog> resends = std::make_shared<ResendLog>();

    TickParts parts() {
        return TickParts{
            .engine = engine,
            .tray = tray,
            .notifier = notifier,
            .zone = zone,
            .icons = icons,
            .now = [this] { return clock; },
            .sample = [this](int64_t now) -> std::optional<ForegroundSample> {
                if (!foreground) return std::nullopt;
                icons.queue_icon(*foreground, "/usr/bin/" + *foreground);
                return ForegroundSample{*foreground, "notes.txt", std::nullopt, now, 0};
            },
            .getenv = [this](const char* name) -> const char* {
                auto it = env.find(name);
                return it == env.end() ? nullptr : it->second.c_str();
            },
            .find_hint = [this](const std::filesystem::path& folder, std::string_view,
                                std::string_view, std::span<const HintClient> clients,
                                int64_t) -> std::optional<int64_t> {
                hint_folders.push_back(folder.string());
                if (clients.empty()) return std::nullopt;
                return clients.front().id;
            },
            .scan_windows = [this] { ++scans; },
            .queue_missing_icons = [this] { ++missing_icon_scans; },
            .process_icon_requests =
                [this](std::vector<IconRequest> r) { processed.push_back(std::move(r)); },
            .resend_waiting_days =
                [log = resends](int64_t now, int64_t offset) {
                    log->add(now, offset);
                    log->body();
                },
        };
    }
};

bool wait_until_idle(const TickLoop& loop) {
    for (int i = 0; i < 2000 && loop.resend_running(); ++i) std::this_thread::sleep_for(1ms);
    return !loop.resend_running();
}

}  // namespace

TEST(TickLoop, ScriptedRunSamplesEveryTickAndRunsTheMinuteStepsEveryTwelfth) {
    Rig rig;
    TickLoop loop(rig.parts());
    for (int i = 0; i < 25; ++i) {
        loop.tick();
        ASSERT_TRUE(wait_until_idle(loop));
        rig.clock += 5;
    }
    EXPECT_EQ(loop.ticks_done(), 25u);

    // Ticks 0, 12 and 24, with the offset in force.
    EXPECT_EQ(rig.resends->seen(), (std::vector<std::pair<int64_t, int64_t>>{
                                       {kStart, 3600}, {kStart + 60, 3600}, {kStart + 120, 3600}}));
    EXPECT_EQ(rig.scans, 3);
    EXPECT_EQ(rig.missing_icon_scans, 3);

    ASSERT_EQ(rig.engine.observed.size(), 25u);
    for (size_t i = 0; i < 25; ++i) EXPECT_EQ(rig.engine.observed[i].time, kStart + 5 * int64_t(i));
    // The program is queued once per run, so its request is handed on once.
    ASSERT_EQ(rig.processed.size(), 1u);
    EXPECT_EQ(rig.processed[0][0].program, "Editor");

    // The tray follows every tick; status is asked for the local day.
    ASSERT_EQ(rig.tray.updates.size(), 25u);
    EXPECT_EQ(rig.engine.status_days.front(), local_day_start(kStart, 3600));
    EXPECT_EQ(rig.tray.updates.back().live_text, "live line");
    EXPECT_TRUE(rig.notifier.shown.empty());
}

TEST(TickLoop, NoForegroundWindowEndsTheOpenStretchInsteadOfObserving) {
    Rig rig;
    rig.foreground.reset();
    TickLoop loop(rig.parts());
    loop.tick();
    EXPECT_TRUE(rig.engine.observed.empty());
    EXPECT_EQ(rig.engine.closed, (std::vector<int64_t>{kStart}));
    EXPECT_EQ(rig.tray.updates.size(), 1u);
}

TEST(TickLoop, HintFolderIsFoundAfreshAndAFailedClientReadMeansNoHint) {
    Rig rig;
    rig.engine.clients = std::vector<HintClient>{{7, "Acme", std::nullopt}};
    TickLoop loop(rig.parts());

    loop.tick();  // no folder variable at all: no lookup, still observed
    rig.env["TIDEMARK_HINTS_DIR"] = "/tmp/hints";
    rig.env["LOCALAPPDATA"] = "/tmp/local";
    loop.tick();
    rig.engine.clients = std::unexpected("database is locked");
    loop.tick();

    ASSERT_EQ(rig.engine.observed.size(), 3u);
    EXPECT_EQ(rig.engine.observed[0].hint, std::nullopt);
    EXPECT_EQ(rig.engine.observed[1].hint, 7);
    EXPECT_EQ(rig.engine.observed[2].hint, std::nullopt);
    EXPECT_EQ(rig.hint_folders, (std::vector<std::string>{"/tmp/hints"}));
}

TEST(TickLoop, FailedStatusKeepsTheTrayButStillRemindsAndWelcomesBack) {
    Rig rig;
    rig.engine.next_status = std::unexpected("database is locked");
    rig.engine.reminder = true;
    rig.engine.away = PendingReturn{kStart - 5399, kStart, std::nullopt};
    TickLoop loop(rig.parts());
    loop.tick();
    loop.tick();

    EXPECT_TRUE(rig.tray.updates.empty());
    EXPECT_EQ(rig.notifier.shown,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Marrowfen Tidemark", "Time to look over your day. It only takes a minute."},
                  {"Welcome back",
                   "You were away 89 minutes. Open Tidemark if you want to say what it was."}}));
}

TEST(TickLoop, WelcomeBackCountsWholeMinutesRoundedDown) {
    struct Case {
        int64_t secs;
        const char* minutes;
    };
    for (auto c : {Case{5399, "89"}, Case{5400, "90"}, Case{59, "0"}, Case{900, "15"}}) {
        EXPECT_EQ(welcome_back_body(c.secs),
                  std::string("You were away ") + c.minutes +
                      " minutes. Open Tidemark if you want to say what it was.");
    }
}

TEST(TickLoop, EveryFailingStepIsSkippedAndTheLoopGoesOn) {
    Rig rig;
    rig.engine.next_status = std::unexpected("no");
    rig.engine.reminder = std::unexpected("no");
    rig.engine.away = std::unexpected("no");
    TickParts parts = rig.parts();
    parts.sample = [](int64_t) -> std::optional<ForegroundSample> {
        throw std::runtime_error("desktop gone");
    };
    parts.scan_windows = [] { throw std::runtime_error("no windows"); };
    int missing = 0;
    parts.queue_missing_icons = [&] { ++missing; };
    parts.resend_waiting_days = [](int64_t, int64_t) { throw std::runtime_error("offline"); };
    TickLoop loop(parts);

    int sleeps = 0;
    loop.run([&](std::chrono::seconds period) {
        EXPECT_EQ(period, 5s);
        EXPECT_TRUE(wait_until_idle(loop));
        return ++sleeps < 13;
    });
    EXPECT_EQ(loop.ticks_done(), 13u);
    EXPECT_EQ(missing, 2);  // the scan after a failed window scan still ran, twice
    EXPECT_TRUE(rig.notifier.shown.empty());
    EXPECT_TRUE(rig.tray.updates.empty());
}

TEST(TickLoop, AHangingResendPassDelaysNoSampleAndIsNeverDoubled) {
    Rig rig;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    rig.resends->body = [released] { released.wait_for(10s); };
    TickLoop loop(rig.parts());

    // Tick 0 starts the pass; ticks 1 to 13 go on while it hangs, and tick 12
    // offers no second pass while the first is still running.
    for (int i = 0; i < 14; ++i) {
        loop.tick();
        rig.clock += 5;
    }
    EXPECT_TRUE(loop.resend_running());
    EXPECT_EQ(rig.engine.observed.size(), 14u);
    for (int i = 0; i < 2000 && rig.resends->seen().empty(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(rig.resends->seen().size(), 1u);

    release.set_value();
    ASSERT_TRUE(wait_until_idle(loop));
    for (int i = 14; i < 25; ++i) {
        loop.tick();
        rig.clock += 5;
    }
    ASSERT_TRUE(wait_until_idle(loop));
    const auto seen = rig.resends->seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].first, kStart + 24 * 5);
}

TEST(LiveLoop, PublishesEachPeriodWithItsOffsetAndSurvivesAFailingStep) {
    int64_t clock = kStart;
    const FakeTimeZone zone(3600, {{kStart + 10, 7200}});
    std::vector<std::pair<int64_t, int64_t>> published;
    run_live_loop([&] { return clock; }, zone,
                  [&](std::chrono::seconds period) {
                      clock += period.count();
                      return published.size() < 3;
                  },
                  [&](int64_t now, int64_t offset) {
                      published.emplace_back(now, offset);
                      if (published.size() == 1) throw std::runtime_error("server gone");
                  });
    EXPECT_EQ(published, (std::vector<std::pair<int64_t, int64_t>>{
                             {kStart, 3600}, {kStart + 5, 3600}, {kStart + 10, 7200}}));
}

#include "engine/engine_ticks.hpp"

#include <gtest/gtest.h>

#include "engine/engine_fixture.hpp"
#include "engine/repair_worker.hpp"
#include "engine/tick_fakes.hpp"
#include "platform/fake/time_zone.hpp"

using namespace tidemark;
using namespace tidemark::testing;

namespace {

// Ticks over a real Engine: the desktop shows `foreground` (or nothing) and
// the clock reads `clock`; everything else is quiet.
class EngineTicksTest : public EngineTest {
  protected:
    TickLoop& loop() {
        if (!loop_) {
            engine().set_sign_in_required(true);  // as at start-up
            ticks_ =
                std::make_shared<EngineTicks>(std::shared_ptr<Engine>(&engine(), [](Engine*) {}));
            loop_.emplace(TickParts{
                .engine = *ticks_,
                .tray = tray,
                .notifier = notifier,
                .zone = zone_,
                .icons = icons_,
                .now = [this] { return clock; },
                .sample = [this](int64_t now) -> std::optional<ForegroundSample> {
                    if (!foreground) return std::nullopt;
                    return ForegroundSample{*foreground, "notes", std::nullopt, now, 0};
                },
                .getenv = [](const char*) -> const char* { return nullptr; },
                .find_hint = [](auto&&...) -> std::optional<int64_t> { return std::nullopt; },
            });
        }
        return *loop_;
    }
    // Ticks every 5 s up to and including `until`.
    void tick_until(int64_t until) {
        for (; clock <= until; clock += 5) loop().tick();
    }

    struct Shown {
        TrayIconState picture;
        bool resume_enabled;
        bool pause_enabled;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const {
        const TrayUpdate& u = tray.updates.back();
        for (auto state : {TrayIconState::Running, TrayIconState::Paused, TrayIconState::Off}) {
            if (u.picture == draw_tray_icon(state)) {
                return {state, u.resume_enabled, u.pause_enabled};
            }
        }
        ADD_FAILURE() << "an unknown tray picture";
        return {};
    }

    int64_t clock = kT0;
    std::optional<std::string> foreground = "Editor";
    FakeTray tray;
    FakeNotifier notifier;

  private:
    FakeTimeZone zone_{0};
    IconQueue icons_;
    std::shared_ptr<EngineTicks> ticks_;
    std::optional<TickLoop> loop_;
};

}  // namespace

TEST_F(EngineTicksTest, TrayFollowsConsentSignInAndPause) {
    using enum TrayIconState;
    tick_until(kT0);
    EXPECT_EQ(shown(), (Shown{Off, false, false}));
    EXPECT_EQ(tray.updates.back().tooltip.rfind("Marrowfen Tidemark: ", 0), 0u);
    EXPECT_EQ(tray.updates.back().live_text, "Nothing is shared live");

    consent();
    tick_until(kT0 + 5);
    EXPECT_EQ(shown(), (Shown{Off, false, true}));  // signed out: still Off

    sign_in();
    tick_until(kT0 + 10);
    EXPECT_EQ(shown(), (Shown{Running, false, true}));
    EXPECT_EQ(tray.updates.back().live_text, "Your business can see which client you are on");

    ok(engine().pause(PauseLength::TenMinutes, clock, 0));
    tick_until(kT0 + 15);
    EXPECT_EQ(shown(), (Shown{Paused, true, true}));

    ok(engine().resume());
    tick_until(kT0 + 20);
    EXPECT_EQ(shown(), (Shown{Running, false, true}));
    EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(EngineTicksTest, SamplesBecomeStretchesAndTheNoticesComeOnceEach) {
    consent();
    sign_in();
    set("remind_secs", "0");
    tick_until(kT0 + 60);
    EXPECT_TRUE(rows().empty());  // the stretch is still open
    EXPECT_TRUE(notifier.shown.empty());

    // The window goes: the stretch ends and is written, and the day now
    // holds unconfirmed time, so the reminder is due.
    foreground.reset();
    tick_until(kT0 + 65);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].start, kT0);
    EXPECT_EQ(rows()[0].end, kT0 + 65);

    // Back after 5,399 s away.
    foreground = "Editor";
    clock = kT0 + 65 + 5399;
    tick_until(clock + 30);

    EXPECT_EQ(notifier.shown,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Marrowfen Tidemark", "Time to look over your day. It only takes a minute."},
                  {"Welcome back",
                   "You were away 89 minutes. Open Tidemark if you want to say what it was."}}));
}

TEST_F(EngineTicksTest, RepairsRunOnceEachBehindTheirFlags) {
    ok(side().put_program_name("editor", "Editor"));
    run_one_time_repairs(engine(), [] { return kUtc; });
    EXPECT_TRUE(ok(side().list_program_names()).empty());
    EXPECT_EQ(ok(side().get_setting("look_rules")), "2");
    EXPECT_EQ(ok(side().get_setting("tidy_fragments")), "1");

    // A second start changes nothing.
    ok(side().put_program_name("editor", "Editor"));
    run_one_time_repairs(engine(), [] { return kUtc; });
    EXPECT_EQ(ok(side().list_program_names()).size(), 1u);
}

// A business client whose name another client holds cannot be stored; its
// name is kept for the user until a refresh stores it, and only for the
// business it belongs to.
TEST_F(EngineTicksTest, ClientsLeftOutAreKeptUntilTheClashIsGone) {
    const std::string protected_token = protect_secret(protection_, "tok").value();
    ok(engine().save_session(protected_token, "ann@example.com", {{"o1", "North"}, {"o2", "South"}},
                             "o1"));
    ok(engine().save_server_clients("o2", {{"s2", "Acme", {}, false}}));
    ok(engine().save_server_clients(
        "o1",
        {{"s1", "ACME", {}, false}, {"s3", "nb:admin", {}, false}, {"s4", "Zeta", {}, false}}));
    EXPECT_EQ(ok(engine().clients_left_out()), (std::vector<std::string>{"ACME", "nb:admin"}));
    ok(engine().set_session_org("o2"));
    EXPECT_EQ(ok(engine().clients_left_out()), std::vector<std::string>{}) << "o1's, not o2's";
    ok(engine().set_session_org("o1"));
    EXPECT_EQ(ok(engine().clients_left_out()).size(), 2u) << "kept while nothing changed";

    // The other business renames its client, and the next refresh stores Acme.
    ok(engine().save_server_clients("o2", {{"s2", "Acme Ltd", {}, false}}));
    ok(engine().save_server_clients("o1", {{"s1", "ACME", {}, false}, {"s4", "Zeta", {}, false}}));
    EXPECT_EQ(ok(engine().clients_left_out()), std::vector<std::string>{});

    ok(engine().save_server_clients("o1", {{"s3", "nb:admin", {}, false}}));
    ok(engine().clear_session());
    EXPECT_EQ(ok(side().get_setting(kClientsLeftOut)), std::nullopt) << "signing out forgets it";
}

TEST_F(EngineTicksTest, SignedInUsersSeeTheirBusinesssClientsAndTheLiveLineFollows) {
    ok(engine().save_server_clients("o1", {{"s1", "Acme", {}, false}}));
    ok(engine().save_server_clients("o2", {{"s2", "Other", {}, false}}));
    ok(engine().add_client("Corner shop"));
    const std::string protected_token = protect_secret(protection_, "tok").value();
    ok(engine().save_session(protected_token, "ann@example.com", {{"o1", "North"}}, "o1"));

    std::vector<std::string> names;
    for (const Client& c : ok(engine().clients())) {
        if (!c.non_billable) names.push_back(c.name);
    }
    EXPECT_EQ(names, std::vector<std::string>{"Acme"});
    EXPECT_EQ(ok(engine().clients()).size(), 6u);  // and the five pseudo-clients

    ok(engine().save_live_sent({"working", "s1", "Acme", kT0, kT0}));
    EXPECT_EQ(live_status_line(engine()), "Your business can see you are on: Acme");
    ok(engine().set_live_share(false));
    EXPECT_EQ(live_status_line(engine()), "Nothing is shared live");
    ok(engine().set_live_share(true));
    ok(engine().clear_session());
    EXPECT_EQ(live_status_line(engine()), "Nothing is shared live");
}

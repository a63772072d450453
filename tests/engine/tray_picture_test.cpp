#include "engine/tray_picture.hpp"

#include <gtest/gtest.h>

using namespace tidemark;

namespace {

struct Px {
    uint8_t r, g, b, a;
    bool operator==(const Px&) const = default;
};

Px at(const TrayPicture& p, int row, int col) {
    const uint8_t* q = &p[static_cast<size_t>(row * 32 + col) * 4];
    return {q[0], q[1], q[2], q[3]};
}

constexpr Px kWhite{255, 255, 255, 255};
constexpr Px kClear{0, 0, 0, 0};
constexpr Px kGreen{22, 163, 74, 255};
constexpr Px kAmber{217, 119, 6, 255};
constexpr Px kGrey{120, 120, 120, 255};

struct Counts {
    int opaque = 0, white = 0, disc = 0, other = 0;
};

Counts count(const TrayPicture& p, Px disc) {
    Counts c;
    for (int r = 0; r < 32; ++r) {
        for (int col = 0; col < 32; ++col) {
            const Px x = at(p, r, col);
            if (x == kClear) continue;
            ++c.opaque;
            if (x == kWhite)
                ++c.white;
            else if (x == disc)
                ++c.disc;
            else
                ++c.other;
        }
    }
    return c;
}

}  // namespace

TEST(TrayPicture, PixelCountsPerState) {
    struct Case {
        TrayIconState state;
        Px disc;
        int white;
    };
    for (auto c :
         {Case{TrayIconState::Running, kGreen, 175}, Case{TrayIconState::Paused, kAmber, 248},
          Case{TrayIconState::Off, kGrey, 175}}) {
        const TrayPicture p = draw_tray_icon(c.state);
        ASSERT_EQ(p.size(), 4096u);
        const Counts n = count(p, c.disc);
        EXPECT_EQ(n.opaque, 648);
        EXPECT_EQ(n.white, c.white);
        EXPECT_EQ(n.disc, 648 - c.white);
        EXPECT_EQ(n.other, 0) << "no blended pixels";
        for (int i = 0; i < 32; ++i) {
            for (int edge : {0, 1, 30, 31}) {
                EXPECT_EQ(at(p, edge, i), kClear);
                EXPECT_EQ(at(p, i, edge), kClear);
            }
        }
    }
}

TEST(TrayPicture, FiguresSitWhereExpected) {
    const TrayPicture run = draw_tray_icon(TrayIconState::Running);
    const TrayPicture pause = draw_tray_icon(TrayIconState::Paused);
    for (int r : {15, 16}) {
        for (int c : {15, 16}) {
            EXPECT_EQ(at(run, r, c), kWhite);
            EXPECT_EQ(at(pause, r, c), kAmber);
        }
    }
    for (int c = 10; c <= 13; ++c) EXPECT_EQ(at(pause, 15, c), kWhite);
    for (int r = 6; r <= 16; ++r) EXPECT_EQ(at(run, r, 15), kWhite) << r;
    EXPECT_EQ(at(run, 20, 21), kWhite);
    EXPECT_EQ(at(run, 21, 22), kGreen);
}

TEST(TrayPicture, OffDiffersFromRunningOnlyInColour) {
    TrayPicture run = draw_tray_icon(TrayIconState::Running);
    const TrayPicture off = draw_tray_icon(TrayIconState::Off);
    for (size_t i = 0; i < run.size(); i += 4) {
        if (Px{run[i], run[i + 1], run[i + 2], run[i + 3]} == kGreen) {
            run[i] = 120, run[i + 1] = 120, run[i + 2] = 120;
        }
    }
    EXPECT_EQ(run, off);
}

TEST(TrayStatus, TextsAndStates) {
    struct Case {
        bool consented;
        std::optional<int64_t> paused;
        int64_t secs;
        bool sign_in;
        const char* text;
        TrayIconState state;
    };
    const auto R = TrayIconState::Running, P = TrayIconState::Paused, O = TrayIconState::Off;
    for (auto c : std::vector<Case>{
             {false, std::nullopt, 0, true, "Sign in to start", O},
             {true, 5, 0, true, "Sign in to start", O},
             {false, std::nullopt, 7200, false, "Not started", O},
             {true, std::nullopt, 0, false, "Running, 0m today", R},
             {true, std::nullopt, 59, false, "Running, 0m today", R},
             {true, std::nullopt, 3599, false, "Running, 59m today", R},
             {true, std::nullopt, 3600, false, "Running, 1h 0m today", R},
             {true, std::nullopt, 3661, false, "Running, 1h 1m today", R},
             {true, std::nullopt, 3900, false, "Running, 1h 5m today", R},
             {true, std::nullopt, 21599, false, "Running, 5h 59m today", R},
             {true, 0, 5400, false, "Paused, 1h 30m today", P},
         }) {
        DayStatus s{.consented = c.consented,
                    .paused_until = c.paused,
                    .running = true,
                    .noted_secs_today = c.secs,
                    .needs_sign_in = c.sign_in,
                    .problem = {}};
        EXPECT_EQ(tray_status_text(s), c.text);
        EXPECT_EQ(tray_icon_state(s), c.state) << c.text;
    }
    EXPECT_EQ(tray_tooltip("Running, 1h 0m today"), "Marrowfen Tidemark: Running, 1h 0m today");
}

TEST(TrayStatus, LiveLine) {
    using Live = std::expected<LiveLineFacts, std::string>;
    using Switch = std::expected<bool, std::string>;
    const Switch on = true, off = false, broken = std::unexpected("disk I/O error");
    auto live = [](std::optional<std::string> state, std::optional<std::string> name) {
        return Live(LiveLineFacts{std::move(state), std::move(name)});
    };
    struct Case {
        bool signed_in;
        Switch share;
        Live facts;
        const char* want;
    };
    for (const auto& c : std::vector<Case>{
             {true, on, live(std::nullopt, std::nullopt),
              "Your business can see which client you are on"},
             {true, on, live("working", "Acme"), "Your business can see you are on: Acme"},
             {true, on, live("working", " Smith & Co "),
              "Your business can see you are on:  Smith & Co "},
             {true, on, live("working", ""), "Your business can see you are away from clients"},
             {true, on, live("working", std::nullopt),
              "Your business can see you are away from clients"},
             {true, on, live("idle", "Acme"), "Your business can see you are away from clients"},
             {true, on, live("paused", "Acme"), "Your business can see you are paused"},
             {true, on, live("Paused", std::nullopt),
              "Your business can see you are away from clients"},
             {true, off, live("working", "Acme"), "Nothing is shared live"},
             {false, on, live("working", "Acme"), "Nothing is shared live"},
             {true, broken, live("working", "Acme"), "Nothing is shared live"},
             {true, on, Live(std::unexpected("database is locked")), "Nothing is shared live"},
         }) {
        EXPECT_EQ(live_status_line(c.signed_in, c.share, c.facts), c.want);
    }
}

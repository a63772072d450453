#include "commands/mini_window.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace tidemark;
using Log = std::vector<std::string>;

namespace {

// A window that writes down every step made on it and keeps its geometry
// the way a window manager would. Steps named in `failing` fail with
// "<step> failed"; the reads in `unreadable` fail too.
struct FakeWindow : WindowOps {
    PhysicalPoint position{100, 80};
    PhysicalSize inner{1200, 900};
    uint32_t frame = 30;  // title bar height while decorated
    bool maximized = false;
    bool decorated = true;
    std::optional<Monitor> screen = Monitor{{0, 0}, {1920, 1040}, 1.0};
    std::set<std::string> failing;
    std::set<std::string> unreadable;
    Log log;

    Step step(const std::string& name, const std::string& what) {
        log.push_back(name + (what.empty() ? "" : " " + what));
        if (failing.contains(name)) return std::unexpected(name + " failed");
        return {};
    }
    template <typename T>
    std::expected<T, std::string> read(const std::string& name, T value) {
        if (unreadable.contains(name)) return std::unexpected("cannot read " + name);
        return value;
    }
    static std::string pair(auto a, auto b, const char* sep) {
        return std::to_string(int64_t(a)) + sep + std::to_string(int64_t(b));
    }
    static std::string logical(LogicalSize s) { return pair(s.width, s.height, "x") + " logical"; }

    std::expected<bool, std::string> is_maximized() override {
        return read("maximized", maximized);
    }
    std::expected<PhysicalPoint, std::string> outer_position() override {
        return read("position", position);
    }
    std::expected<PhysicalSize, std::string> outer_size() override {
        return read("outer", PhysicalSize{inner.width, inner.height + (decorated ? frame : 0)});
    }
    std::expected<PhysicalSize, std::string> inner_size() override { return read("inner", inner); }
    std::optional<Monitor> monitor() override { return screen; }

    Step maximize() override {
        maximized = true;
        return step("maximize", "");
    }
    Step unmaximize() override {
        maximized = false;
        return step("unmaximize", "");
    }
    Step set_decorations(bool on) override {
        auto done = step("decorations", on ? "on" : "off");
        if (done) decorated = on;
        return done;
    }
    Step set_always_on_top(bool on) override { return step("on top", on ? "on" : "off"); }
    Step set_min_inner_size(LogicalSize s) override { return step("min", logical(s)); }
    Step set_inner_size(LogicalSize s) override {
        auto done = step("size", logical(s));
        if (done) inner = {uint32_t(s.width * screen->scale), uint32_t(s.height * screen->scale)};
        return done;
    }
    Step set_inner_size(PhysicalSize s) override {
        inner = s;
        return step("size", pair(s.width, s.height, "x"));
    }
    Step move_to(PhysicalPoint p) override {
        position = p;
        return step("move", pair(p.x, p.y, ","));
    }
    Step center() override { return step("center", ""); }
    Step focus() override { return step("focus", ""); }
};

const Log kMakeSmall = {"min 260x150 logical", "decorations off", "size 340x188 logical",
                        "on top on"};
const Log kMakeNormal = {"on top off", "decorations on", "min 720x560 logical"};

Log concat(std::initializer_list<Log> parts) {
    Log all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

TEST(MiniWindow, SmallInTheCornerThenBackWhereItWas) {
    FakeWindow w;
    SavedWindowState saved;
    ASSERT_TRUE(enter_mini(&w, saved));
    // 1920 - (340 + 16), 1040 - (188 + 16): undecorated, outer = inner.
    EXPECT_EQ(w.log, concat({kMakeSmall, {"move 1564,836"}}));
    EXPECT_EQ(saved.geometry, (SavedGeometry{{100, 80}, {1200, 900}, false}));

    // A second time keeps the normal window's geometry, not the small one's.
    ASSERT_TRUE(enter_mini(&w, saved));
    EXPECT_EQ(saved.geometry, (SavedGeometry{{100, 80}, {1200, 900}, false}));

    w.log.clear();
    ASSERT_TRUE(exit_mini(&w, saved));
    EXPECT_EQ(w.log, concat({kMakeNormal, {"size 1200x900", "move 100,80", "focus"}}));
    EXPECT_FALSE(saved.geometry);
}

TEST(MiniWindow, NormalWithoutSavedGeometryIsTheDefaultSizeCentred) {
    FakeWindow w;
    SavedWindowState saved;
    ASSERT_TRUE(exit_mini(&w, saved));
    EXPECT_EQ(w.log, concat({kMakeNormal, {"size 1040x760 logical", "center", "focus"}}));

    // Nothing is saved when the normal geometry cannot be read.
    for (const char* read : {"position", "inner"}) {
        FakeWindow u;
        u.unreadable = {read};
        ASSERT_TRUE(enter_mini(&u, saved));
        EXPECT_FALSE(saved.geometry) << read;
        u.log.clear();
        ASSERT_TRUE(exit_mini(&u, saved));
        EXPECT_EQ(u.log, concat({kMakeNormal, {"size 1040x760 logical", "center", "focus"}}));
    }
}

TEST(MiniWindow, MaximizedWindowIsUnmaximizedAndMaximizedAgain) {
    FakeWindow w;
    w.maximized = true;
    SavedWindowState saved;
    ASSERT_TRUE(enter_mini(&w, saved));
    EXPECT_EQ(w.log, concat({{"unmaximize"}, kMakeSmall, {"move 1564,836"}}));
    w.log.clear();
    ASSERT_TRUE(exit_mini(&w, saved));
    EXPECT_EQ(w.log, concat({kMakeNormal, {"size 1200x900", "move 100,80", "maximize", "focus"}}));
    EXPECT_TRUE(w.maximized);
}

TEST(MiniWindow, OnlyTheThreeSmallSizeStepsReportTheirFailure) {
    for (const char* failing : {"decorations", "size", "on top"}) {
        FakeWindow w;
        w.failing = {failing, "unmaximize", "min", "move"};
        SavedWindowState saved;
        EXPECT_EQ(enter_mini(&w, saved), std::unexpected(std::string(failing) + " failed"));
        // The steps after the failed one are not made; what was saved stays.
        EXPECT_NE(w.log.back().find(failing), std::string::npos) << failing;
        EXPECT_EQ(saved.geometry, (SavedGeometry{{100, 80}, {1200, 900}, false}));
        EXPECT_TRUE(exit_mini(&w, saved));
    }

    FakeWindow w;
    w.failing = {"unmaximize", "min", "move", "maximize", "center", "focus"};
    w.screen.reset();
    SavedWindowState saved;
    EXPECT_TRUE(enter_mini(&w, saved));
    EXPECT_EQ(w.log, kMakeSmall);  // no monitor: it stays where it is
    w.failing.insert({"on top", "decorations", "size"});
    EXPECT_TRUE(exit_mini(&w, saved));
}

TEST(MiniWindow, NoWindowLeavesTheSavedGeometryAlone) {
    SavedWindowState saved;
    saved.geometry = SavedGeometry{{1, 2}, {3, 4}, true};
    EXPECT_EQ(enter_mini(nullptr, saved), std::unexpected(std::string("No window")));
    EXPECT_EQ(exit_mini(nullptr, saved), std::unexpected(std::string("No window")));
    EXPECT_EQ(saved.geometry, (SavedGeometry{{1, 2}, {3, 4}, true}));
}

TEST(MiniWindow, CornerMarginFollowsTheScaleFactor) {
    struct Case {
        double scale;
        PhysicalPoint origin;
        PhysicalPoint expected;
    };
    const PhysicalSize outer{510, 282};
    for (const Case& c : {
             Case{1.0, {0, 0}, {2560 - 510 - 16, 1400 - 282 - 16}},
             Case{1.25, {0, 0}, {2560 - 510 - 20, 1400 - 282 - 20}},
             Case{1.5, {0, 0}, {2560 - 510 - 24, 1400 - 282 - 24}},
             Case{1.75, {0, 0}, {2560 - 510 - 28, 1400 - 282 - 28}},
             Case{1.03125, {0, 0}, {2560 - 510 - 17, 1400 - 282 - 17}},  // 16.5 rounds up
             // A monitor left of and above the main one.
             Case{1.0, {-2560, -40}, {-510 - 16, -40 + 1400 - 282 - 16}},
         }) {
        EXPECT_EQ(mini_corner_position(Monitor{c.origin, {2560, 1400}, c.scale}, outer), c.expected)
            << c.scale;
    }
    // Far out of range is held at the edge of 32 bits rather than wrapping.
    EXPECT_EQ(mini_corner_position(Monitor{{INT32_MAX, INT32_MIN}, {UINT32_MAX, 0}, 1.0}, outer),
              (PhysicalPoint{INT32_MAX, INT32_MIN}));
}

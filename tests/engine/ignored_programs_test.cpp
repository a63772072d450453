#include <gtest/gtest.h>

#include "engine_fixture.hpp"

using namespace tidemark;
using namespace tidemark::testing;

namespace {

using Names = std::vector<std::string>;

TEST_F(EngineTest, IgnoringTrimsFoldsAsciiCaseAndSortsByLowerCase) {
    for (const char* blank : {"", "  ", "\u3000\t"}) {
        auto r = engine().ignore_program(blank, false, kT0);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Which app?");
    }
    EXPECT_EQ(side().get_setting("ignored_programs").value(), std::nullopt);

    EXPECT_EQ(engine().ignore_program("  Zoom ", false, kT0).value(), (Names{"Zoom"}));
    EXPECT_EQ(engine().ignore_program("ärzte", false, kT0).value(), (Names{"Zoom", "ärzte"}));
    EXPECT_EQ(engine().ignore_program("Ärzte", false, kT0).value(),
              (Names{"Zoom", "ärzte", "Ärzte"}))
        << "non-ASCII case makes another name; equal lower forms keep their order";
    EXPECT_EQ(engine().ignore_program("alpha", false, kT0).value(),
              (Names{"alpha", "Zoom", "ärzte", "Ärzte"}));
    EXPECT_EQ(engine().ignore_program("ZOOM", false, kT0).value(),
              (Names{"alpha", "Zoom", "ärzte", "Ärzte"}));
    EXPECT_EQ(side().get_setting("ignored_programs").value(),
              R"(["alpha","Zoom","ärzte","Ärzte"])");
    EXPECT_EQ(engine().ignored_programs().value(), (Names{"alpha", "Zoom", "ärzte", "Ärzte"}));

    EXPECT_EQ(engine().unignore_program(" zoom").value(),
              (Names{"alpha", "Zoom", "ärzte", "Ärzte"}));
    EXPECT_EQ(engine().unignore_program("zoom").value(), (Names{"alpha", "ärzte", "Ärzte"}));
    EXPECT_EQ(engine().unignore_program("äRZTE").value(), (Names{"alpha", "Ärzte"}))
        << "only ASCII letters fold";
}

TEST_F(EngineTest, IgnoringWritesTheOpenStretchAndCanEraseUnconfirmedPast) {
    consent();
    auto add = [&](const char* program, int64_t start, bool confirmed) {
        ok(side().insert_sample({program, "t", std::nullopt, start, start + 60, false}));
        if (confirmed) {
            ok(side().assign_range(start, start + 60, 1, std::nullopt));
            ok(side().confirm_range(start, start + 60));
        }
    };
    add("slack", kT0 - 86400 * 3, false);
    add("SLACK", kT0 - 1000, false);
    add("Slack", kT0 - 800, true);
    add("Slackware", kT0 - 600, false);
    add("slack", kT0 - 400, false);
    ok(side().soft_delete_range(kT0 - 400, kT0 - 300, kT0));
    set("ignored_programs", R"(["SLACK"])");

    ASSERT_TRUE(engine().observe({"Word", "t", std::nullopt, kT0, 0}, {}));
    EXPECT_EQ(engine().ignore_program(" slack", true, kT0 + 60).value(), (Names{"SLACK"}));

    Names left;
    for (const auto& r : rows()) left.push_back(r.program + "@" + std::to_string(r.start - kT0));
    EXPECT_EQ(left, (Names{"Slack@-800", "Slackware@-600", "Word@0"}))
        << "confirmed and merely similar names stay; Word written up to last sight + 5";
    EXPECT_EQ(rows().back().end, kT0 + 5);
    EXPECT_TRUE(ok(side().deleted_samples()).empty()) << "unconfirmed stretches in the bin go too";
}

TEST_F(EngineTest, ARefusedIgnoreChangesNothing) {
    consent();
    ok(side().insert_sample({"slack", "t", std::nullopt, kT0 - 600, kT0 - 540, false}));
    ok(
        side().db().exec("CREATE TRIGGER keep_rows BEFORE DELETE ON activity_sample "
                         "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"));
    EXPECT_FALSE(engine().ignore_program("slack", true, kT0));
    EXPECT_EQ(engine().ignored_programs().value(), Names{});
    EXPECT_EQ(rows().size(), 1u);
}

}  // namespace

#include "engine/editing.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "engine_fixture.hpp"
#include "rules/rule_rows.hpp"
#include "stretches.hpp"

using namespace tidemark;
using namespace tidemark::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr int64_t kDay = kMonday;
constexpr int64_t kH = 3600;
// Long after the day, so that nothing in it lies in the future.
constexpr int64_t kLater = kMonday + 3 * 86400;

class EditingTest : public EngineTest {
  protected:
    int64_t client(std::string_view name) { return ok(side().add_client_named(name)).id; }
    void put(const std::vector<ActivitySample>& samples) {
        for (const ActivitySample& s : samples) put_row(side(), s);
    }
    // Every row, live or deleted, by start, end, live first, then id:
    // (start - kDay, end - kDay, client, deleted).
    struct Row {
        int64_t start, end;
        std::optional<int64_t> client;
        bool deleted;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> all_rows() {
        return ok(side().db().select_rows(
            "SELECT start,end,client_id,deleted_at IS NOT NULL FROM activity_sample ORDER BY "
            "start,end,deleted_at IS NOT NULL,id",
            [](const Statement& r) -> DbResult<Row> {
                return Row{r.integer(0).value() - kDay, r.integer(1).value() - kDay,
                           r.opt_integer(2).value(), r.integer(3).value() != 0};
            }));
    }
    size_t binned() { return ok(side().deleted_samples()).size(); }
};

std::string repeat(std::string_view unit, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += unit;
    return out;
}

TEST_F(EditingTest, AddTimeChecksInOrderAndWritesNothingWhenRefused) {
    const int64_t acme = client("Acme");
    // Two-byte characters: the limits count characters, not bytes.
    const std::string note500 = "  " + repeat("é", 500) + "  ";
    const std::string kind60 = repeat("é", 60);
    struct Case {
        const char* what;
        int64_t day, from, to, now;
        std::string note, kind;
        std::optional<std::string> refusal;
    };
    const int64_t end = kDay + 86400;
    const std::vector<Case> cases{
        {"a minute", kDay, kDay, kDay + 60, kLater, "", "", std::nullopt},
        {"59 s", kDay, kDay, kDay + 59, kLater, "", "", "Add at least a minute"},
        {"reversed", kDay, kDay + 600, kDay, kLater, "", "", "Add at least a minute"},
        {"reversed far apart", kDay, kDay + 100, INT64_MIN, kLater, "", "",
         "Add at least a minute"},
        {"16 hours", kDay, kDay + kH, kDay + 17 * kH, kLater, "", "", std::nullopt},
        {"16 hours and a second", kDay, kDay, kDay + 57601, kLater, "", "",
         "That is longer than a working day: add it in parts"},
        {"ending now", kDay, kDay + 18 * kH, kDay + 19 * kH, kDay + 19 * kH, "", "", std::nullopt},
        {"ending a second after now", kDay, kDay + 18 * kH, kDay + 19 * kH, kDay + 19 * kH - 1, "",
         "", "That time has not happened yet"},
        {"ending at midnight", kDay, end - 600, end, kLater, "", "", std::nullopt},
        {"past midnight", kDay, end - 600, end + 1, kLater, "", "", "That time is not in this day"},
        {"before the day and too short", kDay, kDay - 1, kDay + 10, kLater, "", "",
         "That time is not in this day"},
        {"texts at the limits", kDay, kDay + 20 * kH, kDay + 21 * kH, kLater, note500, kind60,
         std::nullopt},
        {"note of 501", kDay, kDay, kDay + 600, kLater, repeat("é", 501), "",
         "Keep the note under 500 characters."},
        {"kind of 61", kDay, kDay, kDay + 600, kLater, "", repeat("x", 61),
         "Keep the kind of work under 60 characters."},
        {"both too long", kDay, kDay, kDay + 600, kLater, repeat("x", 501), repeat("x", 61),
         "Keep the note under 500 characters."},
        {"in the future and too long a note", kDay, kDay, kDay + 600, kDay, repeat("x", 501), "",
         "That time has not happened yet"},
        {"a day without an end", INT64_MAX - 100, INT64_MAX - 50, INT64_MAX, INT64_MAX, "", "",
         "That day is out of range."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = all_rows();
        auto added = engine().add_time(c.day, kUtc, c.from, c.to, acme, std::nullopt, c.note,
                                       c.kind, c.now, kAddedByHandProgram, "");
        if (c.refusal) {
            ASSERT_FALSE(added);
            EXPECT_EQ(added.error(), *c.refusal);
            EXPECT_EQ(all_rows(), before);
        } else {
            ASSERT_TRUE(added) << added.error();
            EXPECT_EQ(added->added_secs, c.to - c.from);
        }
    }
    const auto rows = ok(side().samples_between(kDay + 20 * kH, kDay + 21 * kH));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].note, repeat("é", 500));
}

TEST_F(EditingTest, AddingAnHourKeepsAssignedTimeAndFillsTheRest) {
    const int64_t acme = client("Acme"), other = client("Other Ltd");
    const int64_t ten = 10 * kH;
    put({
        at(ten).secs(1200).program("Word").client(other),  // 10:00-10:20, kept
        at(ten + 1200).secs(600).program("Word"),          // 10:20-10:30, taken over
        at(ten + 3000).secs(1200).program("Mail"),         // 10:50-11:10, crosses the end
    });
    auto added = engine().add_time(kDay, kUtc, kDay + ten, kDay + ten + kH, acme, "job-7",
                                   " planning ", "", kLater, kAddedByHandProgram, "");
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added->kept_secs, 1200);
    EXPECT_EQ(added->added_secs, 2400);
    EXPECT_EQ(added->view.day_start, kDay);
    EXPECT_EQ(added->view.assigned_secs, 3600);
    EXPECT_EQ(added->view.unassigned_secs, 600);

    const auto rows = ok(side().samples_between(kDay, kDay + 86400));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].client_id, other);
    EXPECT_EQ(rows[1].client_id, acme);
    EXPECT_EQ(rows[1].program, "Word");
    EXPECT_EQ(rows[1].note, "planning");
    EXPECT_EQ(rows[1].activity_type, std::nullopt);
    // The uncovered 20 minutes, 10:30 to 10:50.
    EXPECT_EQ(rows[2].start - kDay, ten + 1800);
    EXPECT_EQ(rows[2].end - kDay, ten + 3000);
    EXPECT_EQ(rows[2].program, "Added by hand");
    EXPECT_EQ(rows[2].client_id, acme);
    EXPECT_EQ(rows[2].project_id, "job-7");
    // Mail is cut at 11:00: its outside part keeps no client.
    EXPECT_EQ(rows[3].client_id, acme);
    EXPECT_EQ(rows[3].end - kDay, ten + kH);
    EXPECT_EQ(rows[4].client_id, std::nullopt);
    EXPECT_EQ(rows[4].program, "Mail");
}

TEST_F(EditingTest, AddingAMeetingFillsWithItsTitle) {
    const int64_t acme = client("Acme");
    ASSERT_TRUE(engine().add_time(kDay, kUtc, kDay + kH, kDay + 2 * kH, acme, std::nullopt, "", "",
                                  kLater, kCalendarProgram, "  Weekly planning "));
    const auto rows = ok(side().samples_between(kDay, kDay + 86400));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].program, "Calendar");
    EXPECT_EQ(rows[0].title, "Weekly planning");
    EXPECT_EQ(rows[0].path_or_url, std::nullopt);
    EXPECT_FALSE(rows[0].confirmed);
}

TEST_F(EditingTest, AddingTimeForAnUnknownClientWritesNothing) {
    auto added = engine().add_time(kDay, kUtc, kDay, kDay + kH, 999, std::nullopt, "", "", kLater,
                                   kAddedByHandProgram, "");
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(), "Choose who this time was for");
    EXPECT_THAT(all_rows(), IsEmpty());
}

TEST_F(EditingTest, AssignChecksEveryRangeFirst) {
    const int64_t acme = client("Acme");
    put({at(0).secs(600), at(kH).secs(600)});
    struct Case {
        const char* what;
        Range second;
    };
    for (const Case c :
         {Case{"outside the day", {kDay + 86400 - 10, kDay + 86410}},
          Case{"empty", {kDay + kH, kDay + kH}}, Case{"reversed", {kDay + kH + 600, kDay + kH}}}) {
        SCOPED_TRACE(c.what);
        ok(side().assign_range(kDay, kDay + 86400, std::nullopt, std::nullopt));
        auto view = engine().assign(kDay, kUtc, {{kDay, kDay + 600}, c.second}, acme, "j");
        ASSERT_FALSE(view);
        EXPECT_EQ(view.error(), "That time is not in this day");
        EXPECT_THAT(all_rows(), ElementsAre(Row{0, 600, {}, false}, Row{kH, kH + 600, {}, false}));
    }
}

TEST_F(EditingTest, AssigningOrClearingUnconfirms) {
    const int64_t acme = client("Acme"), other = client("Other Ltd");
    put({at(0).secs(600).client(acme).confirmed(), at(kH).secs(1200).client(acme).confirmed()});

    auto view = engine().assign(kDay, kUtc, {{kDay + 300, kDay + 600}}, other, std::nullopt);
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->confirmed_secs, 1500);  // the first row's 300 s before the cut stay confirmed
    EXPECT_EQ(view->totals, (std::vector<ClientTotal>{{acme, 1500}, {other, 300}}));

    view = engine().clear_assignment(kDay, kUtc, kDay + kH, kDay + kH + 600);
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->confirmed_secs, 900);
    EXPECT_EQ(view->unassigned_secs, 600);
    EXPECT_THAT(all_rows(),
                ElementsAre(Row{0, 300, acme, false}, Row{300, 600, other, false},
                            Row{kH, kH + 600, {}, false}, Row{kH + 600, kH + 1200, acme, false}));
}

TEST_F(EditingTest, DeletingChecksEveryRangeFirst) {
    const int64_t acme = client("Acme");
    put({at(0).secs(600), at(kH).secs(600).client(acme).confirmed(), at(2 * kH).secs(600)});
    struct Case {
        const char* what;
        Range second;
        std::string refusal;
    };
    for (const Case& c :
         {Case{"confirmed time",
               {kDay + kH, kDay + kH + 60},
               "That time was confirmed. Take it off its client first, then delete it."},
          Case{"outside the day", {kDay - 60, kDay}, "That time is not in this day"}}) {
        SCOPED_TRACE(c.what);
        auto view = engine().delete_ranges(kDay, kUtc, {{kDay, kDay + 600}, c.second}, kLater);
        ASSERT_FALSE(view);
        EXPECT_EQ(view.error(), c.refusal);
        EXPECT_EQ(binned(), 0u);
        EXPECT_EQ(all_rows().size(), 3u);
    }
}

TEST_F(EditingTest, AWriteFailingPartWayLeavesEveryRangeAsItWas) {
    const int64_t acme = client("Acme");
    ok(write_rule(side(), program_rule(0, "Mail", acme)));
    put({at(0).secs(600).program("Mail"), at(kH).secs(600).program("Mail").title("stuck")});
    // Stands for the disk failing while the second range is written.
    ok(side().db().execute(
        "CREATE TRIGGER stuck BEFORE UPDATE ON activity_sample WHEN OLD.title='stuck' "
        "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    const std::vector<Range> both = {{kDay, kDay + 600}, {kDay + kH, kDay + kH + 600}};
    struct Case {
        const char* what;
        std::function<EngineResult<DayView>()> edit;
    };
    for (const Case& c : {
             Case{"assign", [&] { return engine().assign(kDay, kUtc, both, acme, std::nullopt); }},
             Case{"delete", [&] { return engine().delete_ranges(kDay, kUtc, both, kLater); }},
             Case{"accept", [&] { return engine().accept_suggestions(kDay, kUtc, std::nullopt); }},
         }) {
        SCOPED_TRACE(c.what);
        auto view = c.edit();
        ASSERT_FALSE(view);
        EXPECT_THAT(view.error(), ::testing::HasSubstr("disk I/O error"));
        EXPECT_THAT(all_rows(), ElementsAre(Row{0, 600, {}, false}, Row{kH, kH + 600, {}, false}));
    }
}

TEST_F(EditingTest, DeletedRangesComeBackWhenRestored) {
    put({at(0).secs(600), at(kH).secs(600), at(2 * kH).secs(600)});
    auto view = engine().delete_ranges(kDay, kUtc, {{kDay + 300, kDay + 600}}, kLater);
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->noted_secs, 1500);
    ASSERT_TRUE(engine().delete_ranges(kDay, kUtc, {{kDay + kH, kDay + 2 * kH}}, kLater + 60));
    EXPECT_THAT(ok(side().deleted_samples()),
                ::testing::Each(::testing::Field(&DeletedSample::is_private, false)));
    EXPECT_EQ(binned(), 2u);

    // Deleted on two occasions, restored together.
    view = engine().restore_sessions(kDay, kUtc, kDay, kDay + 2 * kH);
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->noted_secs, 1800);
    EXPECT_EQ(binned(), 0u);

    ASSERT_TRUE(engine().delete_ranges(kDay, kUtc, {{kDay, kDay + 86400}}, kLater));
    EXPECT_EQ(ok(engine().empty_recycle_bin()), 4);
    EXPECT_THAT(all_rows(), IsEmpty());
}

TEST_F(EditingTest, ConfirmingTakesOnlyAssignedTime) {
    const int64_t acme = client("Acme");
    put({at(0).secs(600)});
    auto view = engine().confirm_day(kDay, kUtc);
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->confirmed_secs, 0);
    EXPECT_EQ(view->noted_secs, 600);

    put({at(kH).secs(300).client(acme), at(86400).secs(60).client(acme)});
    view = engine().confirm_day(kDay, kUtc);
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->confirmed_secs, 300);
    EXPECT_EQ(ok(engine().confirm_day(kDay + 86400, kUtc)).confirmed_secs, 60);
}

TEST_F(EditingTest, BlockNoteChecksItsTextsThenWritesBoth) {
    put({at(0).secs(600).note("old").kind("calls"), at(600).secs(600)});
    auto view = engine().set_block_note(kDay, kUtc, kDay, kDay + 1200, "x", repeat("y", 61));
    ASSERT_FALSE(view);
    EXPECT_EQ(view.error(), "Keep the kind of work under 60 characters.");

    view = engine().set_block_note(kDay, kUtc, kDay, kDay + 1200, "  new note ", "   ");
    ASSERT_TRUE(view) << view.error();
    ASSERT_EQ(view->blocks.size(), 1u);
    EXPECT_EQ(view->blocks[0].note, "new note");
    EXPECT_EQ(view->blocks[0].activity_type, std::nullopt);
}

// A day of three blocks: Mail (a rule with a job and a note), a hinted
// editor (a client hint) and Chat (a rule with only a kind of work), each
// carrying what the user typed.
class AcceptTest : public EditingTest {
  protected:
    void SetUp() override {
        acme = client("Acme");
        other = client("Other Ltd");
        Rule mail = program_rule(0, "Mail", acme);
        mail.spec.project_id = "job-1";
        mail.spec.note = " from the rule ";
        mail_rule = ok(write_rule(side(), mail));
        Rule chat = program_rule(0, "Chat", other);
        chat.spec.note = "   ";
        chat.spec.activity_type = "support";
        ok(write_rule(side(), chat));
        put({
            at(0).secs(600).program("Mail").kind("email"),
            at(600).secs(100).hidden(),  // joins the Mail block, counted out
            at(2 * kH).secs(900).program("Editor").hint(other).note("typed"),
            at(4 * kH).secs(300).program("Chat").note("mine"),
            at(6 * kH).secs(300).program("Mail").client(other),  // has a client
        });
    }
    struct Tile {
        std::optional<int64_t> client;
        std::optional<std::string> project, note, kind;
        bool operator==(const Tile&) const = default;
    };
    std::vector<Tile> tiles(const DayView& view) {
        std::vector<Tile> out;
        for (const Block& b : view.blocks) {
            out.push_back({b.client_id, b.project_id, b.note, b.activity_type});
        }
        return out;
    }
    int64_t acme = 0, other = 0, mail_rule = 0;
};

TEST_F(AcceptTest, GivesEachBlockItsSuggestionWithTheRulesJobAndTexts) {
    auto view = engine().accept_suggestions(kDay, kUtc, std::nullopt);
    ASSERT_TRUE(view) << view.error();
    EXPECT_THAT(tiles(*view), ElementsAre(Tile{acme, "job-1", "from the rule", "email"},
                                          Tile{other, std::nullopt, "typed", std::nullopt},
                                          // The rule's blank note leaves the user's note.
                                          Tile{other, std::nullopt, "mine", "support"},
                                          Tile{other, std::nullopt, std::nullopt, std::nullopt}));
    // The private stretch went with its block.
    EXPECT_EQ(view->unassigned_secs, 0);
}

TEST_F(AcceptTest, TakesOnlyTheGivenClientsBlocks) {
    auto view = engine().accept_suggestions(kDay, kUtc, other);
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->unassigned_secs, 700);
    EXPECT_EQ(view->blocks[0].suggested_rule_id, mail_rule);
}

TEST_F(AcceptTest, ADryRunCountsWhatARealRunTakes) {
    struct Case {
        std::optional<int64_t> client;
        int64_t secs;
    };
    for (const Case& c : {Case{std::nullopt, 600 + 900 + 300}, Case{acme, 600}}) {
        const auto before = ok(side().samples_between(INT64_MIN, INT64_MAX));
        EXPECT_EQ(ok(accept_day_suggestions(side(), kDay, kUtc, c.client, true)), c.secs);
        EXPECT_EQ(ok(side().samples_between(INT64_MIN, INT64_MAX)).size(), before.size());
        EXPECT_EQ(ok(compute_day_view(side(), kDay, kUtc)).assigned_secs, 300);
    }
    EXPECT_EQ(ok(accept_day_suggestions(side(), kDay, kUtc, acme, false)), 600);
    EXPECT_EQ(ok(accept_day_suggestions(side(), kDay, kUtc, std::nullopt, false)), 1200);
    EXPECT_EQ(ok(accept_day_suggestions(side(), kDay, kUtc, std::nullopt, true)), 0);
}

TEST_F(EditingTest, AcceptingCutsRowsThatCrossABlockEdge) {
    const int64_t acme = client("Acme"), other = client("Other Ltd");
    ok(write_rule(side(), program_rule(0, "Mail", other)));
    put({at(0).secs(1000).program("Word").client(acme), at(500).secs(100).program("Mail")});
    put_row(side(), at(400).secs(300).program("Mail"), kLater);  // in the bin, crosses 600

    auto view = engine().accept_suggestions(kDay, kUtc, std::nullopt);
    ASSERT_TRUE(view) << view.error();
    // As assigning [500, 600) would: the rows are cut at both edges and every
    // live row that starts inside takes the client.
    EXPECT_THAT(all_rows(), ElementsAre(Row{0, 500, acme, false}, Row{400, 500, {}, true},
                                        Row{500, 600, other, false}, Row{500, 600, other, false},
                                        Row{500, 600, {}, true}, Row{600, 700, {}, true},
                                        Row{600, 1000, acme, false}));
}

TEST_F(EditingTest, DeletingForgetsTheActivityNotYetWritten) {
    consent();
    struct Case {
        const char* what;
        std::function<EngineResult<int64_t>(Engine&, int64_t now)> erase;
        std::vector<std::tuple<int64_t, int64_t, std::string>> rows;
    };
    const std::vector<Case> cases{
        {"today",
         [](Engine& e, int64_t now) { return e.delete_day(kDay0, now); },
         {{60, 75, "Mail"}}},
        {"everything",
         [](Engine& e, int64_t now) { return e.delete_everything(now); },
         {{60, 75, "Mail"}}},
        {"yesterday",
         [](Engine& e, int64_t now) { return e.delete_day(kDay0 - 86400, now); },
         {{0, 30, "Word"}, {30, 75, "Mail"}}},
    };
    auto look = [&](std::string program, int64_t at) {
        (void)engine().observe({std::move(program), "", std::nullopt, kT0 + at, 0}, std::nullopt);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ok(side().delete_all_activity());
        make_engine();
        for (int64_t at = 0; at < 30; at += 5) look("Word", at);
        // Word's stretch cannot be written and waits for a retry; Mail stays open.
        break_writes();
        for (int64_t at = 30; at <= 60; at += 5) look("Mail", at);
        ASSERT_TRUE(c.erase(engine(), kT0 + 60));
        heal_writes();
        look("Mail", 65);
        look("Mail", 70);
        ASSERT_TRUE(engine().close_open_session(kT0 + 75));
        std::vector<std::tuple<int64_t, int64_t, std::string>> got;
        for (const ActivitySample& s : rows())
            got.emplace_back(s.start - kT0, s.end - kT0, s.program);
        EXPECT_EQ(got, c.rows);
    }
}

template <typename T>
std::optional<std::string> error_of(const EngineResult<T>& result) {
    if (result) return std::nullopt;
    return result.error();
}

TEST_F(EditingTest, ADayWithoutAnEndIsRefusedBeforeAnyChange) {
    const int64_t acme = client("Acme");
    const int64_t last = INT64_MAX - 86400;  // the last day that has an end
    const int64_t day = last + 1;
    put_row(side(), at(0).secs(600));
    put_row(side(), at(0).secs(600).client(acme).confirmed());
    put_row(side(), at(600).secs(600), kLater);
    const std::vector<std::pair<const char*, std::function<std::optional<std::string>()>>> ops{
        {"assign",
         [&] {
             return error_of(engine().assign(day, kUtc, {{day, day + 60}}, acme, {}));
         }},
        {"clear", [&] { return error_of(engine().clear_assignment(day, kUtc, kDay, kDay + 600)); }},
        {"delete",
         [&] {
             return error_of(engine().delete_ranges(day, kUtc, {{day, day + 60}}, kLater));
         }},
        {"restore",
         [&] { return error_of(engine().restore_sessions(day, kUtc, kDay, kDay + kH)); }},
        {"confirm", [&] { return error_of(engine().confirm_day(day, kUtc)); }},
        {"note",
         [&] { return error_of(engine().set_block_note(day, kUtc, kDay, kDay + kH, "n", "")); }},
        {"delete day", [&] { return error_of(engine().delete_day(day, kLater)); }},
        {"accept", [&] { return error_of(engine().accept_suggestions(day, kUtc, std::nullopt)); }},
        {"accept over the store",
         [&] { return error_of(accept_day_suggestions(side(), day, kUtc, std::nullopt, false)); }},
    };
    const auto before = all_rows();
    for (const auto& [what, op] : ops) {
        SCOPED_TRACE(what);
        EXPECT_EQ(op(), "That day is out of range.");
        EXPECT_EQ(all_rows(), before);
    }
    auto view = engine().confirm_day(last, kUtc);
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->day_start, last);
}

}  // namespace

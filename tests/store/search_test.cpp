#include "store/search.hpp"

#include <sqlite3.h>

#include "store_fixture.hpp"

namespace tidemark::testing {
namespace {

class SearchTest : public StoreTest {
  protected:
    void add(int64_t start, int64_t end, const std::string& title,
             std::optional<std::string> place = std::nullopt, bool is_private = false) {
        ok(store().insert_sample({"firefox", title, std::move(place), start, end, is_private}));
    }
    // Runs `sql` on the file as another program would: through a connection
    // of its own that knows none of this program's functions, with the
    // store closed or open.
    void by_another_program(const std::string& sql) {
        Db other = ok(Db::open(db_path(), SQLITE_OPEN_READWRITE));
        ok(other.exec(sql));
    }
    std::vector<std::string> found(const std::string& text, int64_t limit = 50) {
        std::vector<std::string> out;
        for (const SearchHit& hit : ok(store().search_samples(text, limit))) {
            out.push_back(std::to_string(hit.start) + "-" + std::to_string(hit.end) + " " +
                          hit.title);
        }
        return out;
    }
};

using Hits = std::vector<std::string>;

TEST_F(SearchTest, EveryWordMustOccurSomewhereInTheRow) {
    add(100, 200, "Quarterly report", "docs.example.com");
    add(300, 400, "Invoice 100% paid");
    add(500, 600, "report_2024 draft");
    ok(store().set_range_note(500, 501, "for ACME", ""));
    EXPECT_EQ(found("REPORT docs"), (Hits{"100-200 Quarterly report"}));
    EXPECT_EQ(found("  firefox\treport "),
              (Hits{"500-600 report_2024 draft", "100-200 Quarterly report"}));
    EXPECT_EQ(found("acme report"), (Hits{"500-600 report_2024 draft"}));
    // "%" and "_" stand for themselves.
    EXPECT_EQ(found("100%"), (Hits{"300-400 Invoice 100% paid"}));
    EXPECT_EQ(found("t_2"), (Hits{"500-600 report_2024 draft"}));
    EXPECT_EQ(found("e%p"), Hits{});
    EXPECT_EQ(found(" \n "), Hits{});
}

TEST_F(SearchTest, OnlyTheFirstSixWordsCount) {
    add(100, 200, "a b c d e f");
    EXPECT_EQ(found("a b c d e f missing").size(), 1u);
    EXPECT_EQ(search_words("A B C D E F G").size(), 6u);
}

// Both sides are lower-cased by the full mapping, in the rows and in the
// word index alike: any letter case of a stored word finds it.
TEST_F(SearchTest, AnyLetterCaseOfAStoredWordFindsIt) {
    add(100, 200, "Über 50% Café");
    add(300, 400, "été notes");
    add(500, 600, "ΣΗΜΕΡΑ");
    const Hits uber{"100-200 Über 50% Café"};
    const struct {
        const char* typed;
        Hits hits;
    } cases[] = {
        {"Über", uber},
        {"über", uber},
        {"ÜBER", uber},
        {"CAFÉ 50%", uber},
        {"50_", {}},  // "_" stands for itself
        {"ÉTÉ", {"300-400 été notes"}},
        {"σημ", {"500-600 ΣΗΜΕΡΑ"}},
    };
    for (const auto& c : cases) EXPECT_EQ(found(c.typed), c.hits) << c.typed;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM search_word WHERE word IN ('über','café','été')"), 3);
}

TEST_F(SearchTest, NeighbouringRowsOfOneWindowMergeWithinAMinute) {
    add(1000, 1100, "Budget");
    add(1160, 1200, "Budget");  // 60 s after the first ends: merged
    add(2000, 2100, "Budget");
    add(2161, 2200, "Budget");  // 61 s after: a hit of its own
    EXPECT_EQ(found("budget"), (Hits{"2161-2200 Budget", "2000-2100 Budget", "1000-1200 Budget"}));
    EXPECT_EQ(found("budget", 2), (Hits{"2161-2200 Budget", "2000-2100 Budget"}));
}

TEST_F(SearchTest, PrivateAndBinnedRowsAreNeverFound) {
    add(100, 200, "Secret plan", std::nullopt, true);
    add(300, 400, "Secret plan");
    ok(store().soft_delete_range(300, 400, 1));
    EXPECT_EQ(found("secret"), Hits{});
}

// A large table is read newest rows first along the index, then older rows
// in table order: the hits come out as one newest-first list either way,
// and a window that spans the two parts still merges.
TEST_F(SearchTest, LargeTablesGiveTheSameNewestFirstHits) {
    exec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<20049) "
        "INSERT INTO activity_sample (start,end,program,title,private) "
        "SELECT i*10, i*10+10, 'code', CASE WHEN i IN (3,5,48,49,20040) THEN 'needle' ELSE "
        "'filler' END, "
        "i=3 FROM n");
    EXPECT_EQ(found("NEEDLE"), (Hits{"200400-200410 needle", "480-500 needle", "50-60 needle"}));
    // Two hits wanted: at most 40 rows are read, all of one window.
    EXPECT_EQ(found("filler", 2), (Hits{"200090-200500 filler"}));
}

// A word too common for the word index to narrow the search (one token in
// more hours than the index is worth reading for) is found by reading rows.
// (The rows are written as into a file from before the index, which then
// gets it in one go when it is opened.)
TEST_F(SearchTest, AWordInEveryHourIsStillFoundNewestFirst) {
    store();
    close();
    by_another_program(
        "DROP TRIGGER search_queue_added; DROP TRIGGER search_queue_changed; "
        "DROP TABLE search_queue; DROP TABLE search_hour; DROP TABLE search_word;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<50100) "
        "INSERT INTO activity_sample (start,end,program,title,private) "
        "SELECT i*3600, i*3600+10, 'code', 'everywhere', 0 FROM n");
    EXPECT_EQ(found("everywhere", 2),
              (Hits{"180360000-180360010 everywhere", "180356400-180356410 everywhere"}));
}

// The index holds a row's words from when it is stored, follows changes of
// its note, and forgets words that no remaining row of their hour holds when
// rows are deleted for good; the search answers from it alike.
TEST_F(SearchTest, TheWordIndexFollowsEveryWriteAndDelete) {
    const auto words = [&] {
        return ok(store().db().select_rows("SELECT word FROM search_word ORDER BY word",
                                           [](const Statement& row) { return row.text(0); }));
    };
    using Words = std::vector<std::string>;
    add(3600, 3700, "Alpha shared");
    add(3800, 3900, "Beta shared");  // the same hour
    add(7200, 7300, "Gamma");
    ok(store().set_range_note(7200, 7201, "Mixed CASE note", ""));
    EXPECT_EQ(words(),
              (Words{"alpha", "beta", "case", "firefox", "gamma", "mixed", "note", "shared"}));
    EXPECT_EQ(found("mixed"), (Hits{"7200-7300 Gamma"}));

    ok(store().delete_range(3600, 3700));  // Alpha goes; "shared" stays with Beta
    EXPECT_EQ(found("shared"), (Hits{"3800-3900 Beta shared"}));
    EXPECT_EQ(words(), (Words{"beta", "case", "firefox", "gamma", "mixed", "note", "shared"}));

    ok(store().soft_delete_range(7200, 7300, 1));
    ok(store().purge_deleted_samples());
    EXPECT_EQ(words(), (Words{"beta", "firefox", "shared"}));

    add(7300, 7400, "Delta");
    ok(store().delete_samples_before(3850));  // part of an hour: Beta started before
    EXPECT_EQ(words(), (Words{"delta", "firefox"}));
    EXPECT_EQ(found("delta"), (Hits{"7300-7400 Delta"}));
    add(11000, 11100, "Epsilon");
    ok(store().delete_samples_before(10800));  // Delta's whole hour goes
    EXPECT_EQ(words(), (Words{"epsilon", "firefox"}));
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT hour) FROM search_hour"), 1) << "Epsilon's alone";

    ok(store().delete_all_activity());
    EXPECT_EQ(words(), Words{});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM search_hour"), 0);
}

// A file from before the index gets it when it is opened, built from its rows.
TEST_F(SearchTest, AnOlderFileGetsItsWordIndexWhenOpened) {
    add(100, 200, "Quarterly report");
    add(7200, 7300, "Budget review");
    close();
    by_another_program(
        "DROP TRIGGER search_queue_added; DROP TRIGGER search_queue_changed; "
        "DROP TABLE search_queue; DROP TABLE search_hour; DROP TABLE search_word;");
    EXPECT_EQ(found("review"), (Hits{"7200-7300 Budget review"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM search_word"), 5);  // and "firefox"
    add(7400, 7500, "Later review");
    EXPECT_EQ(found("review").size(), 2u);
}

// The file stays an ordinary database: another program can add and change
// rows, with the store closed or open, and a search finds what it wrote.
TEST_F(SearchTest, RowsWrittenByAnotherProgramAreFound) {
    add(100, 200, "Quarterly report");
    close();
    by_another_program(
        "INSERT INTO activity_sample (start,end,program,title,private) "
        "VALUES (7200,7300,'code','Budget review',0);"
        "UPDATE activity_sample SET title='Yearly summary' WHERE start=100;");
    EXPECT_EQ(found("review"), (Hits{"7200-7300 Budget review"}));
    EXPECT_EQ(found("summary"), (Hits{"100-200 Yearly summary"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM search_queue"), 0) << "taken in at the open";
    // While the store is open: taken in before the next search.
    by_another_program(
        "INSERT INTO activity_sample (start,end,program,title,private) "
        "VALUES (90000,90100,'code','Offsite agenda',0);"
        "UPDATE activity_sample SET note='agenda draft', start=180000, end=180100 "
        "WHERE start=7200;");
    EXPECT_EQ(found("agenda"), (Hits{"180000-180100 Budget review", "90000-90100 Offsite agenda"}));
    // The program's own writes go into the index at once and never wait.
    add(200000, 200100, "Own row");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM search_queue"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM search_word WHERE word='own'"), 1);
}

// A file whose index triggers called this program's own function (which no
// other program has) loses them when opened, and its index is built again.
TEST_F(SearchTest, TriggersOnlyThisProgramCouldRunAreDroppedFromOlderFiles) {
    add(100, 200, "Über plans");
    close();
    by_another_program(
        "DROP TRIGGER search_queue_added; DROP TRIGGER search_queue_changed; "
        "DROP TABLE search_queue; "
        "UPDATE search_word SET word='Über' WHERE word='über';"
        "CREATE TRIGGER search_row_added AFTER INSERT ON activity_sample BEGIN "
        "SELECT search_index_row(new.start, new.program, new.title, new.path_or_url, new.note); "
        "END;"
        "CREATE TRIGGER search_row_changed AFTER UPDATE OF title ON activity_sample BEGIN "
        "SELECT search_index_row(new.start, new.program, new.title, new.path_or_url, new.note); "
        "END;");
    store();
    close();
    by_another_program(
        "INSERT INTO activity_sample (start,end,program,title,private) "
        "VALUES (7200,7300,'code','Budget review',0);"
        "UPDATE activity_sample SET title='Budget plans' WHERE start=7200;");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_schema WHERE name LIKE 'search_row_%'"), 0);
    EXPECT_EQ(found("plans"), (Hits{"7200-7300 Budget plans", "100-200 Über plans"}));
    EXPECT_EQ(found("über"), (Hits{"100-200 Über plans"}));
}

TEST(SearchParts, HitJson) {
    JsonWriter out;
    write_search_hit(out, {10, 20, "code", "main.cpp", std::nullopt, 4, std::nullopt});
    EXPECT_EQ(
        out.str(),
        R"({"start":10,"end":20,"program":"code","title":"main.cpp","place":null,"clientId":4,"note":null})");
}

}  // namespace
}  // namespace tidemark::testing

#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <vector>

#include "store_fixture.hpp"

namespace tidemark::testing {
namespace {

using Lines = std::vector<std::string>;

// The first column of every row of `sql`, as text (queries build the line).
Lines lines(Db& db, const std::string& sql) {
    return ok(db.select_rows(sql, [](const Statement& row) { return row.text(0); }));
}

Db raw_db(const std::string& path) {
    return ok(Db::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
}

const char* kSchemaQuery =
    "SELECT type||' '||name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name";
const char* kClientsQuery =
    "SELECT id||'|'||name||'|'||ifnull(non_billable,'null')||'|'||ifnull(remote_id,'null')"
    "||'|'||fallback_is_general FROM client ORDER BY id";
const char* kRulesQuery =
    "SELECT id||'|'||kind||'|'||pattern||'|'||client_id||'|'||hits||'|'||ifnull(spec,'null') "
    "FROM rule ORDER BY id";

// The oldest layout of the file: first columns only, `rule` with its
// uniqueness constraint, no later tables.
void write_first_form(const std::string& path) {
    Db db = raw_db(path);
    ok(db.exec(R"sql(
CREATE TABLE activity_sample (id INTEGER PRIMARY KEY, start INTEGER NOT NULL, end INTEGER NOT NULL,
  program TEXT NOT NULL, title TEXT NOT NULL, path_or_url TEXT, private INTEGER NOT NULL);
CREATE INDEX idx_sample_start ON activity_sample(start);
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE consent (version INTEGER NOT NULL, accepted_at INTEGER NOT NULL);
CREATE TABLE client (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE);
CREATE TABLE rule (id INTEGER PRIMARY KEY, kind TEXT NOT NULL, pattern TEXT NOT NULL COLLATE NOCASE,
  client_id INTEGER NOT NULL, hits INTEGER NOT NULL DEFAULT 1, UNIQUE(kind, pattern));
INSERT INTO activity_sample VALUES (7, 100, 160, 'code', 'main.cpp', NULL, 0);
INSERT INTO client VALUES (3, 'Acme');
INSERT INTO rule VALUES (4, 'title', 'acme', 3, 2);
INSERT INTO rule VALUES (9, 'program', 'excel', 3, 1);
INSERT INTO settings VALUES ('welcome_back', '0');
INSERT INTO consent VALUES (4, 50);
)sql"));
}

TEST_F(StoreTest, NewFileHoldsEveryTableTheIndexTheFlagAndFivePseudoClients) {
    Db& db = store().db();
    EXPECT_EQ(
        lines(db, kSchemaQuery),
        (Lines{"index idx_sample_deleted", "index idx_sample_end", "index idx_sample_start",
               "table activity_sample", "table client", "table consent", "table day_sync",
               "table icon_failure", "table program_icon", "table program_name", "table rule",
               "table search_hour", "table search_queue", "table search_word", "table settings",
               "trigger search_queue_added", "trigger search_queue_changed"}));
    EXPECT_EQ(ok(store().rule_table_v2_flag()), "1");
    EXPECT_EQ(
        lines(db, kClientsQuery),
        (Lines{"1|nb:admin|admin|null|0", "2|nb:meetings|meetings|null|0",
               "3|nb:break|break|null|0", "4|nb:leave|leave|null|0", "5|nb:other|other|null|0"}));
    // The current rule table has `spec` and lets two rules look for the same text.
    exec(
        "INSERT INTO rule (kind,pattern,client_id,spec) VALUES "
        "('title','x',1,'{}'),('title','X',2,NULL)");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rule"), 2);
}

TEST_F(StoreTest, ReopeningChangesNothing) {
    ok(store().set_setting("welcome_back", "0"));
    const Lines schema =
        lines(store().db(), "SELECT ifnull(sql,name) FROM sqlite_master ORDER BY name");
    const Lines clients = lines(store().db(), kClientsQuery);
    close();
    EXPECT_EQ(lines(store().db(), "SELECT ifnull(sql,name) FROM sqlite_master ORDER BY name"),
              schema);
    EXPECT_EQ(lines(store().db(), kClientsQuery), clients);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM settings"), 2);
}

TEST_F(StoreTest, FirstFormFileIsUpgradedInPlaceKeepingEveryRow) {
    write_first_form(db_path());
    Db& db = store().db();
    EXPECT_EQ(lines(db, kRulesQuery), (Lines{"4|title|acme|3|2|null", "9|program|excel|3|1|null"}));
    EXPECT_EQ(
        lines(db, kClientsQuery),
        (Lines{"3|Acme|null|null|0", "4|nb:admin|admin|null|0", "5|nb:meetings|meetings|null|0",
               "6|nb:break|break|null|0", "7|nb:leave|leave|null|0", "8|nb:other|other|null|0"}));
    EXPECT_EQ(lines(db,
                    "SELECT id||'|'||confirmed||'|'||ifnull(client_id,'null')||'|'||"
                    "ifnull(note,'null')||'|'||ifnull(deleted_at,'null') FROM activity_sample"),
              (Lines{"7|0|null|null|null"}));
    EXPECT_EQ(ok(store().get_setting("welcome_back")), "0");
    EXPECT_EQ(ok(store().latest_consent_version()), 4);
    exec("INSERT INTO rule (kind,pattern,client_id) VALUES ('title','ACME',3)");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rule WHERE kind='title'"), 2);
}

TEST_F(StoreTest, AStoredRebuildFlagOfAnyValueSkipsTheRebuild) {
    write_first_form(db_path());
    {
        Db db = raw_db(db_path());
        ok(db.exec("INSERT INTO settings VALUES ('rule_table_v2','0')"));
    }
    // Still the first form: the constraint on (kind, pattern) holds.
    auto duplicate =
        store().db().exec("INSERT INTO rule (kind,pattern,client_id) VALUES ('title','acme',3)");
    ASSERT_FALSE(duplicate);
    EXPECT_NE(duplicate.error().find("UNIQUE constraint failed"), std::string::npos);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM pragma_table_info('rule') WHERE name='spec'"), 1);
}

TEST_F(StoreTest, AFailedUpgradeLeavesTheFileAsItWasAndTheNextOpenSucceeds) {
    write_first_form(db_path());
    {
        // Make the last statement of the rule rebuild fail, after the old
        // table has already been dropped inside the upgrade.
        Db db = raw_db(db_path());
        ok(db.exec(
            "CREATE TRIGGER refuse_flag BEFORE INSERT ON settings WHEN NEW.key='rule_table_v2' "
            "BEGIN SELECT RAISE(ABORT,'refused for the test'); END;"));
    }
    auto failed = open_store(db_path());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "refused for the test");

    {
        Db db = raw_db(db_path());
        EXPECT_EQ(lines(db, kSchemaQuery),
                  (Lines{"index idx_sample_start", "table activity_sample", "table client",
                         "table consent", "table rule", "table settings", "trigger refuse_flag"}));
        EXPECT_EQ(lines(db, "SELECT id||'|'||kind||'|'||pattern FROM rule ORDER BY id"),
                  (Lines{"4|title|acme", "9|program|excel"}));
        ok(db.exec("DROP TRIGGER refuse_flag"));
    }
    EXPECT_EQ(lines(store().db(), kRulesQuery),
              (Lines{"4|title|acme|3|2|null", "9|program|excel|3|1|null"}));
}

TEST_F(StoreTest, SeedingGoesByKindKeyNotByName) {
    exec("UPDATE client SET name='Paperwork' WHERE non_billable='admin'");
    exec("DELETE FROM client WHERE non_billable='leave'");
    close();
    EXPECT_EQ(
        lines(store().db(), kClientsQuery),
        (Lines{"1|Paperwork|admin|null|0", "2|nb:meetings|meetings|null|0",
               "3|nb:break|break|null|0", "5|nb:other|other|null|0", "6|nb:leave|leave|null|0"}));
}

TEST_F(StoreTest, AnOldClientHoldingAPseudoClientNameStopsTheOpen) {
    {
        Db db = raw_db(db_path());
        ok(
            db.exec("CREATE TABLE client (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE "
                    "COLLATE NOCASE);"
                    "INSERT INTO client VALUES (1, 'NB:Admin');"));
    }
    auto failed = open_store(db_path());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "UNIQUE constraint failed: client.name");
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(StoreTest, AFileTheProgramCannotUseIsRefusedInOneSentenceAndLeftUnchanged) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> write;
        std::string says;
    };
    const Case cases[] = {
        {"a table without a column the program needs",
         [](const std::string& path) {
             ok(raw_db(path).exec(
                 "CREATE TABLE activity_sample (id INTEGER PRIMARY KEY, "
                 "start INTEGER, end INTEGER, program TEXT, path_or_url TEXT, private INTEGER);"
                 "INSERT INTO activity_sample VALUES (1, 5, 9, 'x', NULL, 0);"));
         },
         "was made by another program or a newer Tidemark (its table activity_sample has no "
         "column title), so Tidemark left it unchanged and cannot use it."},
        {"not a database",
         [](const std::string& path) { std::ofstream(path) << std::string(4096, 'x'); },
         "cannot be read as a database (file is not a database), so Tidemark left it "
         "unchanged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(db_path());
        c.write(db_path());
        const std::string before = file_bytes(db_path());
        auto refused = open_store(db_path());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(),
                  (c.what[0] == 'n' ? "The file " : "The database ") + db_path() + " " + c.says);
        EXPECT_EQ(file_bytes(db_path()), before);
        EXPECT_FALSE(std::filesystem::exists(db_path() + "-wal"));
    }
}

TEST_F(StoreTest, AnUnopenableFileGivesTheDatabaseText) {
    auto failed =
        open_store((std::filesystem::path(db_path()) / "missing-folder" / "x.db").string());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "unable to open database file");
}

}  // namespace
}  // namespace tidemark::testing

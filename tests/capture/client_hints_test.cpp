#include "capture/client_hints.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>

namespace tidemark {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;
namespace fs = std::filesystem;

// A fixed "now" with a fraction of a second, so the 1800 s edge is exact.
const system_clock::time_point kNow =
    system_clock::time_point(seconds(1'900'000'000)) + std::chrono::milliseconds(250);

const HintClient kClients[] = {
    {1, "Acme", "srv-acme"},
    {2, "Birch Dental", std::nullopt},
    {3, "Meetings", std::nullopt},
    {4, "Zed", "SRV-ACME"},
};

class HintFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tidemark-hints-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes a hint file last written `age` before kNow.
    void write(const std::string& name, const std::string& text,
               system_clock::duration age = seconds(10)) {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        auto at =
            std::chrono::duration_cast<std::chrono::nanoseconds>((kNow - age).time_since_epoch());
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = at.count() / 1'000'000'000;
        times[0].tv_nsec = times[1].tv_nsec = at.count() % 1'000'000'000;
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    }

    std::optional<int64_t> find(std::string_view program, std::string_view title) {
        return find_client_hint(dir_, program, title, kClients, kNow);
    }

    fs::path dir_;
};

std::string hint(std::string_view app, std::string_view fields) {
    return R"({"version": 1, "app": ")" + std::string(app) + R"(", "program": "chrome", )" +
           std::string(fields) + "}";
}

TEST_F(HintFolder, FreshnessEdgeAndFileNames) {
    write("fresh.json", hint("A", R"("clientId": "srv-acme")"));
    EXPECT_EQ(find("chrome", "anything"), 1);

    fs::remove(dir_ / "fresh.json");
    write("edge.json", hint("A", R"("client": "zed")"), seconds(kHintFreshSecs));
    EXPECT_EQ(find("chrome", ""), 4) << "exactly 1800 s old still counts";

    fs::remove(dir_ / "edge.json");
    write("old.json", hint("A", R"("client": "zed")"),
          seconds(kHintFreshSecs) + std::chrono::nanoseconds(1));
    write("older.json", hint("A", R"("client": "zed")"), seconds(kHintFreshSecs + 1));
    EXPECT_EQ(find("chrome", ""), std::nullopt);

    fs::remove(dir_ / "old.json");
    fs::remove(dir_ / "older.json");
    write("future.json", hint("A", R"("client": "acme")"), -seconds(86400));
    EXPECT_EQ(find("chrome", ""), 1);

    fs::remove(dir_ / "future.json");
    write("upper.JSON", hint("A", R"("client": "acme")"));
    write("part.json.tmp", hint("A", R"("client": "acme")"));
    write(".json", hint("A", R"("client": "acme")"));
    fs::create_directory(dir_ / "sub");
    write("sub/inner.json", hint("A", R"("client": "acme")"));
    fs::create_directory(dir_ / "dir.json");
    EXPECT_EQ(find("chrome", ""), std::nullopt);

    write("a.b.json", hint("A", R"("client": "acme")"));
    EXPECT_EQ(find("chrome", ""), 1);
}

TEST_F(HintFolder, UnreadableEntriesAreSkippedWithoutBlocking) {
    ASSERT_EQ(::mkfifo((dir_ / "pipe.json").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir_ / "zero.json").c_str()), 0);
    write("big.json",
          hint("A", R"("client": "acme", "pad": ")" + std::string(kMaxHintFileBytes, ' ') + "\""));
    write("bom.json", "\xEF\xBB\xBF" + hint("A", R"("client": "acme")"));
    write("latin1.json", hint("A", "\"client\": \"Caf\xE9\""));
    EXPECT_EQ(find("chrome", ""), std::nullopt);

    write("ok.json", hint("A", R"("client": "birch dental")"));
    EXPECT_EQ(find("chrome", ""), 2);
}

TEST_F(HintFolder, TwoHintsAreToldApartByTheTitle) {
    write("one.json", hint("Ledger", R"("client": "acme")"));
    write("two.json", hint("Planner", R"("client": "birch dental")"));
    EXPECT_EQ(find("chrome", "Q3 figures - LEDGER - Browser"), 1);
    EXPECT_EQ(find("chrome", "planner: week 12"), 2);
    EXPECT_EQ(find("chrome", "Inbox"), std::nullopt) << "neither app in the title";
    EXPECT_EQ(find("chrome", ""), std::nullopt);
    // Both apps in the title: the first that resolves, in listing order.
    std::optional<int64_t> both = find("chrome", "Ledger and Planner");
    EXPECT_TRUE(both == 1 || both == 2);
    // Another program's hints do not count; "chrome.exe" is not "chrome".
    EXPECT_EQ(find("CHROME", "ledger"), 1);
    EXPECT_EQ(find("chrome.exe", "ledger"), std::nullopt);
    EXPECT_EQ(find("firefox", "ledger"), std::nullopt);
}

TEST_F(HintFolder, ACacheReadsAFileAgainOnlyWhenItChangesAndBoundsEachLookup) {
    const std::string pad(1000, ' ');
    for (int i = 0; i < 5; ++i) {
        write("h" + std::to_string(i) + ".json",
              hint("A" + std::to_string(i), R"("client": "acme", "pad": ")" + pad + "\""));
    }
    ClientHintCache cache(2500);  // two of the files per lookup
    auto found = [&] { return cache.read(dir_, "chrome", kNow).size(); };
    EXPECT_EQ(found(), 2u);
    EXPECT_EQ(found(), 4u);
    EXPECT_EQ(found(), 5u);
    EXPECT_EQ(cache.files_read(), 5u);
    EXPECT_EQ(found(), 5u);
    EXPECT_EQ(cache.files_read(), 5u) << "an unchanged folder is only listed";

    write("h1.json", hint("A1", R"("client": "birch dental")"));  // another size
    write("h2.json", hint("B2", R"("client": "acme", "pad": ")" + pad + "\""), seconds(11));
    EXPECT_EQ(found(), 5u);
    EXPECT_EQ(cache.files_read(), 7u);
    EXPECT_EQ(cache.find(dir_, "chrome", "a1", kClients, kNow), 2);

    fs::remove(dir_ / "h0.json");
    EXPECT_EQ(found(), 4u);
    // A file past its freshness drops out without being read.
    EXPECT_EQ(cache.read(dir_, "chrome", kNow + seconds(kHintFreshSecs)).size(), 0u);
    EXPECT_EQ(cache.files_read(), 7u);
}

TEST_F(HintFolder, MissingFolderGivesNothing) {
    EXPECT_EQ(find_client_hint(dir_ / "absent", "chrome", "", kClients, kNow), std::nullopt);
    EXPECT_TRUE(read_client_hints(dir_ / "absent", "chrome", kNow).empty());
}

TEST(ClientHint, ParseRules) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {R"({"version":1,"app":" Ledger ","program":" chrome ","clientId":" srv "})", true},
        {R"({"version":1,"app":"L","program":"p","client":"Acme"}   )", true},
        {R"({"version":1.0,"app":"L","program":"p","client":"Acme"})", false},
        {R"({"version":1e0,"app":"L","program":"p","client":"Acme"})", false},
        {R"({"version":"1","app":"L","program":"p","client":"Acme"})", false},
        {R"({"version":2,"app":"L","program":"p","client":"Acme"})", false},
        {R"({"app":"L","program":"p","client":"Acme"})", false},
        {R"([{"version":1,"app":"L","program":"p","client":"Acme"}])", false},
        {R"({"version":1,"app":"L","program":"p","client":"Acme"} x)", false},
        {R"({"version":1,"app":"  ","program":"p","client":"Acme"})", false},
        {R"({"version":1,"app":7,"program":"p","client":"Acme"})", false},
        {R"({"version":1,"app":"L","client":"Acme"})", false},
        {R"({"version":1,"app":"L","program":"p","clientId":"   "})", false},
        {R"({"version":1,"app":"L","program":"p","clientId":5})", false},
        {"\xEF\xBB\xBF{\"version\":1,\"app\":\"L\",\"program\":\"p\",\"client\":\"A\"}", false},
        {"{\"version\":1,\"app\":\"L\",\"program\":\"p\",\"client\":\"A\xFF\"}", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_client_hint(c.text).has_value(), c.valid) << c.text;
    }

    std::optional<ClientHint> h = parse_client_hint(
        "{\"version\":1,\"app\":\"\xE3\x80\x80Ledger\xC2\xA0\",\"program\":\" chrome \","
        "\"client\":\"x\",\"client\":\" Acme \",\"clientId\":\"  \"}");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->app, "Ledger");
    EXPECT_EQ(h->program, "chrome");
    EXPECT_EQ(h->client, "Acme") << "a repeated key counts with its last value";
    EXPECT_EQ(h->client_id, std::nullopt);
}

TEST(ClientHint, ResolveByServerIdThenName) {
    auto resolve = [](std::optional<std::string> id, std::optional<std::string> name) {
        return resolve_hint_client(ClientHint{"app", "p", std::move(id), std::move(name)},
                                   kClients);
    };
    EXPECT_EQ(resolve("srv-acme", std::nullopt), 1);
    EXPECT_EQ(resolve("SRV-ACME", std::nullopt), 4) << "server ids keep letter case";
    EXPECT_EQ(resolve("Srv-Acme", std::nullopt), std::nullopt);
    EXPECT_EQ(resolve("unknown", "BIRCH DENTAL"), 2) << "falls back to the name";
    EXPECT_EQ(resolve("srv-acme", "Zed"), 1) << "the id wins when it matches";
    EXPECT_EQ(resolve(std::nullopt, "Birch"), std::nullopt);

    const HintClient padded[] = {{9, " Acme", std::nullopt}};
    EXPECT_EQ(resolve_hint_client(ClientHint{"a", "p", std::nullopt, "acme"}, padded), std::nullopt)
        << "stored names are not trimmed";
}

TEST(ClientHint, FolderFromEnvironment) {
    using Env = std::map<std::string, std::string>;
    auto folder = [](const Env& env) {
        return hints_folder([&](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        });
    };
    const Env all = {{"TIDEMARK_HINTS_DIR", "/h"},
                     {"LOCALAPPDATA", "/l"},
                     {"XDG_DATA_HOME", "/x"},
                     {"HOME", "/home/u"}};
    EXPECT_EQ(folder(all), fs::path("/h"));
    Env env = all;
    env["TIDEMARK_HINTS_DIR"] = "/bad\xFF";
    EXPECT_EQ(folder(env), fs::path("/l/Marrowfen/tidemark-hints"));
    env.erase("LOCALAPPDATA");
    EXPECT_EQ(folder(env), fs::path("/x/Marrowfen/tidemark-hints"));
    env["XDG_DATA_HOME"] = "relative/data";
    EXPECT_EQ(folder(env), fs::path("/home/u/.local/share/Marrowfen/tidemark-hints"));
    env.erase("HOME");
    EXPECT_EQ(folder(env), std::nullopt);
    EXPECT_EQ(folder({{"TIDEMARK_HINTS_DIR", ""}, {"LOCALAPPDATA", "/l"}}),
              fs::path("/l/Marrowfen/tidemark-hints"));
}

}  // namespace
}  // namespace tidemark

// Databases of heavy use over a month, a year and three years, for benchmarks.
//
// 22, 250 or 750 working days (Monday to Friday, UTC days from 2025-01-06),
// each with 2,000 stretches of activity from 08:00 on: 44,000, 500,000 or
// 1,500,000 rows. A handful of programs with varied titles, web places and
// folders; local clients, some of the time assigned and, on days more than a
// week before the last, confirmed; a few notes, private and binned stretches.
// About one title in 50,000 holds the rare word "zanzibar". 200 rules of
// every kind, as a long-time user gathers them. The shorter histories are the
// first days of the longer ones. The content is the same on every run (a
// fixed pseudo-random sequence).
//
// Generating takes seconds, so each file is kept in a cache folder under a
// name that carries its size and kHistoryDbVersion: change the version
// whenever the content changes. Header-only so that every benchmark program
// can use it.
//
// Not thread-safe: call from one thread.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rules/rule_rows.hpp"
#include "store/store.hpp"

namespace tidemark::bench {

inline constexpr int kHistoryDbVersion = 3;

// How many working days a generated history holds.
enum class History : int { month = 22, year = 250, three_years = 750 };
inline constexpr History kHistories[] = {History::month, History::year, History::three_years};
inline constexpr int history_days(History h) { return static_cast<int>(h); }
inline const char* history_name(History h) {
    switch (h) {
        case History::month:
            return "month";
        case History::year:
            return "year";
        case History::three_years:
            return "3years";
    }
    return "?";
}

inline constexpr int kYearDays = history_days(History::year);
inline constexpr int kStretchesPerDay = 2000;
// Midnight (UTC) of Monday 2025-01-06, the first working day.
inline constexpr int64_t kFirstWorkingDay = 1736121600;
// The histories' days are UTC days: the rules read them at offset 0.
inline constexpr int64_t kHistoryOffset = 0;
inline constexpr int64_t kWorkdayStartSecs = 8 * 3600;
// A word that occurs in about one title of 50,000.
inline constexpr std::string_view kRareWord = "zanzibar";

// Midnight of the working day `index` (0 for the first).
inline int64_t working_day_start(int index) {
    const int64_t week = index / 5;
    const int64_t weekday = index % 5;
    return kFirstWorkingDay + (week * 7 + weekday) * 86400;
}

// The folder that keeps generated benchmark files: bench-cache beside the
// bin folder of the running benchmark (build/bench-cache).
inline std::filesystem::path bench_cache_dir() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::temp_directory_path() / "tidemark-bench-cache";
    return exe.parent_path().parent_path() / "bench-cache";
}

namespace detail {

// splitmix64: a small generator whose sequence is the same everywhere.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    bool chance(int percent) { return below(1000) < percent * 10; }
};

template <typename T, size_t N>
const T& pick(Random& random, const std::array<T, N>& items) {
    return items[static_cast<size_t>(random.below(static_cast<int>(N)))];
}

struct Program {
    std::string_view name;
    int weight;  // share of the day in percent
    enum class Place { None, Web, Folder } place;
};

constexpr std::array<Program, 8> kPrograms{{
    {"code", 28, Program::Place::None},
    {"firefox", 18, Program::Place::Web},
    {"chrome", 12, Program::Place::Web},
    {"slack", 12, Program::Place::None},
    {"OUTLOOK", 10, Program::Place::None},
    {"EXCEL", 8, Program::Place::None},
    {"explorer", 6, Program::Place::Folder},
    {"Zoom", 6, Program::Place::None},
}};

constexpr std::array<std::string_view, 12> kSubjects{
    "quarterly report", "invoice",       "budget review", "release notes",
    "onboarding plan",  "design review", "tax return",    "contract draft",
    "sprint board",     "customer call", "roadmap",       "expense claim"};
constexpr std::array<std::string_view, 10> kCompanies{
    "Acme",         "Brightwater",   "Cobalt Labs", "Fernhill",     "Gale & Co",
    "Harbor Print", "Juniper Legal", "Kestrel",     "Lumen Dental", "Oakridge"};
constexpr std::array<std::string_view, 8> kSites{
    "docs.example.com/document", "mail.example.com/inbox",    "github.example.org/pulls",
    "wiki.example.net/page",     "calendar.example.com/week", "crm.example.com/accounts",
    "news.example.org/article",  "shop.example.com/cart"};
constexpr std::array<std::string_view, 6> kFolders{
    "C:\\Users\\me\\Documents",   "C:\\Users\\me\\Downloads", "D:\\Clients", "C:\\Projects",
    "\\\\server\\share\\Finance", "C:\\Users\\me\\Desktop"};

inline const Program& pick_program(Random& random) {
    int roll = random.below(100);
    for (const Program& program : kPrograms) {
        if (roll < program.weight) return program;
        roll -= program.weight;
    }
    return kPrograms[0];
}

inline std::string make_title(Random& random, const Program& program, int64_t serial) {
    std::string title(pick(random, kSubjects));
    title += " - ";
    title += pick(random, kCompanies);
    title += " #";
    title += std::to_string(serial % 997);
    // About ten titles a year hold the rare word.
    if (serial % 49999 == 7) title += " zanzibar";
    title += " - ";
    title += program.name;
    return title;
}

// 200 rules in the mix a long-time user gathers: plain ones learnt from
// assignments (some of which catch the history's programs, titles and
// places) and edited ones with extra conditions, exceptions, days and hours.
inline DbResult<void> add_rules(Store& store) {
    const std::array<std::string_view, 8> programs{"code",    "firefox", "chrome",   "slack",
                                                   "OUTLOOK", "EXCEL",   "explorer", "Zoom"};
    const std::array<std::string_view, 6> words{"invoice", "roadmap", "Acme",
                                                "Kestrel", "budget",  "tax"};
    const std::array<std::string_view, 5> places{"crm.example.com", "github.example.org",
                                                 "mail.example.com", "D:\\Clients", "wiki"};
    for (int i = 0; i < 200; ++i) {
        Rule r;
        r.client_id = 1 + i % 10;
        const std::string serial = std::to_string(i);
        switch (i % 4) {
            case 0:
                r.kind = RuleKind::TitleKeyword;
                r.pattern = i < 24 ? std::string(words[i % words.size()]) + " #" + std::to_string(i)
                                   : "project " + serial;
                break;
            case 1:
                r.kind = RuleKind::Location;
                r.pattern =
                    i < 20 ? std::string(places[i % places.size()]) + "/" + std::to_string(i % 40)
                           : "intranet.example/" + serial;
                break;
            case 2:
                r.kind = RuleKind::Program;
                r.pattern = i < 16 ? std::string(programs[i % programs.size()]) : "tool" + serial;
                break;
            default:
                r.kind = RuleKind::Meeting;
                r.pattern = "standup " + serial;
                break;
        }
        if (i % 5 == 0) {
            r.spec.extra = {{RuleKind::TitleKeyword, MatchOp::Contains, std::string(words[i % 6])}};
            r.spec.except = {{RuleKind::Location, MatchOp::StartsWith, "news"}};
        }
        if (i % 7 == 0) r.spec.days = {0, 1, 2, 3, 4};
        if (i % 9 == 0) {
            r.spec.from_min = 480;
            r.spec.to_min = 1080;
        }
        if (i % 11 == 0) r.spec.order = i % 3;
        if (auto written = write_rule(store, r); !written) return std::unexpected(written.error());
    }
    return {};
}

inline DbResult<void> fill_history(Store& store, int days) {
    std::vector<int64_t> clients;
    for (const std::string_view company : kCompanies) {
        auto client = store.add_client_named(company);
        if (!client) return std::unexpected(client.error());
        clients.push_back(client->id);
    }
    return store.transaction([&]() -> DbResult<void> {
        auto insert = store.db().prepare(
            "INSERT INTO activity_sample (start,end,program,title,path_or_url,private,client_id,"
            "confirmed,note,deleted_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)");
        if (!insert) return std::unexpected(insert.error());
        Random random{20250106};
        int64_t serial = 0;
        const int64_t last_day = working_day_start(days - 1);
        for (int day = 0; day < days; ++day) {
            const int64_t day_start = working_day_start(day);
            int64_t t = day_start + kWorkdayStartSecs;
            for (int i = 0; i < kStretchesPerDay; ++i, ++serial) {
                const Program& program = pick_program(random);
                const int64_t length = 5 + random.below(23);
                std::optional<std::string> place;
                if (program.place == Program::Place::Web) {
                    place =
                        std::string(pick(random, kSites)) + "/" + std::to_string(random.below(40));
                } else if (program.place == Program::Place::Folder) {
                    place = std::string(pick(random, kFolders));
                }
                std::optional<int64_t> client;
                if (random.chance(40))
                    client = clients[static_cast<size_t>(random.below(int(clients.size())))];
                const bool confirmed = client && day_start < last_day - 7 * 86400;
                std::optional<std::string> note;
                if (random.chance(1)) note = "talked about " + std::string(pick(random, kSubjects));
                std::optional<int64_t> deleted_at;
                if (random.chance(1) && !confirmed) deleted_at = t + 3600;
                insert->reset();
                insert->bind_all(t, t + length, program.name, make_title(random, program, serial),
                                 place, random.chance(1) ? 1 : 0, client, confirmed ? 1 : 0, note,
                                 deleted_at);
                auto done = insert->step();
                if (!done) return std::unexpected(done.error());
                t += length + (random.chance(3) ? random.below(300) : 0);
            }
        }
        return add_rules(store);
    });
}

}  // namespace detail

// The path of the generated history in `folder`, generated there first when
// it is not there yet (under a temporary name, renamed when complete, so that
// an interrupted run never leaves a half-filled file behind).
inline DbResult<std::filesystem::path> history_db(const std::filesystem::path& folder,
                                                  History history = History::year) {
    const std::string stem =
        std::string(history_name(history)) + "-v" + std::to_string(kHistoryDbVersion);
    const auto path = folder / (stem + ".db");
    std::error_code error;
    if (std::filesystem::exists(path, error)) return path;
    std::filesystem::create_directories(folder, error);
    const auto partial = folder / (stem + ".db.partial-" + std::to_string(::getpid()));
    std::filesystem::remove(partial, error);
    {
        auto store = open_store(partial.string());
        if (!store) return std::unexpected(store.error());
        if (auto filled = detail::fill_history(*store, history_days(history)); !filled) {
            std::filesystem::remove(partial, error);
            return std::unexpected(filled.error());
        }
    }
    std::filesystem::rename(partial, path, error);
    if (error) return std::unexpected("Cannot keep the generated database: " + error.message());
    return path;
}

// A private copy of a generated history as "tidemark.db" in a temporary
// folder of its own, so that a run may change it; the folder goes with the
// object. Ends the program with a message when the copy cannot be made.
class HistoryDbCopy {
  public:
    explicit HistoryDbCopy(History history = History::year) {
        auto cached = history_db(bench_cache_dir(), history);
        if (!cached) fail(cached.error());
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tidemark-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) fail("cannot create a temporary folder");
        folder_ = pattern;
        std::error_code error;
        std::filesystem::copy_file(*cached, path(), error);
        if (error) fail(error.message());
    }
    ~HistoryDbCopy() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    HistoryDbCopy(const HistoryDbCopy&) = delete;
    HistoryDbCopy& operator=(const HistoryDbCopy&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path path() const { return folder_ / "tidemark.db"; }
    // The copy opened as a Store.
    Store open() const {
        auto store = open_store(path().string());
        if (!store) fail(store.error());
        return std::move(*store);
    }

  private:
    [[noreturn]] static void fail(const std::string& why) {
        std::fprintf(stderr, "history database: %s\n", why.c_str());
        std::exit(1);
    }
    std::filesystem::path folder_;
};

}  // namespace tidemark::bench

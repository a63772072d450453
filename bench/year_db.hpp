// A database of one year of heavy use, for benchmarks.
//
// 250 working days (Monday to Friday, UTC days from 2025-01-06), each with
// 2,000 stretches of activity from 08:00 on: 500,000 rows. A handful of
// programs with varied titles, web places and folders; local clients, some of
// the time assigned and, on days more than a week old, confirmed; a few notes,
// private and binned stretches. A few titles hold the rare word "zanzibar".
// The content is the same on every run (a fixed pseudo-random sequence).
//
// Generating takes a few seconds, so the file is kept in a cache folder under
// a name that carries kYearDbVersion: change the version whenever the content
// changes. Header-only so that every benchmark program can use it.
//
// Not thread-safe: call from one thread.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.hpp"

namespace tidemark::bench {

inline constexpr int kYearDbVersion = 1;
inline constexpr int kYearDays = 250;
inline constexpr int kStretchesPerDay = 2000;
// Midnight (UTC) of Monday 2025-01-06, the first working day.
inline constexpr int64_t kYearFirstDay = 1736121600;
inline constexpr int64_t kWorkdayStartSecs = 8 * 3600;
// A word that occurs in only a few titles of the year.
inline constexpr std::string_view kRareWord = "zanzibar";

// Midnight of the working day `index` (0 to kYearDays - 1).
inline int64_t year_day_start(int index) {
    const int64_t week = index / 5;
    const int64_t weekday = index % 5;
    return kYearFirstDay + (week * 7 + weekday) * 86400;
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
    // About ten titles in the year hold the rare word.
    if (serial % 49999 == 7) title += " zanzibar";
    title += " - ";
    title += program.name;
    return title;
}

inline DbResult<void> fill_year(Store& store) {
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
        const int64_t last_day = year_day_start(kYearDays - 1);
        for (int day = 0; day < kYearDays; ++day) {
            const int64_t day_start = year_day_start(day);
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
        return {};
    });
}

}  // namespace detail

// The path of the year database in `folder`, generated there first when it
// is not there yet (under a temporary name, renamed when complete, so that an
// interrupted run never leaves a half-filled file behind).
inline DbResult<std::filesystem::path> year_db(const std::filesystem::path& folder) {
    const auto path = folder / ("year-v" + std::to_string(kYearDbVersion) + ".db");
    std::error_code error;
    if (std::filesystem::exists(path, error)) return path;
    std::filesystem::create_directories(folder, error);
    const auto partial = folder / ("year-v" + std::to_string(kYearDbVersion) + ".db.partial-" +
                                   std::to_string(::getpid()));
    std::filesystem::remove(partial, error);
    {
        auto store = open_store(partial.string());
        if (!store) return std::unexpected(store.error());
        if (auto filled = detail::fill_year(*store); !filled) {
            std::filesystem::remove(partial, error);
            return std::unexpected(filled.error());
        }
    }
    std::filesystem::rename(partial, path, error);
    if (error) return std::unexpected("Cannot keep the generated database: " + error.message());
    return path;
}

// A private copy of the year database as "tidemark.db" in a temporary folder
// of its own, so that a run may change it; the folder goes with the object.
// Ends the program with a message when the copy cannot be made.
class YearDbCopy {
  public:
    YearDbCopy() {
        auto cached = year_db(bench_cache_dir());
        if (!cached) fail(cached.error());
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tidemark-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) fail("cannot create a temporary folder");
        folder_ = pattern;
        std::error_code error;
        std::filesystem::copy_file(*cached, path(), error);
        if (error) fail(error.message());
    }
    ~YearDbCopy() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    YearDbCopy(const YearDbCopy&) = delete;
    YearDbCopy& operator=(const YearDbCopy&) = delete;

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
        std::fprintf(stderr, "year database: %s\n", why.c_str());
        std::exit(1);
    }
    std::filesystem::path folder_;
};

}  // namespace tidemark::bench

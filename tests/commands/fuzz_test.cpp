#include <gtest/gtest.h>

#include <random>
#include <set>

#include "base/json.hpp"
#include "commands/dispatch.hpp"
#include "harness.hpp"

using namespace tidemark;

namespace {

// Commands that would wait on a server, a browser or the update feed.
const std::set<std::string_view> kOffline = {
    "delete_everything", "clients",           "create_client",  "send_code",
    "verify_code",       "choose_business",   "sign_out",       "send_day",
    "send_feedback",     "set_live_sharing",  "sso_discover",   "sso_sign_in",
    "calendar_connect",  "calendar_meetings", "google_connect", "check_update",
    "install_update",
};

const char* const kKeys[] = {"dayStart", "weekStart", "from", "to",           "ranges",
                             "clientId", "projectId", "note", "activityType", "title",
                             "query",    "choice",    "secs", "on",           "rule",
                             "id",       "up",        "days", "dryRun",       "name"};

const char* const kScalars[] = {
    "0",
    "-1",
    "1",
    "86399",
    "86400",
    "1700000000",
    "-9223372036854775808",
    "9223372036854775807",
    "9223372036854775808",
    "18446744073709551616",
    "1e400",
    "3600.0",
    "-0.5",
    "true",
    "false",
    "null",
    "\"\"",
    "\"10min\"",
    "\"tomorrow\"",
    "\"a\\u0000b\"",
    "\"\\ud800\"",
    "\"é/\\\"\\\\\\t\"",
    "\"x\"",
    "[]",
    "{}",
    "[1]",
    "[1,2,3]",
    "[[1,2]]",
    "[{\"from\":1,\"to\":2}]",
    "[{\"from\":1}]",
    "[[\"a\",2]]",
    "[null]",
};

std::string random_value(std::mt19937& rng, int depth = 0) {
    std::uniform_int_distribution<int> pick(0, 9);
    int kind = pick(rng);
    if (depth < 2 && kind == 0) {
        std::string out = "[";
        for (int i = 0, n = pick(rng) % 4; i < n; ++i)
            out += (i ? "," : "") + random_value(rng, depth + 1);
        return out + "]";
    }
    if (depth < 2 && kind == 1) {
        return "{\"from\":" + random_value(rng, depth + 1) +
               ",\"to\":" + random_value(rng, depth + 1) + "}";
    }
    if (kind == 2) return std::to_string(static_cast<int64_t>(rng()) * (rng() % 2 ? 1 : -1) * 977);
    return kScalars[rng() % std::size(kScalars)];
}

std::string random_args(std::mt19937& rng) {
    switch (rng() % 12) {
        case 0:
            return random_value(rng);  // not an object
        case 1:
            return "{\"secs\": 1,";  // not JSON at all
        default:
            break;
    }
    std::string out = "{";
    for (int i = 0, n = static_cast<int>(rng() % 6); i < n; ++i) {
        out +=
            (i ? "," : "") + json_quote(kKeys[rng() % std::size(kKeys)]) + ":" + random_value(rng);
    }
    return out + "}";
}

}  // namespace

TEST(CommandHarness, RandomArgumentsAlwaysAnswer) {
    std::vector<std::string_view> names;
    for (auto name : command_names()) {
        if (!kOffline.contains(name)) names.push_back(name);
    }
    names.push_back("no_such_command");
    std::mt19937 rng(20261217);
    std::string script = "@now 1700000000\n@offset 3600\n";
    int calls = 0;
    for (int round = 0; round < 3000; ++round) {
        script += std::string(names[rng() % names.size()]) + "\t" + random_args(rng) + "\n";
        ++calls;
    }
    test::Harness h;
    auto lines = h.run(script);
    ASSERT_EQ(lines.size(), static_cast<size_t>(calls + 2));
    for (const auto& line : lines) {
        EXPECT_TRUE(line == "ok" || line.starts_with("ok\t") || line.starts_with("refused\t"))
            << line;
    }
}

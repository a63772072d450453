#include "update/manifest.hpp"

#include <gtest/gtest.h>

#include "update/release_notes.hpp"

namespace tidemark::update {
namespace {

const SemVer kRunning{0, 2, 1, "", ""};

// What one manifest gives: a failure, no update, or the update's version
// and the platform key chosen.
std::string outcome(std::string_view text) {
    auto found = read_manifest(text, kRunning, kPlatformKeys);
    if (!found) return "fails";
    if (!*found) return "none";
    return (*found)->version + " " + (*found)->target + " " + (*found)->url;
}

TEST(ManifestTest, ManifestsGiveAnUpdateNothingOrAFailure) {
    const std::string entry = R"({"url":"https://h/a.tar.gz","signature":"s"})";
    const std::string other = R"({"url":"https://h/b.tar.gz","signature":"s"})";
    struct Case {
        std::string manifest;
        std::string expected;
    };
    const Case cases[] = {
        {R"({"version":"v0.3.0","url":"https://h/x","signature":"s"})", "0.3.0  https://h/x"},
        {R"({"name":"0.3.0","url":"https://h/x","signature":"s"})", "0.3.0  https://h/x"},
        {R"({"version":"0.3.0","name":"0.3.0","url":"https://h/x","signature":"s"})", "fails"},
        {R"({"version":"V0.3.0","url":"https://h/x","signature":"s"})", "fails"},
        {R"({"version":3,"url":"https://h/x","signature":"s"})", "fails"},
        {R"({"version":"0.3","url":"https://h/x","signature":"s"})", "fails"},
        {R"({"version":"0.3.0-beta","url":"https://h/x","signature":"s"})",
         "0.3.0-beta  https://h/x"},
        {R"({"version":"0.2.1+build.5","url":"https://h/x","signature":"s"})",
         "0.2.1+build.5  https://h/x"},
        {R"({"version":"0.2.1","url":"https://h/x","signature":"s"})", "none"},
        {R"({"version":"0.2.0","url":"https://h/x","signature":"s"})", "none"},
        {R"({"version":"0.2.1-rc.1","url":"https://h/x","signature":"s"})", "none"},
        {R"({"version":"0.3.0","url":"https://h/x"})", "fails"},
        {R"({"version":"0.3.0","url":"not a url","signature":"s"})", "fails"},
        {R"({"version":"0.3.0","pub_date":"2026-12-01T10:00:00Z","url":"https://h/x","signature":"s"})",
         "0.3.0  https://h/x"},
        {R"({"version":"0.3.0","pub_date":"yesterday","url":"https://h/x","signature":"s"})",
         "fails"},
        {R"({"version":"0.3.0","platforms":{"linux-x86_64-tar":)" + entry + R"(,"linux-x86_64":)" +
             other + "}}",
         "0.3.0 linux-x86_64-tar https://h/a.tar.gz"},
        {R"({"version":"0.3.0","platforms":{"linux-x86_64":)" + other + "}}",
         "0.3.0 linux-x86_64 https://h/b.tar.gz"},
        {R"({"version":"0.3.0","url":"https://h/top","signature":"s","platforms":{"windows-x86_64":)" +
             entry + "}}",
         "fails"},
        {R"({"version":"0.3.0","platforms":{"linux-x86_64":)" + entry +
             R"(,"darwin-aarch64":{"url":"https://h/c"}}})",
         "fails"},
        {R"({"version":"0.2.0","platforms":{}})", "none"},
        {"[1,2]", "fails"},
        {"<html>not json</html>", "fails"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest);
        EXPECT_EQ(outcome(c.manifest), c.expected);
    }
}

TEST(ManifestTest, VersionsOrderAsSemanticVersions) {
    const char* ascending[] = {"0.2.1-alpha",  "0.2.1-alpha.1", "0.2.1-alpha.beta",
                               "0.2.1-beta.2", "0.2.1-beta.11", "0.2.1-rc.1",
                               "0.2.1",        "0.2.1+1",       "0.2.1+2",
                               "0.2.10",       "1.0.0"};
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        SCOPED_TRACE(ascending[i]);
        EXPECT_EQ(compare(*parse_semver(ascending[i]), *parse_semver(ascending[i + 1])),
                  std::strong_ordering::less);
    }
    for (const char* bad :
         {"01.2.3", "1.2.3-01", "1.2.3-", "1.2.3+", "1.2", "1.2.3.4", "1.2.3-a..b", " 1.2.3"}) {
        EXPECT_FALSE(parse_semver(bad)) << bad;
    }
}

TEST(ReleaseNotesTest, NotesAreCleanedIntoBannerLines) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        Lines expected;
    };
    const Case cases[] = {
        {"- Fixed the tray icon\r\n- **Faster** start\n\n## Details\n* Smaller window",
         {"Fixed the tray icon", "Faster start", "Smaller window"}},
        {"", {}},
        {"The latest release", {}},
        {"THE LATEST fixes\n", {}},
        {"The latest.", {"The latest."}},
        {"The latest release\nSecond line", {"The latest release", "Second line"}},
        {"Fixed crash **", {"Fixed crash "}},
        {"a***b", {"a*b"}},
        {"-*- item", {"item"}},
        {"**#1 fix**", {}},
        {"   \t ", {}},
        {"-*-*", {}},
        {"- - -", {"- -"}},
        {"* * *", {"* *"}},
        {"a\rb\n", {"a\rb"}},
        {"\u00a0 wide\u3000", {"wide"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(release_note_lines(c.text), c.expected);
    }
}

}  // namespace
}  // namespace tidemark::update

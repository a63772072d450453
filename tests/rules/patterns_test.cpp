#include "rules/patterns.hpp"

#include <gtest/gtest.h>

namespace tidemark {
namespace {

using Words = std::vector<std::string>;

TEST(SiteKey, AddressesAndFolders) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"https://www.Example.com/path?q#x", "example.com"},
        {"  https://www.www.shop.example:8080/a  ", "shop.example:8080"},
        {"https://WWW.Example.com", "www.example.com"},
        {"http://a.b?x", "a.b"},
        {"https://", std::nullopt},
        {"https://www.", std::nullopt},
        {"https://host#frag", "host"},
        {"C:\\Work\\Reports\\Q1", "c:\\work\\reports"},
        {"/home/ÄNNE/docs", "/home/änne"},
        {"/root", std::nullopt},
        {"Documents", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [place, want] : cases) EXPECT_EQ(site_key(place), want) << place;
}

TEST(TitleWords, SplitLowerAndFilter) {
    const std::vector<std::pair<std::string, Words>> cases = {
        {"2024 Budget-Review (final)", {"budget", "final", "review"}},
        {"Inbox - Microsoft Outlook", {}},
        {"Zürich Straße ΑΘΗΝΑ", {"straße", "zürich", "αθηνα"}},
        {"abc abcd 12345 1234x", {"1234x", "abcd"}},
        {"plan plan PLAN", {"plan"}},
        {"日本語の文書 x", {"日本語の文書"}},
        {"", {}},
        {"٣٤٥٦ ①②③④", {"٣٤٥٦", "①②③④"}},
    };
    for (const auto& [title, want] : cases) EXPECT_EQ(title_keywords(title), want) << title;
    EXPECT_FALSE(is_title_keyword("calendar"));
    EXPECT_FALSE(is_title_keyword("éé"));
    EXPECT_TRUE(is_title_keyword("éééé"));
}

ActivitySample sample(int64_t secs, std::string title,
                      std::optional<std::string> place = std::nullopt, bool is_private = false) {
    static int64_t at = 1000;
    ActivitySample s;
    s.start = at;
    s.end = at + secs;
    at += secs;
    s.program = "prog";
    s.title = std::move(title);
    s.path_or_url = std::move(place);
    s.is_private = is_private;
    return s;
}

TEST(SuggestPatterns, SitesFirstElseTitleWordsAtSixtyPerCent) {
    EXPECT_TRUE(suggest_patterns({sample(100, "Budget", "https://a.com", true)}).empty());
    EXPECT_TRUE(suggest_patterns({sample(0, "Budget", "https://a.com")}).empty());

    // 60 per cent of the seconds is enough for a site.
    EXPECT_EQ(suggest_patterns({sample(60, "Budget", "https://a.com/x"), sample(40, "Budget")}),
              (std::vector<PatternSuggestion>{{RuleKind::Location, "a.com"}}));

    // 59 per cent is not; title words are tried instead, at most three, by seconds then bytes.
    EXPECT_EQ(suggest_patterns({sample(59, "zeta alpha beta gamma", "https://a.com/x"),
                                sample(41, "zeta alpha beta gamma delta"),
                                sample(500, "ignored", "https://p.com", true)}),
              (std::vector<PatternSuggestion>{{RuleKind::TitleKeyword, "alpha"},
                                              {RuleKind::TitleKeyword, "beta"},
                                              {RuleKind::TitleKeyword, "gamma"}}));

    // Client-hint places are not sites; a word counts once per stretch.
    EXPECT_EQ(suggest_patterns({sample(100, "memo memo", "hint:7")}),
              (std::vector<PatternSuggestion>{{RuleKind::TitleKeyword, "memo"}}));
}

TEST(TopShares, ThresholdAndOrder) {
    const std::map<std::string, int64_t> tally = {{"b", 60}, {"a", 60}, {"c", 59}, {"d", 100}};
    EXPECT_EQ(top_shares(100, tally, 2), (Words{"d", "a"}));
    EXPECT_EQ(top_shares(INT64_MAX, {{"x", INT64_MAX}}, 1), (Words{"x"}));
}

}  // namespace
}  // namespace tidemark

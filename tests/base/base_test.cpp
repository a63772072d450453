#include <gtest/gtest.h>

#include <cstdlib>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include "base/encoding.hpp"
#include "base/heap.hpp"
#include "base/json.hpp"
#include "base/settings_int.hpp"
#include "base/text.hpp"
#include "base/time.hpp"
#include "support/failing_random.hpp"

using namespace tidemark;
using tidemark::testing::FailingRandom;

TEST(Time, LocalDayStartUsesFloorDivision) {
    struct Case {
        int64_t t, offset, want;
    };
    for (auto c : std::vector<Case>{
             {0, 0, 0},
             {86399, 0, 0},
             {86400, 0, 86400},
             {-1, 0, -86400},              // truncation would give 0
             {3600, 7200, -7200},          // 02:00 local on 1970-01-01 starts at -7200
             {100, -3600, -86400 + 3600},  // local clock still on 1969-12-31
         }) {
        EXPECT_EQ(local_day_start(c.t, c.offset), c.want) << c.t << " " << c.offset;
    }
    EXPECT_EQ(local_weekday(0, 0), 3);   // Thursday
    EXPECT_EQ(local_weekday(-1, 0), 2);  // Wednesday
    EXPECT_EQ(local_minute_of_day(-60, 0), 1439);
    EXPECT_EQ(saturating_mul(INT64_MAX / 2, 86400), INT64_MAX);
}

TEST(SettingsInt, StrictDecimalOnly) {
    struct Case {
        const char* text;
        std::optional<int64_t> want;
    };
    for (auto c : std::vector<Case>{
             {"0", 0},
             {"+5", 5},
             {"-17", -17},
             {"007", 7},
             {"9223372036854775807", INT64_MAX},
             {"-9223372036854775808", INT64_MIN},
             {"9223372036854775808", std::nullopt},
             {"", std::nullopt},
             {"+", std::nullopt},
             {" 1", std::nullopt},
             {"1 ", std::nullopt},
             {"1.0", std::nullopt},
             {"0x10", std::nullopt},
             {"--1", std::nullopt},
             {"\xd9\xa1", std::nullopt},
         }) {
        EXPECT_EQ(parse_setting_int(c.text), c.want) << c.text;
    }
}

TEST(Text, Utf8ValidationAndRepair) {
    EXPECT_TRUE(is_valid_utf8("h\xC3\xA9llo \xEF\xBF\xBD \xF0\x9F\x98\x80"));
    // Long texts, where plain ASCII is passed over a word at a time: a fault
    // at every place within and after a word is still found.
    const std::string ascii = "0123456789abcdefghijklmnopqrstuv";
    EXPECT_TRUE(is_valid_utf8(ascii));
    for (size_t at = 0; at <= ascii.size(); ++at) {
        std::string bad = ascii;
        bad.insert(at, "\xC3");
        EXPECT_FALSE(is_valid_utf8(bad)) << at;
        bad.insert(at + 1, "\xA9");
        EXPECT_TRUE(is_valid_utf8(bad)) << at;
    }
    struct Case {
        std::string in, want;
    };
    for (const auto& c : std::vector<Case>{
             {"ok", "ok"},
             {"a\xFF"
              "b",
              "a\xEF\xBF\xBD"
              "b"},
             {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
             {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
             {"\xE2\x82", "\xEF\xBF\xBD"},                              // truncated sequence
         }) {
        EXPECT_FALSE(c.in != c.want && is_valid_utf8(c.in));
        EXPECT_EQ(repair_utf8(c.in), c.want);
    }
    EXPECT_EQ(utf16_to_utf8(u"a\xD800"
                            u"b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(utf16_to_utf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(count_code_points("h\xC3\xA9"), 2u);
    EXPECT_EQ(truncate_code_points("h\xC3\xA9llo", 2), "h\xC3\xA9");
}

TEST(Text, WhiteSpaceTrimAndSplit) {
    // U+00A0 no-break space and U+3000 ideographic space are White_Space.
    EXPECT_EQ(trim_white("\xC2\xA0 a b\t\xE3\x80\x80"), "a b");
    EXPECT_EQ(trim_white(" \n "), "");
    auto parts = split_white(
        " a\xC2\xA0"
        "bc  d ");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1], "bc");
    EXPECT_FALSE(is_white_space(U'\u200B'));  // zero-width space is not White_Space
}

TEST(Text, LowerCaseCodePointByCodePoint) {
    EXPECT_EQ(to_lower_full("ABC"), "abc");
    // Final sigma rule must not apply: Σ always maps to σ.
    EXPECT_EQ(to_lower_full("\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCF\x83");
    // Root locale: dotted capital I maps to i + combining dot (full mapping), plain I to i.
    EXPECT_EQ(to_lower_full("\xC4\xB0I"), "i\xCC\x87i");
    EXPECT_TRUE(ascii_iequal("Chrome", "cHROME"));
    EXPECT_FALSE(ascii_iequal("\xC3\x89", "\xC3\xA9"));
}

TEST(Encoding, HexBase64Sha) {
    EXPECT_EQ(hex_encode("\x01\xAB"), "01ab");
    EXPECT_EQ(hex_decode("01AB"), std::string("\x01\xAB"));
    EXPECT_EQ(hex_decode("0"), std::nullopt);
    EXPECT_EQ(hex_decode("zz"), std::nullopt);
    EXPECT_EQ(base64_encode("any carnal pleas"), "YW55IGNhcm5hbCBwbGVhcw==");
    EXPECT_EQ(base64_decode("YW55IGNhcm5hbCBwbGVhcw=="), "any carnal pleas");
    EXPECT_EQ(base64_decode("YW5"), std::nullopt);
    EXPECT_EQ(base64url_encode("\xFB\xFF"), "-_8");
    auto d = sha256("abc");
    EXPECT_EQ(hex_encode(std::string_view(reinterpret_cast<const char*>(d.data()), d.size())),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    const std::string u = uuid_v4().value();
    EXPECT_EQ(u.size(), 36u);
    EXPECT_EQ(u[14], '4');
    EXPECT_NE(u, uuid_v4());
    FailingRandom failing;
    EXPECT_EQ(random_bytes(16), std::nullopt);
    EXPECT_EQ(uuid_v4(), std::nullopt);
}

TEST(Json, WriterEscapesAndOrders) {
    JsonWriter w;
    w.begin_object()
        .field("t", std::string("q\"b\\t\tn\nc\x01/\xC3\xA9\x7F"))
        .field("n", int64_t{-3})
        .field("o", std::optional<int64_t>{})
        .key("l")
        .value(std::vector<std::string>{"a", "b"})
        .key("e")
        .begin_array()
        .end_array()
        .field("bad", std::string("x\xFF"))
        .end_object();
    EXPECT_EQ(w.str(),
              "{\"t\":\"q\\\"b\\\\t\\tn\\nc\\u0001/\xC3\xA9\x7F\",\"n\":-3,\"o\":null,"
              "\"l\":[\"a\",\"b\"],\"e\":[],\"bad\":\"x\xEF\xBF\xBD\"}");
    EXPECT_EQ(write_json_string_list({}), "[]");
}

TEST(Json, ParseNeverThrows) {
    EXPECT_TRUE(parse_json("{\"a\":1}"));
    EXPECT_FALSE(parse_json("{\"a\":"));
    EXPECT_FALSE(parse_json("\xEF\xBB\xBF{}"));
    EXPECT_EQ(dump_json(nlohmann::json(std::string("a\xFF"))), "\"a\xEF\xBF\xBD\"");
}

#if defined(__GLIBC__)
// With the pad set, a block of a day's size is taken from the heap, not
// mapped apart (and unmapped, and faulted in afresh at the next read).
TEST(Heap, LargeBlocksStayOnTheHeap) {
    keep_heap_pad();
    const size_t mapped_before = mallinfo2().hblks;
    void* block = std::malloc(16 << 20);
    ASSERT_NE(block, nullptr);
    static_cast<volatile char*>(block)[0] = 1;
    const size_t mapped_during = mallinfo2().hblks;
    std::free(block);
    EXPECT_EQ(mapped_during, mapped_before);
}
#endif

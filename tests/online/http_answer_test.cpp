#include "online/http_answer.hpp"

#include <gtest/gtest.h>

using namespace tidemark;

// One mapping serves the business server and the calendars: what each kind
// of exchange becomes.
TEST(HttpAnswer, EachExchangeReadsAsAnAnswerOrKeepsItsFailure) {
    using Kind = HttpFailure::Kind;
    using Exchange = std::expected<HttpReply, HttpFailure>;
    struct Case {
        const char* what;
        Exchange exchange;
        std::optional<ApiAnswer> answer;
        std::optional<Kind> failure;
    };
    const Case cases[] = {
        {"JSON", HttpReply{200, R"({"ok":true})"}, ApiAnswer{200, {{"ok", true}}}, {}},
        {"not JSON", HttpReply{502, "<html>"}, ApiAnswer{502, nullptr}, {}},
        {"no status", HttpReply{0, "{}"}, {}, Kind::unreadable},
        {"a status past any answer's", HttpReply{70000, "{}"}, {}, Kind::unreadable},
        {"cut short",
         std::unexpected(HttpFailure{Kind::other, 409, "cut"}),
         ApiAnswer{409, nullptr},
         {}},
        {"late after its status",
         std::unexpected(HttpFailure{Kind::timed_out, 200, "late"}),
         ApiAnswer{200, nullptr},
         {}},
        {"too large", std::unexpected(HttpFailure{Kind::too_large, 200, {}}), {}, Kind::too_large},
        {"no connection",
         std::unexpected(HttpFailure{Kind::could_not_connect, 0, "refused"}),
         {},
         Kind::could_not_connect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = api_answer(c.exchange);
        ASSERT_EQ(got.has_value(), c.answer.has_value());
        if (got) {
            EXPECT_EQ(got->status, c.answer->status);
            EXPECT_EQ(got->body, c.answer->body);
        } else {
            EXPECT_EQ(got.error().kind, *c.failure);
            if (c.exchange) continue;
            EXPECT_EQ(got.error().detail, c.exchange.error().detail);
        }
    }
    EXPECT_EQ(too_large_sentence("The server", 4 * kMiB),
              "The server sent an answer larger than 4 MiB, so Tidemark stopped reading it. Try "
              "again later.");
}

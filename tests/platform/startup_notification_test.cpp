// The startup notification's "remove" message and its 20-byte pieces.
#include "platform/startup_notification.hpp"

#include <gtest/gtest.h>

namespace tidemark {
namespace {

TEST(StartupNotification, RemoveMessageQuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(startup_remove_message("launcher-42_TIME1234"), "remove: ID=launcher-42_TIME1234");
    EXPECT_EQ(startup_remove_message("a b\"c\\d"), "remove: ID=\"a b\\\"c\\\\d\"");
}

TEST(StartupNotification, PiecesEndTheTextWithANul) {
    struct Case {
        size_t length, pieces;
    };
    // 20 bytes of text need a second piece for the NUL alone.
    for (const Case c :
         {Case{0, 1}, Case{5, 1}, Case{19, 1}, Case{20, 2}, Case{39, 2}, Case{40, 3}}) {
        const std::string text(c.length, 'x');
        const auto pieces = startup_message_pieces(text);
        ASSERT_EQ(pieces.size(), c.pieces) << c.length;
        std::string joined;
        for (const auto& p : pieces) joined.append(p.data(), p.size());
        EXPECT_EQ(joined.substr(0, c.length), text);
        EXPECT_EQ(joined.find_first_not_of('\0', c.length), std::string::npos);
    }
}

}  // namespace
}  // namespace tidemark

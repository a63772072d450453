#include "capture/location_key.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tidemark {
namespace {

struct KeyCase {
    std::string raw;
    std::optional<std::string> key;
};

// Each backslash in these texts is one character.
const KeyCase kKeyCases[] = {
    {"https://Shop.Example/Docs/Guide/?page=2#top", "https://shop.example/Docs/Guide"},
    {"HTTP://Shop.EXAMPLE:8443//Orders//2024/", "https://shop.example/Orders/2024"},
    {"shop.example/Orders/Open", "https://shop.example/Orders/Open"},
    {"localhost:3000/app", "https://localhost/app"},
    {"192.168.1.10:8080/admin", "https://192.168.1.10/admin"},
    {"https://shop.example/a%20b/C%2FD", "https://shop.example/a%20b/C%2FD"},
    {"intranet/home", std::nullopt},
    {"weather", std::nullopt},
    {"how to cook rice", std::nullopt},
    {"https://my_shop.example/", std::nullopt},
    {"https://.shop.example/", std::nullopt},
    {"https://shop.example/a b", std::nullopt},
    {"https://", std::nullopt},
    {"about:blank", std::nullopt},
    {"ABOUT:blank", std::nullopt},
    {"chrome://settings", std::nullopt},
    {"shop.example/go?to=https://elsewhere.example", std::nullopt},
    {"file:///C:/Users/Me/My%20Documents", "C:\\Users\\Me\\My Documents"},
    {"file:///C:/Users/Me/Caf%C3%A9/", "C:\\Users\\Me\\Caf\xC3\xA9\\"},
    {"file:///C:/Temp/100%25%2Bdone", "C:\\Temp\\100%+done"},
    {"file:///C:/Temp/%zz%4", "C:\\Temp\\%zz%4"},
    {"file://server/share/Team%20Files", "\\\\server\\share\\Team Files"},
    {"FILE:///D:/", "D:\\"},
    {"file:///", std::nullopt},
    {"C:\\Projects\\Birch\\", "C:\\Projects\\Birch"},
    {"C:/Projects/Birch/", "C:/Projects/Birch"},
    {"c:\\", "c:"},
    {"\\\\nas\\team\\", "\\\\nas\\team"},
    {"\\\\", std::nullopt},

    // Further edges.
    {"someone@shop.example", std::nullopt},
    {"https://user:pw@Shop.Example/in", "https://shop.example/in"},
    {"mailto:someone@shop.example", std::nullopt},
    {"javascript:alert(1)", std::nullopt},
    {"data:text/plain,hi", std::nullopt},
    {" \xC2\xA0shop.example/x\xE3\x80\x80 ", "https://shop.example/x"},
    {std::string("\0shop.example/x\0", 16), "https://shop.example/x"},
    {std::string("shop.\0example", 13), std::nullopt},
    {"shop.example/a\tb", std::nullopt},
    {"https://shop.example/a\xC2\x85z", std::nullopt},  // U+0085 is a C1 control
    {"file:///C:/Temp/%+5", "C:\\Temp\\%+5"},
    {"file:///C:/Temp/%\xC3\xA9", "C:\\Temp\\%\xC3\xA9"},
    {"file:///C:/Temp/%FF", "C:\\Temp\\\xEF\xBF\xBD"},
    {"file:////server/share", std::nullopt},
    {"file:///C:/a?b#c", "C:\\a"},
    {"https://\xE2\x84\xAA"
     "ey.example/",
     "https://key.example"},  // Kelvin sign
    {"https://b\xC3\xA4r.example/", std::nullopt},
    {"https://[::1]:8080/", std::nullopt},
    {"C:\\a b?c#d", "C:\\a b?c#d"},
    {"%", std::nullopt},
    {"\xFF\xFE", std::nullopt},

    // Folders of this desktop.
    {"/home/me/Clients/Acme", "/home/me/Clients/Acme"},
    {"/home/me/Clients/Acme//", "/home/me/Clients/Acme"},
    {" /home/me/My Files?v=1#x ", "/home/me/My Files?v=1#x"},
    {"file:///home/me/Clients/Acme/", "/home/me/Clients/Acme"},
    {"FILE:///home/me/My%20Files?x#y", "/home/me/My Files"},
    {"file:///home/me/Caf%C3%A9%FF", "/home/me/Caf\xC3\xA9\xEF\xBF\xBD"},
    {"/", std::nullopt},
    {"///", std::nullopt},
    {"//server/share", std::nullopt},
    {"/home/me/a\tb", std::nullopt},
};

TEST(LocationKey, TableOfTexts) {
    for (const KeyCase& c : kKeyCases) {
        EXPECT_EQ(normalize_location(c.raw), c.key) << "raw: " << c.raw;
    }
}

TEST(LocationKey, LengthLimitsAppliedToHostAndFinishedKey) {
    // A 253-byte host is allowed, 254 is not.
    std::string host253 = std::string(249, 'a') + ".com";
    EXPECT_EQ(web_location(host253), "https://" + host253);
    EXPECT_EQ(web_location("a" + host253), std::nullopt);

    // "https://" + host + "/" + segment: 8 + 100 + 1 + n bytes.
    std::string host = std::string(96, 'h') + ".com";
    EXPECT_EQ(normalize_location(host + "/" + std::string(91, 's'))->size(), 200u);
    EXPECT_EQ(normalize_location(host + "/" + std::string(92, 's')), std::nullopt);
    EXPECT_EQ(normalize_location("C:\\" + std::string(197, 'x'))->size(), 200u);
    EXPECT_EQ(normalize_location("C:\\" + std::string(198, 'x')), std::nullopt);

    // A folder of this desktop too long for a key keeps what fits, cut
    // between characters and without a separator at the end.
    std::string deep = "/home/" + std::string(189, 'd') + "/\xE2\x82\xAC\xE2\x82\xAC";
    EXPECT_EQ(normalize_location(deep), "/home/" + std::string(189, 'd') + "/\xE2\x82\xAC");
    EXPECT_EQ(normalize_location("file://" + deep), normalize_location(deep));
    EXPECT_EQ(normalize_location("/home/" + std::string(193, 'd') + "/more/x"),
              "/home/" + std::string(193, 'd'));

    // Kilobytes of input and escapes never break it.
    EXPECT_EQ(normalize_location("https://shop.example/" + std::string(5000, '%')), std::nullopt);
    EXPECT_EQ(normalize_location("file:///C:/" + std::string(5000, '%')), std::nullopt);
}

TEST(LocationKey, AppliedToItsOwnResult) {
    for (const KeyCase& c : kKeyCases) {
        // A bare drive ("c:") is a key but not a drive path, so it is no fixed point.
        if (!c.key || c.key->size() == 2) continue;
        std::optional<LocationKey> again = normalize_location(*c.key);
        if (c.key->ends_with('\\')) {
            // Only file addresses keep a trailing separator; a second pass drops it.
            EXPECT_EQ(again, c.key->substr(0, c.key->find_last_not_of('\\') + 1)) << *c.key;
        } else {
            EXPECT_EQ(again, c.key) << *c.key;
        }
    }
    EXPECT_EQ(normalize_location(*normalize_location("FILE:///D:/")), "D:");
    EXPECT_EQ(normalize_location("D:"), std::nullopt);
    // A control character decoded from an escape survives the first pass only.
    std::optional<LocationKey> tab = normalize_location("file:///C:/a%09b");
    EXPECT_EQ(tab, "C:\\a\tb");
    EXPECT_EQ(normalize_location(*tab), std::nullopt);
}

}  // namespace
}  // namespace tidemark

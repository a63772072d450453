// Time in front of a browser or a file manager, as this desktop reads them
// (an address bar without its scheme, a folder path), is suggested for the
// client of a location rule.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace tidemark;

TEST(LocationRules, AnAddressAndAFolderSuggestTheirClient) {
    struct Case {
        const char* program;
        const char* title;
        const char* location;  // as the sample carries it
        const char* pattern;   // of the location rule
        const char* place;     // as the day shows it
    };
    const Case cases[] = {
        {"chromium", "Invoice one - Chromium", "127.0.0.1:41159/invoices/one", "127.0.0.1/invoices",
         "https://127.0.0.1/invoices/one"},
        {"firefox-esr", "Orders", "https://Shop.Example/orders/?page=2", "shop.example/orders",
         "https://shop.example/orders"},
        {"thunar", "Acme - Thunar", "/home/me/Clients/Acme", "/home/me/clients/acme",
         "/home/me/Clients/Acme"},
    };
    for (const Case& c : cases) {
        test::Harness h;
        std::string sample = std::string("@observe {\"program\":\"") + c.program +
                             "\",\"title\":\"" + c.title + "\",\"location\":\"" + c.location +
                             "\",\"idle\":0}\n";
        auto lines = h.run(std::string("@now 1700000000\n@offset 0\naccept_consent\t{}\n") +
                           "save_rule\t{\"rule\":{\"kind\":\"location\",\"pattern\":\"" +
                           c.pattern + "\",\"clientId\":1}}\n" + sample + "@now 1700000300\n" +
                           sample + "@flush\n" + "day_view\t{\"dayStart\":1699920000}\n" +
                           "search_days\t{\"query\":\"" + c.title + "\"}\n");
        ASSERT_EQ(lines.size(), 10u) << c.program;
        EXPECT_NE(lines[8].find("\"suggestedClientId\":1,\"suggestedRuleId\":1,"),
                  std::string::npos)
            << lines[8];
        EXPECT_NE(lines[9].find(std::string("\"place\":\"") + c.place + "\""), std::string::npos)
            << lines[9];
    }
}

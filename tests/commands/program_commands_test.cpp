#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

#include "commands/program_names.hpp"
#include "harness.hpp"
#include "store/store.hpp"

using namespace tidemark;
using Lines = std::vector<std::string>;

namespace {

template <typename T>
T ok(DbResult<T> result) {
    if (!result) throw std::runtime_error("store error: " + result.error());
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// The harness's database, opened before or after a script runs.
Store open_data(const test::Harness& h) {
    std::filesystem::create_directories(h.data_dir());
    return ok(open_store((h.data_dir() / "tidemark.db").string()));
}

const std::string kShellHosts =
    "\"applicationframehost\":\"Windows\",\"credentialuibroker\":\"Windows\","
    "\"lockapp\":\"Windows\",\"phoneexperiencehost\":\"Windows\",\"pickerhost\":\"Windows\","
    "\"searchapp\":\"Windows\",\"searchhost\":\"Windows\",\"shellexperiencehost\":\"Windows\","
    "\"startmenuexperiencehost\":\"Windows\",\"textinputhost\":\"Windows\"";

}  // namespace

TEST(ProgramCommands, NamesAreTheShellHostsThenWhatIsStoredAndFitToShow) {
    test::Harness h;
    EXPECT_EQ(h.run("program_names\t{}\n"), Lines{"ok\t{" + kShellHosts + "}"});
    {
        Store store = open_data(h);
        for (const auto& [program, label] : std::vector<std::pair<std::string, std::string>>{
                 {"searchhost", "Search"},     // replaces "Windows"
                 {"lockapp", "Lock\nscreen"},  // line break: left out, "Windows" stays
                 {"code", "Code \"Editor\""},
                 {"blank", ""},
                 {"c1", "Next\u0085line"},
                 {"del", "Tab\x7f"},
                 {"replaced", "Bad \uFFFD name"},
                 {"Zed", "Zed Ærøskøbing"},
             }) {
            ok(store.put_program_name(program, label));
        }
    }
    EXPECT_EQ(h.run("program_names\t{}\n"),
              Lines{"ok\t{\"Zed\":\"Zed Ærøskøbing\",\"applicationframehost\":\"Windows\","
                    "\"code\":\"Code \\\"Editor\\\"\",\"credentialuibroker\":\"Windows\","
                    "\"lockapp\":\"Windows\",\"phoneexperiencehost\":\"Windows\","
                    "\"pickerhost\":\"Windows\",\"searchapp\":\"Windows\","
                    "\"searchhost\":\"Search\",\"shellexperiencehost\":\"Windows\","
                    "\"startmenuexperiencehost\":\"Windows\",\"textinputhost\":\"Windows\"}"});
}

TEST(ProgramCommands, ShellHostNamesReplaceWhatTheMapHeld) {
    ProgramTextMap names{{"lockapp", "Lock"}, {"code", "Code"}};
    add_shell_host_names(std::vector<std::string>{"lockapp", "pickerhost"}, names);
    EXPECT_EQ(names, (ProgramTextMap{
                         {"code", "Code"}, {"lockapp", "Windows"}, {"pickerhost", "Windows"}}));
}

TEST(ProgramCommands, IconsAreDataAddressesOfTheStoredPictures) {
    test::Harness h;
    EXPECT_EQ(h.run("program_icons\t{}\n"), Lines{"ok\t{}"});
    {
        Store store = open_data(h);
        ok(store.put_program_icon("code", Blob{0x89, 'P', 'N', 'G'}));
        ok(store.put_program_icon("firefox", Blob{0xff, 0x00}));
    }
    EXPECT_EQ(h.run("program_icons\t{}\n"),
              Lines{"ok\t{\"code\":\"data:image/png;base64,iVBORw==\","
                    "\"firefox\":\"data:image/png;base64,/wA=\"}"});
}

TEST(ProgramCommands, IgnoreListKeepsOneEntryPerNameSortedWithoutCase) {
    test::Harness h;
    EXPECT_EQ(h.run("ignored_programs\t{}\n"
                    "ignore_program\t{\"program\":\"  Slack \",\"removePast\":false}\n"
                    "ignore_program\t{\"program\":\"SLACK\",\"removePast\":false}\n"
                    "ignore_program\t{\"program\":\" \\t \",\"removePast\":false}\n"
                    "ignore_program\t{\"program\":\"\",\"removePast\":true}\n"
                    "ignore_program\t{\"program\":\"zed\"}\n"
                    "ignore_program\t{\"program\":\"zed\",\"removePast\":1}\n"
                    "ignore_program\t{\"removePast\":false}\n"
                    "ignore_program\t{\"program\":\"zed\",\"removePast\":false}\n"
                    "ignore_program\t{\"program\":\"Anki\",\"removePast\":false}\n"
                    "unignore_program\t{\"program\":\" zed\"}\n"
                    "unignore_program\t{\"program\":\"notepad\"}\n"
                    "unignore_program\t{\"program\":\"sLaCk\"}\n"
                    "unignore_program\t{}\n"
                    "ignored_programs\t{}\n"),
              (Lines{
                  "ok\t[]",
                  "ok\t[\"Slack\"]",
                  "ok\t[\"Slack\"]",
                  "refused\tWhich app?",
                  "refused\tWhich app?",
                  "refused\tinvalid args `removePast` for command `ignore_program`: command "
                  "ignore_program missing required key removePast",
                  "refused\tinvalid args `removePast` for command `ignore_program`: found the "
                  "integer 1 where a switch (true or false) was expected",
                  "refused\tinvalid args `program` for command `ignore_program`: command "
                  "ignore_program missing required key program",
                  "ok\t[\"Slack\",\"zed\"]",
                  "ok\t[\"Anki\",\"Slack\",\"zed\"]",
                  "ok\t[\"Anki\",\"Slack\",\"zed\"]",
                  "ok\t[\"Anki\",\"Slack\",\"zed\"]",
                  "ok\t[\"Anki\",\"zed\"]",
                  "refused\tinvalid args `program` for command `unignore_program`: command "
                  "unignore_program missing required key program",
                  "ok\t[\"Anki\",\"zed\"]",
              }));
}

TEST(ProgramCommands, RemovePastErasesOnlyTheProgramsUnconfirmedTime) {
    test::Harness h;
    {
        Store store = open_data(h);
        for (const auto& [program, title, start] :
             std::vector<std::tuple<std::string, std::string, int64_t>>{{"Slack", "a", 1000},
                                                                        {"slack", "b", 1100},
                                                                        {"Slack", "c", 5000},
                                                                        {"code", "d", 1200},
                                                                        {"zed", "e", 1300}}) {
            FinishedSession s;
            s.program = program;
            s.title = title;
            s.start = start;
            s.end = start + 100;
            ok(store.insert_sample(s));
        }
        ok(store.assign_range(5000, 5100, ok(store.list_clients()).front().id, std::nullopt));
        ok(store.confirm_range(5000, 5100));
    }
    EXPECT_EQ(h.run("@now 1700000000\n"
                    "ignore_program\t{\"program\":\"SLACK\",\"removePast\":true}\n"
                    "ignore_program\t{\"program\":\"code\",\"removePast\":false}\n"),
              (Lines{"ok", "ok\t[\"SLACK\"]", "ok\t[\"code\",\"SLACK\"]"}));
    Store store = open_data(h);
    std::vector<std::string> left;
    for (const auto& s : ok(store.samples_between(0, 10000))) left.push_back(s.title);
    EXPECT_EQ(left, (std::vector<std::string>{"d", "e", "c"}));
    EXPECT_TRUE(ok(store.deleted_samples()).empty());
}

TEST(ProgramCommands, WindowCommandsWithoutAWindow) {
    test::Harness h;
    EXPECT_EQ(h.run("enter_mini\t{}\nexit_mini\t{}\n"),
              (Lines{"refused\tNo window", "refused\tNo window"}));
}

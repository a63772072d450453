#include "update/updater.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "fake_server/update_feed.hpp"
#include "support/bin_dir.hpp"
#include "update_fixture.hpp"

namespace tidemark::update {
namespace {

using testing::read_file;
using testing::shell_quoted;
using testing::SigningKey;
using testing::TempDir;
using testing::TestAuthority;

constexpr const char* kNotes = "- Faster start\n- **Smaller** window\n";

// An installation of release 0.2.1 whose program is `program`, a feed over
// TLS with a test authority, and a signing key the updater trusts.
class UpdaterTest : public ::testing::Test {
  protected:
    TempDir dir;
    TestAuthority authority{dir.path() / "ca"};
    SigningKey key{dir.path() / "key"};
    FakeUpdateFeed feed{authority.server_cert.string(), authority.server_key.string()};
    fs::path root = dir.path() / "opt";

    void SetUp() override {
        fs::create_directories(root / "0.2.1/bin");
        testing::write_file(root / "0.2.1/bin/tidemark", "#!/bin/sh\n");
        fs::permissions(root / "0.2.1/bin/tidemark", fs::perms::owner_all);
        fs::create_directory_symlink("0.2.1", root / "current");
    }

    // The feed offers 0.3.0 as `release`, signed as given.
    void offer(const std::string& release, const std::string& signature,
               std::optional<size_t> cut_at = std::nullopt, int status = 200) {
        const nlohmann::json manifest = {
            {"version", "v0.3.0"},
            {"notes", kNotes},
            {"platforms",
             {{"linux-x86_64-tar",
               {{"url", feed.base() + "/r.tar.gz"}, {"signature", signature}}}}}};
        feed.serve("/latest.json", 200, manifest.dump());
        feed.serve("/r.tar.gz", status, release, cut_at);
    }

    std::string signed_for(const std::string& release) {
        return key.sign(release, "version:0.3.0");
    }

    Updater updater(std::string ca_file, HttpLimits limits = kDownloadLimits) {
        UpdaterConfig config;
        config.limits = limits;
        config.feed_url = feed.base() + "/latest.json";
        config.public_key = key.public_key();
        config.running = {0, 2, 1, "", ""};
        config.ca_file = std::move(ca_file);
        config.installation = {root};
        return Updater(std::move(config), UpdaterHooks{});
    }

    std::vector<std::string> root_entries() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(UpdaterTest, CheckFindsTheReleaseOnlyWithTheTrustedAuthority) {
    const auto release = testing::standin_release();
    offer(release, signed_for(release));

    EXPECT_FALSE(updater("").check()) << "the test authority is not one of the system's";
    auto found = updater(authority.ca_cert.string()).check();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->version, "0.3.0");
    EXPECT_EQ(found->notes, (std::vector<std::string>{"Faster start", "Smaller window"}));
    const auto requests = feed.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().accept, "application/json");
}

TEST_F(UpdaterTest, FailedInstallsLeaveTheRunningReleaseAndKeepTheUpdateWaiting) {
    const auto release = testing::standin_release();
    const auto no_program = testing::tar_gz_of({{"share/README", '0', "no program here"}});
    const std::string prefix = "The update could not be installed: ";
    struct Case {
        const char* what;
        std::string bytes;
        std::string signature;
        std::optional<size_t> cut_at;
        int status;
        std::string expected;  // the whole sentence, or its start after the prefix
    };
    const Case cases[] = {
        {"bad signature",
         release,
         signed_for(release + "x"),
         {},
         200,
         prefix + "The signature verification failed"},
        {"truncated download", release, signed_for(release), release.size() / 2, 200, prefix},
        {"archive without the program",
         no_program,
         signed_for(no_program),
         {},
         200,
         prefix + "binary for the current target not found in the archive"},
        {"not an archive",
         "just text",
         signed_for("just text"),
         {},
         200,
         prefix + "invalid updater binary format"},
        {"missing download",
         release,
         signed_for(release),
         {},
         404,
         prefix + "`Download request failed with status: 404 Not Found`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        offer(c.bytes, c.signature, c.cut_at, c.status);
        Updater u = updater(authority.ca_cert.string());
        EXPECT_EQ(u.install().error(), "There is no update waiting.");
        ASSERT_TRUE(u.check());
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto result = u.install();
            ASSERT_FALSE(result);
            EXPECT_TRUE(result.error().starts_with(c.expected)) << result.error();
            EXPECT_GT(result.error().size(), prefix.size());
        }
        EXPECT_EQ(fs::read_symlink(root / "current"), "0.2.1");
        EXPECT_EQ(root_entries(), (std::vector<std::string>{"0.2.1", "current"}));
    }
    EXPECT_EQ(feed.requests().back().accept, "application/octet-stream");
}

// A host that sends a few bytes a second stays above the low-speed limit;
// the time limit ends the download, and the update waits to be tried again.
TEST_F(UpdaterTest, ADownloadThatTakesTooLongIsGivenUp) {
    const auto release = testing::standin_release();
    offer(release, signed_for(release));
    feed.serve_slowly("/r.tar.gz", std::string(1 << 20, 'x'));
    HttpLimits limits = kDownloadLimits;
    limits.total = std::chrono::seconds(2);
    Updater u = updater(authority.ca_cert.string(), limits);
    ASSERT_TRUE(u.check());
    auto result = u.install();
    ASSERT_FALSE(result);
    EXPECT_TRUE(
        result.error().starts_with("The update could not be installed: Operation timed out"))
        << result.error();
    EXPECT_EQ(fs::read_symlink(root / "current"), "0.2.1");
    EXPECT_EQ(root_entries(), (std::vector<std::string>{"0.2.1", "current"}));
    EXPECT_NE(u.install().error(), "There is no update waiting.");
}

// The manifest is read whole to be parsed: a feed that answers without end
// (or trickles) finds nothing, in a bounded time and without the program
// keeping more than a megabyte of it.
TEST_F(UpdaterTest, AnEndlessOrTricklingManifestIsNoUpdate) {
    feed.serve_generated("/latest.json", 100LL * 1024 * 1024);
    Updater u = updater(authority.ca_cert.string());
    EXPECT_FALSE(u.check());
    EXPECT_LT(feed.generated_bytes_sent(), 16LL * 1024 * 1024);
    EXPECT_EQ(u.install().error(), "There is no update waiting.");

    feed.serve_slowly("/latest.json", std::string(4096, ' '));
    UpdaterConfig config;
    config.feed_url = feed.base() + "/latest.json";
    config.public_key = key.public_key();
    config.running = {0, 2, 1, "", ""};
    config.ca_file = authority.ca_cert.string();
    config.installation = {root};
    config.check_limits.total = std::chrono::seconds(1);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(Updater(std::move(config), UpdaterHooks{}).check());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(UpdaterSettings, TheLimitsComeFromTheEnvironmentWhenInRange) {
    struct Case {
        const char* max_mb;
        const char* max_secs;
        int64_t bytes;
        int64_t secs;
    };
    const HttpLimits defaults = kDownloadLimits;
    const int64_t default_secs =
        std::chrono::duration_cast<std::chrono::seconds>(defaults.total).count();
    const Case cases[] = {
        {"", "", defaults.max_bytes, default_secs},
        {"16", "90", 16 << 20, 90},
        {"0", "0", defaults.max_bytes, default_secs},
        {"-5", "2592001", defaults.max_bytes, default_secs},
        {" 16", "1h", defaults.max_bytes, default_secs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.max_mb) + " / " + c.max_secs);
        setenv("TIDEMARK_UPDATE_MAX_MB", c.max_mb, 1);
        setenv("TIDEMARK_UPDATE_MAX_SECS", c.max_secs, 1);
        const HttpLimits limits = fetch_limits_from_environment();
        EXPECT_EQ(limits.max_bytes, c.bytes);
        EXPECT_EQ(limits.total, std::chrono::seconds(c.secs));
    }
    unsetenv("TIDEMARK_UPDATE_MAX_MB");
    unsetenv("TIDEMARK_UPDATE_MAX_SECS");
    EXPECT_GE(defaults.total, std::chrono::hours(1)) << "generous: a large release on a slow line";
}

// The real road: the program (the helper, installed as release 0.2.1)
// checks, installs, ends, and the new release starts with its arguments.
TEST_F(UpdaterTest, InstallSwitchesTheInstallationAndStartsTheNewReleaseWithTheSameArguments) {
    const fs::path bin_dir = tidemark::testing::built_programs_dir();
    fs::copy_file(bin_dir / "update_install_helper", root / "0.2.1/bin/tidemark",
                  fs::copy_options::overwrite_existing);
    const auto release = testing::standin_release();
    offer(release, signed_for(release));

    const auto out = dir.path() / "standin-args";
    const auto stored = dir.path() / "stored";
    ::setenv("TIDEMARK_UPDATE_FEED", (feed.base() + "/latest.json").c_str(), 1);
    ::setenv("TIDEMARK_UPDATE_KEY", key.public_key().c_str(), 1);
    ::setenv("TIDEMARK_UPDATE_CA_FILE", authority.ca_cert.c_str(), 1);
    ::setenv("TIDEMARK_STANDIN_OUT", out.c_str(), 1);
    ::setenv("TIDEMARK_HELPER_STORED", stored.c_str(), 1);
    const std::string command = shell_quoted(root / "current/bin/tidemark") + " --hidden 'a b'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    ASSERT_EQ(::pclose(pipe), 0);

    EXPECT_EQ(output,
              "ok\t{\"version\":\"0.3.0\",\"notes\":[\"Faster start\",\"Smaller window\"]}\n"
              "ending\nok\tnull\n");
    EXPECT_TRUE(fs::exists(stored));
    const auto current = fs::read_symlink(root / "current").string();
    EXPECT_TRUE(current.starts_with("0.3.0.")) << current;
    EXPECT_EQ(read_file(root / "current/bin/tidemark"), read_file(root / current / "bin/tidemark"));

    // The new release starts once the old one has ended.
    for (int i = 0; i < 600 && read_file(out).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(read_file(out), "--hidden\na b\n");
    EXPECT_EQ(read_file(root / "0.2.1/bin/tidemark"), read_file(bin_dir / "update_install_helper"))
        << "the old release stays untouched";
}

TEST_F(UpdaterTest, OnlyAnInstallationGetsAnUpdater) {
    ::setenv("TIDEMARK_UPDATE_FEED", "https://127.0.0.1:1/latest.json", 1);
    ::setenv("TIDEMARK_UPDATE_KEY", key.public_key().c_str(), 1);
    EXPECT_TRUE(make_updater(fs::canonical(root / "current/bin/tidemark"), "0.2.1", {}, {}));
    fs::create_directories(dir.path() / "build/bin");
    testing::write_file(dir.path() / "build/bin/tidemark", "");
    EXPECT_FALSE(make_updater(dir.path() / "build/bin/tidemark", "0.2.1", {}, {}));
    ::setenv("TIDEMARK_UPDATE_FEED", "http://127.0.0.1:1/latest.json", 1);
    EXPECT_FALSE(make_updater(fs::canonical(root / "current/bin/tidemark"), "0.2.1", {}, {}))
        << "a feed without TLS is refused";
}

}  // namespace
}  // namespace tidemark::update

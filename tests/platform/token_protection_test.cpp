#include "platform/fake/token_protection.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/linux/token_protection.hpp"

using namespace tidemark;
namespace fs = std::filesystem;

namespace {

class TokenProtectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tidemark-token-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        folder_ = root_ / "config" / "com.marrowfen.tidemark";
    }
    void TearDown() override { fs::remove_all(root_); }

    static unsigned mode_of(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        return st.st_mode & 07777;
    }

    fs::path root_, folder_;
};

TEST_F(TokenProtectionTest, RoundTripMakesPrivateKeyOnFirstUse) {
    KeyFileTokenProtection protection(folder_);
    const std::string token = "tok-éλ-123";
    auto hex = protect_secret(protection, token);
    ASSERT_TRUE(hex) << hex.error();
    // version byte + nonce + tag around the text, two digits per byte, lower case
    EXPECT_EQ(hex->size(), 2 * (1 + 12 + token.size() + 16));
    EXPECT_EQ(hex->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(unprotect_secret(protection, *hex).value_or("?"), token);

    std::string upper = *hex;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(unprotect_secret(protection, upper).value_or("?"), token);

    EXPECT_NE(protect_secret(protection, token).value_or(""), *hex) << "nonce must be fresh";
    EXPECT_EQ(mode_of(folder_), 0700u);
    EXPECT_EQ(mode_of(folder_.parent_path()), 0700u);
    EXPECT_EQ(mode_of(protection.key_file()), 0600u);
    EXPECT_EQ(fs::file_size(protection.key_file()), 32u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
        << "no temporary file left behind";

    // A later run of the program reads the same key back from the file.
    KeyFileTokenProtection later(folder_);
    EXPECT_EQ(unprotect_secret(later, *hex).value_or("?"), token);
    EXPECT_EQ(unprotect_secret(later, protect_secret(later, "").value()).value_or("?"), "");
}

TEST_F(TokenProtectionTest, DamagedOrForeignTextIsRefusedCleanly) {
    KeyFileTokenProtection protection(folder_);
    const std::string good = protect_secret(protection, "secret").value();
    KeyFileTokenProtection other(root_ / "other");
    const std::string foreign = protect_secret(other, "secret").value();

    std::string flipped = good;
    flipped[40] = flipped[40] == '0' ? '1' : '0';
    std::string wrong_version = good;
    wrong_version[1] = '2';
    for (const std::string& bad : {
             good.substr(1),                   // odd length
             std::string("zz") + good,         // not hex
             std::string("é") + good,          // not ASCII
             flipped,                          // cipher text changed
             good.substr(0, good.size() - 2),  // tag cut short
             wrong_version,
             std::string(),
             foreign,
         }) {
        auto r = unprotect_secret(protection, bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), kSavedSignInDamaged) << bad;
    }
}

TEST_F(TokenProtectionTest, WithoutKeyFileNothingOpensAndNoKeyIsMade) {
    KeyFileTokenProtection writer(folder_);
    const std::string hex = protect_secret(writer, "secret").value();
    fs::remove(writer.key_file());

    KeyFileTokenProtection reader(folder_);
    auto r = unprotect_secret(reader, hex);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kSavedSignInDamaged);
    EXPECT_FALSE(fs::exists(reader.key_file()));
}

TEST_F(TokenProtectionTest, AnUnsafeOrDamagedKeyFileIsSetAsideAndTheNextSignInMakesANewOne) {
    struct Case {
        const char* what;
        std::string bytes;
        mode_t mode;
        bool other_owner;
        std::string why;
    };
    const std::string key(32, 'k');
    for (const Case& c : {
             Case{"wrong size", "short", 0600, false, "was damaged"},
             Case{"readable by others", key, 0644, false, "could be read by other users"},
             Case{"another user's", key, 0600, true, "belonged to another user"},
         }) {
        SCOPED_TRACE(c.what);
        if (c.other_owner && ::geteuid() != 0) continue;  // only root can give a file away
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
        const fs::path file = folder_ / "token-key";
        std::ofstream(file) << c.bytes;
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        if (c.other_owner) {
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        }

        KeyFileTokenProtection protection(folder_);
        auto refused = unprotect_secret(protection, std::string(2 * 40, '1').replace(0, 2, "01"));
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().starts_with(
            "Your saved sign-in was put away because its key file " + c.why + " (kept as "))
            << refused.error();
        EXPECT_TRUE(refused.error().ends_with("): please sign in again.")) << refused.error();
        EXPECT_EQ(protection.refused_key(), refused.error());
        EXPECT_EQ(mode_of(folder_), 0700u);
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(folder_)) aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(aside[0].filename().string().starts_with("token-key.set-aside-"));
        std::ifstream kept(aside[0]);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.bytes);

        const std::string hex = protect_secret(protection, "secret").value();
        EXPECT_EQ(unprotect_secret(protection, hex).value_or("?"), "secret");
        EXPECT_EQ(mode_of(file), 0600u);
        EXPECT_EQ(protection.refused_key(), std::nullopt);
    }

    KeyFileTokenProtection nowhere(root_ / "a-file" / "sub");
    { std::ofstream(root_ / "a-file") << "x"; }
    EXPECT_FALSE(protect_secret(nowhere, "secret"));
    KeyFileTokenProtection unset{fs::path{}};
    EXPECT_FALSE(protect_secret(unset, "secret"));
}

TEST_F(TokenProtectionTest, ThreadsStartingTogetherShareOneKey) {
    KeyFileTokenProtection protection(folder_);
    std::vector<std::string> sealed(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < sealed.size(); ++i) {
        threads.emplace_back([&, i] {
            sealed[i] = protect_secret(protection, "t" + std::to_string(i)).value_or("");
        });
    }
    for (auto& t : threads) t.join();
    KeyFileTokenProtection later(folder_);
    for (size_t i = 0; i < sealed.size(); ++i) {
        EXPECT_EQ(unprotect_secret(later, sealed[i]).value_or("?"), "t" + std::to_string(i));
    }
}

TEST(TokenProtection, OpenedBytesMustBeUtf8) {
    FakeTokenProtection fake;
    auto hex = protect_secret(fake, std::string("ab\xff"
                                                "c"));
    ASSERT_TRUE(hex);
    auto r = unprotect_secret(fake, *hex);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("byte 2"), std::string::npos) << r.error();

    fake.fail_protect_with = "The system refused";
    EXPECT_EQ(protect_secret(fake, "x").error(), "The system refused");
}

TEST(TokenProtection, KeyFolderFollowsXdgConfigHome) {
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* old_home = std::getenv("HOME");
    const std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";

    ::setenv("HOME", "/home/u", 1);
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(default_key_folder(), fs::path("/cfg/com.marrowfen.tidemark"));
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(default_key_folder(), fs::path("/home/u/.config/com.marrowfen.tidemark"));
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(default_key_folder(), std::nullopt);

    if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
    if (old_xdg) ::setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
}

}  // namespace

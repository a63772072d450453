#include "update/signature.hpp"

#include "update_fixture.hpp"

namespace tidemark::update {
namespace {

using testing::SigningKey;
using testing::TempDir;

constexpr std::string_view kRelease = "release bytes\x01\x02";

class SignatureTest : public ::testing::Test {
  protected:
    TempDir dir;
    SigningKey key{dir.path() / "key"};
};

// The trusted comment line (the third) replaced, the rest kept.
std::string with_trusted(const std::string& signature, const std::string& trusted) {
    std::string file = *base64_decode(signature);
    const size_t start = file.find("\ntrusted comment: ") + 1;
    const size_t end = file.find('\n', start);
    file.replace(start, end - start, "trusted comment: " + trusted);
    return base64_encode(file);
}

TEST_F(SignatureTest, MinisignSignaturesOfBothAlgorithmsVerify) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        const std::string sig = key.sign(kRelease, "timestamp:1\tfile:x\tversion:v0.3.0", legacy);
        EXPECT_TRUE(verify_signature(kRelease, sig, key.public_key(), "0.3.0"));
        EXPECT_TRUE(verify_signature(kRelease, key.sign(kRelease, "no version here", legacy),
                                     key.public_key(), "0.3.0"));
        EXPECT_EQ(verify_signature("release bytes\x01\x03", sig, key.public_key(), "0.3.0").error(),
                  "The signature verification failed");
    }
}

TEST_F(SignatureTest, RefusalsSayWhy) {
    SigningKey other(dir.path() / "other");
    const std::string good = key.sign(kRelease, "version:0.3.0");
    std::string wrong_tag = *base64_decode(good);
    {
        const size_t line2 = wrong_tag.find('\n') + 1;
        std::string raw =
            *base64_decode(wrong_tag.substr(line2, wrong_tag.find('\n', line2) - line2));
        raw[1] = 'X';
        wrong_tag.replace(line2, wrong_tag.find('\n', line2) - line2, base64_encode(raw));
    }
    struct Case {
        const char* what;
        std::string signature;
        std::string public_key;
        std::string announced;
        std::string expected;
    };
    const Case cases[] = {
        {"another key", good, other.public_key(), "0.3.0",
         "The signature was created with a different key than the one provided"},
        {"trusted comment changed", with_trusted(good, "version:0.3.0\tx"), key.public_key(),
         "0.3.0", "The signature verification failed"},
        {"signed for another version", key.sign(kRelease, "version:0.2.9"), key.public_key(),
         "0.3.0",
         "The update was signed for version 0.2.9 but the update endpoint announced version 0.3.0. "
         "The endpoint response may have been tampered with to force installing a different "
         "release."},
        {"build metadata differs", key.sign(kRelease, "version:0.3.0+1"), key.public_key(),
         "0.3.0+2",
         "The update was signed for version 0.3.0+1 but the update endpoint announced version "
         "0.3.0+2. "
         "The endpoint response may have been tampered with to force installing a different "
         "release."},
        {"unknown algorithm", base64_encode(wrong_tag), key.public_key(), "0.3.0",
         "This signature algorithm is not supported by this implementation"},
        {"not base64", "%%%", key.public_key(), "0.3.0", "the signature is not valid base64"},
        {"not text", base64_encode("\xff\xfe"), key.public_key(), "0.3.0",
         "the signature does not decode to text; give the base64 form of the file made when the "
         "release was signed"},
        {"three lines", base64_encode("a\nb\nc\n"), key.public_key(), "0.3.0",
         "the signature is not in the expected format"},
        {"key not a key file", good, base64_encode("only one line\n"), "0.3.0",
         "the public key is not in the expected format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = verify_signature(kRelease, c.signature, c.public_key, c.announced);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.expected);
    }
}

TEST_F(SignatureTest, VersionFieldIsComparedAsVersionOrElseAsText) {
    struct Case {
        std::string trusted;
        std::string announced;
        bool ok;
    };
    const Case cases[] = {
        {"version:v0.3.0", "0.3.0", true},
        {"version:0.3.0", "vv0.3.0", true},
        {"file:a\tversion:0.3.0-beta.1", "0.3.0-beta.1", true},
        {"version:nightly", "nightly", true},
        {"version:nightly", "0.3.0", false},
        {"version:0.3.0", "0.3.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trusted + " / " + c.announced);
        EXPECT_EQ(
            verify_signature(kRelease, key.sign(kRelease, c.trusted), key.public_key(), c.announced)
                .has_value(),
            c.ok);
    }
}

}  // namespace
}  // namespace tidemark::update

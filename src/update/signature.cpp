#include "update/signature.hpp"

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <vector>

#include "base/encoding.hpp"
#include "base/text.hpp"
#include "update/semver.hpp"

namespace tidemark::update {
namespace {

constexpr size_t kTagBytes = 2;
constexpr size_t kKeyIdBytes = 8;
constexpr size_t kSigBytes = 64;
constexpr size_t kKeyBytes = 32;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The lines of a file, each ended by a line feed (a carriage return before
// it dropped); a last line without one counts too.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    }
    return lines;
}

std::expected<std::string, std::string> decode_file(std::string_view base64,
                                                    std::string_view what) {
    auto bytes = base64_decode(trim_white(base64));
    if (!bytes) return std::unexpected("the " + std::string(what) + " is not valid base64");
    if (!is_valid_utf8(*bytes)) {
        return std::unexpected("the " + std::string(what) +
                               " does not decode to text; give the base64 form of the file made "
                               "when the release was signed");
    }
    return std::move(*bytes);
}

std::string malformed(std::string_view what) {
    return "the " + std::string(what) + " is not in the expected format";
}

bool ed25519_verify(std::string_view key, std::string_view signature, std::string_view message) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key.data()), key.size()),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!pkey || !ctx) return false;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

std::optional<std::string> blake2b512(std::string_view bytes) {
    std::string digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(digest.data()),
                   &size, EVP_blake2b512(), nullptr) != 1) {
        return std::nullopt;
    }
    digest.resize(size);
    return digest;
}

// The signed version must be the announced one: as semantic versions when
// both read as such (leading "v"s aside), else as the same text.
std::expected<void, std::string> check_version(std::string_view trusted,
                                               std::string_view announced) {
    while (!trusted.empty()) {
        const size_t tab = trusted.find('\t');
        const std::string_view field = trusted.substr(0, tab);
        trusted = tab == std::string_view::npos ? std::string_view{} : trusted.substr(tab + 1);
        if (!field.starts_with("version:")) continue;
        const std::string_view signed_for = field.substr(8);
        const auto a = parse_semver(without_leading_v(signed_for));
        const auto b = parse_semver(without_leading_v(announced));
        const bool same = a && b ? *a == *b : signed_for == announced;
        if (same) return {};
        return std::unexpected("The update was signed for version " + std::string(signed_for) +
                               " but the update endpoint announced version " +
                               std::string(announced) +
                               ". The endpoint response may have been tampered with to force "
                               "installing a different release.");
    }
    return {};
}

}  // namespace

std::expected<void, std::string> verify_signature(std::string_view file,
                                                  std::string_view signature_base64,
                                                  std::string_view public_key_base64,
                                                  std::string_view announced_version) {
    auto key_file = decode_file(public_key_base64, "public key");
    if (!key_file) return std::unexpected(key_file.error());
    const auto key_lines = lines_of(*key_file);
    if (key_lines.size() != 2) return std::unexpected(malformed("public key"));
    auto key = base64_decode(key_lines[1]);
    if (!key || key->size() != kTagBytes + kKeyIdBytes + kKeyBytes || !key->starts_with("Ed")) {
        return std::unexpected(malformed("public key"));
    }

    auto sig_file = decode_file(signature_base64, "signature");
    if (!sig_file) return std::unexpected(sig_file.error());
    const auto lines = lines_of(*sig_file);
    if (lines.size() != 4 || !lines[2].starts_with(kTrustedPrefix)) {
        return std::unexpected(malformed("signature"));
    }
    auto sig = base64_decode(lines[1]);
    auto global = base64_decode(lines[3]);
    if (!sig || sig->size() != kTagBytes + kKeyIdBytes + kSigBytes || !global ||
        global->size() != kSigBytes) {
        return std::unexpected(malformed("signature"));
    }
    const std::string_view tag = std::string_view(*sig).substr(0, kTagBytes);
    if (tag != "ED" && tag != "Ed") {
        return std::unexpected("This signature algorithm is not supported by this implementation");
    }
    if (std::string_view(*sig).substr(kTagBytes, kKeyIdBytes) !=
        std::string_view(*key).substr(kTagBytes, kKeyIdBytes)) {
        return std::unexpected(
            "The signature was created with a different key than the one provided");
    }

    const std::string_view public_key = std::string_view(*key).substr(kTagBytes + kKeyIdBytes);
    const std::string_view signature = std::string_view(*sig).substr(kTagBytes + kKeyIdBytes);
    const std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
    std::optional<std::string> digest;
    if (tag == "ED") {
        digest = blake2b512(file);
        if (!digest) return std::unexpected("The signature verification failed");
    }
    const std::string signed_trusted = std::string(signature) + std::string(trusted);
    if (!ed25519_verify(public_key, signature, digest ? *digest : file) ||
        !ed25519_verify(public_key, *global, signed_trusted)) {
        return std::unexpected("The signature verification failed");
    }
    return check_version(trusted, announced_version);
}

}  // namespace tidemark::update

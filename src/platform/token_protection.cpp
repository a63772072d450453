#include "platform/token_protection.hpp"

#include <unicode/utf8.h>

#include "base/encoding.hpp"

namespace tidemark {

namespace {

// Byte position and length of the first ill-formed UTF-8 sequence, if any.
std::optional<std::pair<size_t, size_t>> first_bad_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t at = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) return std::pair{static_cast<size_t>(at), static_cast<size_t>(i - at)};
    }
    return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> protect_secret(TokenProtection& protection,
                                                       std::string_view text) {
    auto blob = protection.protect(text);
    if (!blob) return std::unexpected(blob.error());
    return hex_encode(*blob);
}

std::expected<std::string, std::string> unprotect_secret(TokenProtection& protection,
                                                         std::string_view hex) {
    auto blob = hex_decode(hex);
    if (!blob) return std::unexpected(std::string(kSavedSignInDamaged));
    auto bytes = protection.unprotect(*blob);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto bad = first_bad_utf8(*bytes)) {
        return std::unexpected("The saved token is not UTF-8 text: invalid sequence of " +
                               std::to_string(bad->second) + " bytes at byte " +
                               std::to_string(bad->first));
    }
    return std::move(*bytes);
}

}  // namespace tidemark

#include "platform/fake/token_protection.hpp"

namespace tidemark {

namespace {
constexpr std::string_view kMark = "fake-seal:";
}

std::expected<std::string, std::string> FakeTokenProtection::protect(std::string_view bytes) {
    if (fail_protect_with) return std::unexpected(*fail_protect_with);
    return std::string(kMark) + std::string(bytes.rbegin(), bytes.rend());
}

std::expected<std::string, std::string> FakeTokenProtection::unprotect(std::string_view blob) {
    if (!blob.starts_with(kMark)) return std::unexpected(std::string(kSavedSignInDamaged));
    blob.remove_prefix(kMark.size());
    return std::string(blob.rbegin(), blob.rend());
}

}  // namespace tidemark

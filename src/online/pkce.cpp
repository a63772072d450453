#include "online/pkce.hpp"

#include "base/encoding.hpp"

namespace tidemark {

std::string pkce_challenge(std::string_view verifier) {
    const auto digest = sha256(verifier);
    return base64url_encode(
        std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace tidemark

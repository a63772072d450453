// The S256 challenge that proves, at the code exchange, that the one who
// trades the code is the one who started the browser sign-in. Pure; safe
// from any thread.
#pragma once

#include <string>
#include <string_view>

namespace tidemark {

// Unpadded base64url of the SHA-256 digest of the verifier's bytes: 43
// characters.
std::string pkce_challenge(std::string_view verifier);

}  // namespace tidemark

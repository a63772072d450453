// Checks a downloaded release against its detached signature.
//
// The signature is the base64 form of a four-line signature file: an
// untrusted comment; base64 of a two-byte algorithm tag, the signing key's
// eight-byte id and an Ed25519 signature ("ED": over the BLAKE2b-512 digest
// of the file, "Ed": over the file itself); "trusted comment: " and the
// trusted comment; base64 of an Ed25519 signature over the first signature
// and the trusted comment. The public key is the base64 form of a two-line
// public key file: a comment, then base64 of "Ed", the key id and the
// 32-byte key.
//
// A trusted comment may name the version the file was signed for (a tab-
// separated field "version:..."); it must then be the announced version.
// Pure function; safe from any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tidemark::update {

// Success, or the reason the file must not be installed.
std::expected<void, std::string> verify_signature(std::string_view file,
                                                  std::string_view signature_base64,
                                                  std::string_view public_key_base64,
                                                  std::string_view announced_version);

}  // namespace tidemark::update

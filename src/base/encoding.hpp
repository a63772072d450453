// Byte encodings, hashing and randomness (OpenSSL underneath).
// All functions are safe from any thread and never throw.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidemark {

// Lower-case hexadecimal of the bytes.
std::string hex_encode(std::string_view bytes);
// The value of one hexadecimal digit (either case), or -1 for any other
// character.
int hex_value(char c);
// The bytes of a hexadecimal text (either case), or nothing when the text has
// an odd length or any other character.
std::optional<std::string> hex_decode(std::string_view text);

// Standard base64 with padding, and base64url without padding.
std::string base64_encode(std::string_view bytes);
std::string base64url_encode(std::string_view bytes);
// Standard base64 (padding required, no blanks), or nothing when malformed.
std::optional<std::string> base64_decode(std::string_view text);
// Base64url without padding (trailing "=" are tolerated), or nothing when
// malformed.
std::optional<std::string> base64url_decode(std::string_view text);

// SHA-256 of the bytes, raw (32 bytes).
std::array<unsigned char, 32> sha256(std::string_view bytes);

// `n` cryptographically random bytes; nothing if the generator fails.
std::optional<std::string> random_bytes(size_t n);

// A random UUID version 4, lower case with hyphens; nothing if the
// generator fails (a fixed stand-in would make every key alike).
std::optional<std::string> uuid_v4();

// FNV-1a, 64 bits.
uint64_t fnv1a64(std::string_view bytes);

}  // namespace tidemark

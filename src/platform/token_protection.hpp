// Protection of tokens kept at rest (the session token, calendar refresh
// tokens): they are sealed for the current user before they reach the
// settings table and opened again when read back, and the sealed form is
// stored as lowercase hex text.
//
// `TokenProtection` is the operating-system part: it seals and opens bytes.
// `protect_secret` and `unprotect_secret` add the stored text form on top and
// are written once for every implementation. Implementations must be safe to
// call from any thread at once; `unprotect` runs under the engine lock on
// every tick, so it must stay local and quick (no prompt, no network).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tidemark {

// The sentence for a stored token that cannot be read back.
inline constexpr std::string_view kSavedSignInDamaged = "Saved sign-in is damaged";

class TokenProtection {
  public:
    virtual ~TokenProtection() = default;
    // The sealed blob of `bytes`, readable only by the current user; or a
    // sentence saying why the system refused.
    virtual std::expected<std::string, std::string> protect(std::string_view bytes) = 0;
    // The bytes sealed in `blob`; fails for a damaged blob or one sealed for
    // someone else.
    virtual std::expected<std::string, std::string> unprotect(std::string_view blob) = 0;
    // Why the saved key was refused, in one sentence for the user, until a
    // new one is made; nothing when it was not.
    virtual std::optional<std::string> refused_key() const { return std::nullopt; }
};

// The current user's protection on this system, created on first use and
// kept for the life of the process.
TokenProtection& user_token_protection();

// The lowercase hex text of `text` sealed by `protection`, or the reason it
// could not be sealed. Never returns the token in the clear.
std::expected<std::string, std::string> protect_secret(TokenProtection& protection,
                                                       std::string_view text);

// The text that `protect_secret` sealed into `hex` (either case of hex digit
// accepted). Text that is not hex of even length gives kSavedSignInDamaged;
// bytes that are not UTF-8 give a sentence naming the bad sequence's position.
std::expected<std::string, std::string> unprotect_secret(TokenProtection& protection,
                                                         std::string_view hex);

}  // namespace tidemark

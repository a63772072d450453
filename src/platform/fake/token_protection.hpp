// A stand-in token protection for tests: sealing is reversible by anyone
// (it only marks and reverses the bytes), a blob without the mark is refused
// as damaged, and protecting can be made to fail. Not for real tokens.
// Safe from any thread as long as `fail_protect_with` is set before use.
#pragma once

#include <optional>
#include <string>

#include "platform/token_protection.hpp"

namespace tidemark {

class FakeTokenProtection final : public TokenProtection {
  public:
    std::expected<std::string, std::string> protect(std::string_view bytes) override;
    std::expected<std::string, std::string> unprotect(std::string_view blob) override;

    // When set, protect() fails with this sentence.
    std::optional<std::string> fail_protect_with;
};

}  // namespace tidemark

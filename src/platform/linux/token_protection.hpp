// Token protection on Linux: AES-256-GCM under a random per-user key kept in
// a key file that only the user can read (folder 0700, file 0600, created
// exclusively so that an existing key is never replaced). A key file of the
// wrong size, owned by another user or open to others is refused and set
// aside under a new name beside it, so the next sign-in makes a new key.
//
// Sealed blob: one version byte (1), a 12-byte random nonce, the cipher text,
// then the 16-byte tag; the version byte is also authenticated. The key is
// read or made on first need and then kept in memory; it is published once
// through an atomic pointer, so every call after that is lock-free and makes
// no system call. Safe from any number of threads.
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/token_protection.hpp"

namespace tidemark {

class KeyFileTokenProtection final : public TokenProtection {
  public:
    // Keeps its key in `folder`/token-key. An empty folder means none could be
    // found: every call then fails with a sentence saying so.
    explicit KeyFileTokenProtection(std::filesystem::path folder);
    ~KeyFileTokenProtection() override;
    KeyFileTokenProtection(const KeyFileTokenProtection&) = delete;
    KeyFileTokenProtection& operator=(const KeyFileTokenProtection&) = delete;

    // Makes the key file when there is none yet.
    std::expected<std::string, std::string> protect(std::string_view bytes) override;
    // Never makes a key: without one, no blob can be opened.
    std::expected<std::string, std::string> unprotect(std::string_view blob) override;

    std::filesystem::path key_file() const;
    std::optional<std::string> refused_key() const override;

  private:
    using Key = std::array<unsigned char, 32>;
    // The key, read or made on first need and kept from then on.
    std::expected<const Key*, std::string> key(bool create);
    // Sets the key file at `path` aside because it `why`: the sentence
    // that says so, which `refused_key` gives from then on.
    std::string refuse(const std::filesystem::path& path, std::string_view why);
    // Keeps `fresh` unless another thread kept its key first: the one kept.
    const Key* publish(std::unique_ptr<Key> fresh);
    // Renames the key file to a new name beside it; the new path, or nothing
    // when it could not be moved.
    static std::optional<std::filesystem::path> set_aside(const std::filesystem::path& path);

    std::filesystem::path folder_;
    std::atomic<const Key*> key_{nullptr};
    mutable std::mutex refused_mutex_;
    std::optional<std::string> refused_;
};

// $XDG_CONFIG_HOME/com.marrowfen.tidemark, else ~/.config/com.marrowfen.tidemark
// (an XDG_CONFIG_HOME that is not an absolute path is ignored, as XDG asks);
// nothing when HOME is not set either.
std::optional<std::filesystem::path> default_key_folder();

}  // namespace tidemark

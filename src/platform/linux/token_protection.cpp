#include "platform/linux/token_protection.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/encoding.hpp"
#include "base/errno_text.hpp"
#include "platform/private_files.hpp"

namespace tidemark {

namespace {

constexpr unsigned char kBlobVersion = 1;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr const char* kKeyFileName = "token-key";

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

}  // namespace

KeyFileTokenProtection::KeyFileTokenProtection(std::filesystem::path folder)
    : folder_(std::move(folder)) {}

KeyFileTokenProtection::~KeyFileTokenProtection() {
    if (const Key* k = key_.load()) {
        OPENSSL_cleanse(const_cast<Key*>(k)->data(), k->size());
        delete k;
    }
}

std::filesystem::path KeyFileTokenProtection::key_file() const { return folder_ / kKeyFileName; }

std::expected<const KeyFileTokenProtection::Key*, std::string> KeyFileTokenProtection::key(
    bool create) {
    if (const Key* k = key_.load(std::memory_order_acquire)) return k;
    if (folder_.empty()) {
        return std::unexpected(
            std::string("Could not find a folder for the sign-in key: neither XDG_CONFIG_HOME nor "
                        "HOME is set"));
    }
    const auto path = key_file();
    // A key folder an older build left open to others is closed again.
    if (struct stat folder{}; ::stat(folder_.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
                              folder.st_uid == ::geteuid() && (folder.st_mode & 077) != 0) {
        (void)::chmod(folder_.c_str(), 0700);
    }

    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT && create) {
        // Write a whole key under a private temporary name, then link it into
        // place: link fails if a key appeared meanwhile, so a key once made is
        // never replaced and nobody reads a half-written one.
        if (auto made = make_missing_folders(folder_); !made) {
            return std::unexpected("Could not create the folder " + folder_.string() +
                                   " for the sign-in key: " + errno_text(made.error().err));
        }
        int err = 0;
        auto fresh = random_bytes(Key{}.size());
        auto suffix = random_bytes(8);
        if (!fresh || !suffix) {
            return std::unexpected(std::string("Could not make a sign-in key: no random bytes"));
        }
        const auto temp =
            folder_ / (std::string(kKeyFileName) + "." + hex_encode(*suffix) + ".tmp");
        int tfd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (tfd < 0) {
            return std::unexpected("Could not create the sign-in key " + path.string() + ": " +
                                   errno_text(errno));
        }
        bool written = false;
        {
            FdCloser closer{tfd};
            written =
                ::fchmod(tfd, 0600) == 0 &&
                ::write(tfd, fresh->data(), fresh->size()) == static_cast<ssize_t>(fresh->size()) &&
                ::fsync(tfd) == 0;
            err = errno;
        }
        OPENSSL_cleanse(fresh->data(), fresh->size());
        if (written && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
            written = false;
            err = errno;
        }
        ::unlink(temp.c_str());
        if (!written) {
            return std::unexpected("Could not write the sign-in key " + path.string() + ": " +
                                   errno_text(err));
        }
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        if (errno == ENOENT) return std::unexpected(std::string(kSavedSignInDamaged));
        return std::unexpected("Could not read the sign-in key " + path.string() + ": " +
                               errno_text(errno));
    }
    FdCloser closer{fd};
    struct stat st {};
    auto fresh = std::make_unique<Key>();
    if (::fstat(fd, &st) != 0) {
        return std::unexpected("Could not read the sign-in key " + path.string() + ": " +
                               errno_text(errno));
    }
    // A key someone else could have read or written protects nothing, and a
    // key of the wrong size opens nothing: either is set aside (kept, never
    // deleted) so that the next sign-in makes a sound one.
    std::optional<std::string> why;
    if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(fresh->size())) {
        why = "was damaged";
    } else if (st.st_uid != ::geteuid()) {
        why = "belonged to another user";
    } else if ((st.st_mode & 077) != 0) {
        why = "could be read by other users";
    } else if (::read(fd, fresh->data(), fresh->size()) != static_cast<ssize_t>(fresh->size())) {
        return std::unexpected("Could not read the sign-in key " + path.string() + ": " +
                               errno_text(errno));
    }
    if (why) {
        const auto aside = set_aside(path);
        std::string sentence = "Your saved sign-in was put away because its key file " + *why;
        sentence += aside ? " (kept as " + aside->filename().string() + ")" : std::string();
        sentence += ": please sign in again.";
        {
            std::lock_guard lock(refused_mutex_);
            refused_ = sentence;
        }
        return std::unexpected(std::move(sentence));
    }
    // Another thread may have read the same file meanwhile: keep the first.
    const Key* expected = nullptr;
    if (key_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) {
        return fresh.release();
    }
    OPENSSL_cleanse(fresh->data(), fresh->size());
    return expected;
}

std::optional<std::filesystem::path> KeyFileTokenProtection::set_aside(
    const std::filesystem::path& path) {
    auto suffix = random_bytes(4);
    const auto aside = path.parent_path() / (path.filename().string() + ".set-aside-" +
                                             hex_encode(suffix.value_or("0000")));
    // Never replaces a file: a name already taken keeps the key where it is
    // but still refuses it.
    if (::link(path.c_str(), aside.c_str()) != 0) return std::nullopt;
    ::unlink(path.c_str());
    return aside;
}

std::optional<std::string> KeyFileTokenProtection::refused_key() const {
    std::lock_guard lock(refused_mutex_);
    return refused_;
}

std::expected<std::string, std::string> KeyFileTokenProtection::protect(std::string_view bytes) {
    auto k = key(true);
    if (!k) return std::unexpected(k.error());
    {
        std::lock_guard lock(refused_mutex_);
        refused_.reset();
    }
    auto nonce = random_bytes(kNonceSize);
    if (!nonce) return std::unexpected(std::string("Could not protect the token: no random bytes"));

    std::string blob(1 + kNonceSize + bytes.size() + kTagSize, '\0');
    blob[0] = static_cast<char>(kBlobVersion);
    blob.replace(1, kNonceSize, *nonce);
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    const bool ok =
        ctx &&
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, (*k)->data(), out + 1) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, out, 1) == 1 &&
        EVP_EncryptUpdate(ctx.get(), out + 1 + kNonceSize, &len,
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), out + 1 + kNonceSize + len, &len) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                            out + 1 + kNonceSize + bytes.size()) == 1;
    if (!ok) return std::unexpected(std::string("Could not protect the token"));
    return blob;
}

std::expected<std::string, std::string> KeyFileTokenProtection::unprotect(std::string_view blob) {
    if (blob.size() < 1 + kNonceSize + kTagSize ||
        static_cast<unsigned char>(blob[0]) != kBlobVersion) {
        return std::unexpected(std::string(kSavedSignInDamaged));
    }
    auto k = key(false);
    if (!k) return std::unexpected(k.error());

    const auto* in = reinterpret_cast<const unsigned char*>(blob.data());
    const size_t text_size = blob.size() - 1 - kNonceSize - kTagSize;
    std::string text(text_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(text.data());
    std::array<unsigned char, kTagSize> tag{};
    std::copy_n(in + 1 + kNonceSize + text_size, kTagSize, tag.begin());
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    const bool ok =
        ctx &&
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, (*k)->data(), in + 1) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, in, 1) == 1 &&
        EVP_DecryptUpdate(ctx.get(), out, &len, in + 1 + kNonceSize, static_cast<int>(text_size)) ==
            1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                            tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), out + len, &len) == 1;
    if (!ok) {
        OPENSSL_cleanse(text.data(), text.size());
        return std::unexpected(std::string(kSavedSignInDamaged));
    }
    return text;
}

std::optional<std::filesystem::path> default_key_folder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && *config && std::filesystem::path(config).is_absolute()) {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".config";
    } else {
        return std::nullopt;
    }
    return base / "com.marrowfen.tidemark";
}

TokenProtection& user_token_protection() {
    static KeyFileTokenProtection protection(
        default_key_folder().value_or(std::filesystem::path{}));
    return protection;
}

}  // namespace tidemark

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

std::string read_failure(const std::filesystem::path& path, int err) {
    return "Could not read the sign-in key " + path.string() + ": " + errno_text(err);
}

// A key folder an older build left open to others is closed again.
void close_to_others(const std::filesystem::path& folder) {
    if (struct stat st{}; ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                          st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
        (void)::chmod(folder.c_str(), 0700);
    }
}

// Writes `bytes` whole to `fd` and onto the disk, then closes it: the errno
// of what failed, or nothing.
std::optional<int> write_and_close(int fd, const std::string& bytes) {
    FdCloser closer{fd};
    const bool written =
        ::fchmod(fd, 0600) == 0 &&
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
        ::fsync(fd) == 0;
    if (written) return std::nullopt;
    return errno;
}

// Writes a whole key of `size` bytes under a private temporary name, then
// links it into place at `path`: link fails if a key appeared meanwhile, so
// a key once made is never replaced and nobody reads a half-written one.
std::expected<void, std::string> write_new_key(const std::filesystem::path& folder,
                                               const std::filesystem::path& path, size_t size) {
    if (auto made = make_missing_folders(folder); !made) {
        return std::unexpected("Could not create the folder " + folder.string() +
                               " for the sign-in key: " + errno_text(made.error().err));
    }
    auto fresh = random_bytes(size);
    auto suffix = random_bytes(8);
    if (!fresh || !suffix) {
        return std::unexpected(std::string("Could not make a sign-in key: no random bytes"));
    }
    const auto temp = folder / (std::string(kKeyFileName) + "." + hex_encode(*suffix) + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return std::unexpected("Could not create the sign-in key " + path.string() + ": " +
                               errno_text(errno));
    }
    std::optional<int> failed = write_and_close(fd, *fresh);
    OPENSSL_cleanse(fresh->data(), fresh->size());
    if (!failed && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) failed = errno;
    ::unlink(temp.c_str());
    if (failed) {
        return std::unexpected("Could not write the sign-in key " + path.string() + ": " +
                               errno_text(*failed));
    }
    return {};
}

// The key file opened for reading, made first when there is none and
// `create` is set.
std::expected<int, std::string> open_key_file(const std::filesystem::path& folder,
                                              const std::filesystem::path& path, size_t size,
                                              bool create) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT && create) {
        if (auto made = write_new_key(folder, path, size); !made)
            return std::unexpected(made.error());
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd >= 0) return fd;
    if (errno == ENOENT) return std::unexpected(std::string(kSavedSignInDamaged));
    return std::unexpected(read_failure(path, errno));
}

// A key someone else could have read or written protects nothing, and a
// key of the wrong size opens nothing: why the file `st` describes is no
// sound key of `size` bytes, or nothing when it is one.
std::optional<std::string> unsound(const struct stat& st, size_t size) {
    if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(size)) return "was damaged";
    if (st.st_uid != ::geteuid()) return "belonged to another user";
    if ((st.st_mode & 077) != 0) return "could be read by other users";
    return std::nullopt;
}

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
    close_to_others(folder_);
    auto fd = open_key_file(folder_, path, sizeof(Key), create);
    if (!fd) return std::unexpected(fd.error());
    FdCloser closer{*fd};
    struct stat st {};
    if (::fstat(*fd, &st) != 0) return std::unexpected(read_failure(path, errno));
    if (auto why = unsound(st, sizeof(Key))) return std::unexpected(refuse(path, *why));
    auto fresh = std::make_unique<Key>();
    if (::read(*fd, fresh->data(), fresh->size()) != static_cast<ssize_t>(fresh->size()))
        return std::unexpected(read_failure(path, errno));
    return publish(std::move(fresh));
}

// The key file is set aside (kept, never deleted) so that the next sign-in
// makes a sound one; the sentence is kept for `refused_key`.
std::string KeyFileTokenProtection::refuse(const std::filesystem::path& path,
                                           std::string_view why) {
    const auto aside = set_aside(path);
    std::string sentence =
        "Your saved sign-in was put away because its key file " + std::string(why);
    sentence += aside ? " (kept as " + aside->filename().string() + ")" : std::string();
    sentence += ": please sign in again.";
    std::lock_guard lock(refused_mutex_);
    refused_ = sentence;
    return sentence;
}

const KeyFileTokenProtection::Key* KeyFileTokenProtection::publish(std::unique_ptr<Key> fresh) {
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

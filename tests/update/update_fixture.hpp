// What the update tests share: a private temporary folder, key pairs and
// signatures made by the real minisign tool, a test certificate authority
// made by the openssl tool, and gzip-compressed tar archives built entry by
// entry (so that hostile archives can be made too).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/encoding.hpp"
#include "support/gzip.hpp"

namespace tidemark::update {
namespace fs = std::filesystem;
}

namespace tidemark::update::testing {

using tidemark::testing::gzip;

class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "tidemark-update-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

inline std::string shell_quoted(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline void run_or_fail(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_file(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A minisign key pair in its own folder; signs as the release script does.
class SigningKey {
  public:
    explicit SigningKey(const fs::path& dir) : dir_(dir) {
        fs::create_directories(dir_);
        run_or_fail("minisign -G -W -p " + shell_quoted(dir_ / "key.pub") + " -s " +
                    shell_quoted(dir_ / "key.sec"));
    }
    // The public key as the program takes it: the key file in base64.
    std::string public_key() const { return base64_encode(read_file(dir_ / "key.pub")); }

    // The signature of `bytes` in base64, as a manifest carries it.
    std::string sign(std::string_view bytes, const std::string& trusted,
                     bool legacy = false) const {
        const fs::path file = dir_ / "signed-file";
        write_file(file, bytes);
        fs::remove(dir_ / "signed-file.minisig");
        run_or_fail("minisign -S " + std::string(legacy ? "-l " : "") + "-s " +
                    shell_quoted(dir_ / "key.sec") + " -t " + shell_quoted(trusted) + " -m " +
                    shell_quoted(file));
        return base64_encode(read_file(dir_ / "signed-file.minisig"));
    }

  private:
    fs::path dir_;
};

// A certificate authority and a certificate for 127.0.0.1 signed by it.
struct TestAuthority {
    fs::path ca_cert, server_cert, server_key;

    explicit TestAuthority(const fs::path& dir)
        : ca_cert(dir / "ca.pem"), server_cert(dir / "server.pem"), server_key(dir / "server.key") {
        fs::create_directories(dir);
        const fs::path ca_key = dir / "ca.key", csr = dir / "server.csr", ext = dir / "san.ext";
        write_file(ext, "subjectAltName=IP:127.0.0.1\n");
        run_or_fail(
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=tidemark-test-ca -keyout " +
            shell_quoted(ca_key) + " -out " + shell_quoted(ca_cert));
        run_or_fail(
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
            "-subj /CN=127.0.0.1 -keyout " +
            shell_quoted(server_key) + " -out " + shell_quoted(csr));
        run_or_fail("openssl x509 -req -days 2 -in " + shell_quoted(csr) + " -CA " +
                    shell_quoted(ca_cert) + " -CAkey " + shell_quoted(ca_key) +
                    " -CAcreateserial -extfile " + shell_quoted(ext) + " -out " +
                    shell_quoted(server_cert));
    }
};

// One archive entry: type '0' file, '5' folder, '2' symbolic link, '1' hard
// link; 'L' (a GNU long name for the entry after it) and 'x' (pax records
// for the entry after it) carry their text as content.
struct TarEntry {
    std::string name;
    char type = '0';
    std::string data;  // a file's content, or a link's target
    unsigned mode = 0644;
};

// A pax record, "LENGTH key=value\n", its length counting itself.
inline std::string pax_record(std::string_view key, std::string_view value) {
    const size_t rest = key.size() + value.size() + 3;
    size_t length = rest + 1;
    while (std::to_string(length).size() + rest != length) ++length;
    return std::to_string(length) + " " + std::string(key) + "=" + std::string(value) + "\n";
}

// The 512-byte ustar header of `e`, for content of `size` bytes. A name
// longer than 100 bytes is split at a "/" into the prefix field when it
// fits there, else cut to its first 100 bytes (for a long-name entry to
// override).
inline std::string tar_header(const TarEntry& e, uint64_t size) {
    std::string h(512, '\0');
    auto put = [&h](size_t at, std::string_view text) { h.replace(at, text.size(), text); };
    auto octal = [](uint64_t value, int width) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%0*llo", width - 1, static_cast<unsigned long long>(value));
        return std::string(buf);
    };
    const bool is_link = e.type == '1' || e.type == '2';
    std::string_view name = e.name;
    if (const size_t slash = name.rfind('/', 155);
        name.size() > 100 && slash != std::string_view::npos && name.size() - slash - 1 <= 100) {
        put(345, name.substr(0, slash));
        name.remove_prefix(slash + 1);
    }
    put(0, name.substr(0, 100));
    put(100, octal(e.mode, 8));
    put(108, octal(0, 8));
    put(116, octal(0, 8));
    put(124, octal(size, 12));
    put(136, octal(0, 12));
    put(148, "        ");
    h[156] = e.type;
    if (is_link) put(157, e.data.substr(0, 100));
    put(257, std::string("ustar\0"
                         "00",
                         8));
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    put(148, octal(sum, 7));
    return h;
}

inline std::string tar_of(const std::vector<TarEntry>& entries) {
    std::string out;
    for (const auto& e : entries) {
        const bool has_content = e.type == '0' || e.type == 'L' || e.type == 'x';
        out += tar_header(e, has_content ? e.data.size() : 0);
        if (has_content) {
            out += e.data;
            out.append((512 - e.data.size() % 512) % 512, '\0');
        }
    }
    out.append(1024, '\0');
    return out;
}

inline std::string tar_gz_of(const std::vector<TarEntry>& entries) { return gzip(tar_of(entries)); }

// A release holding a stand-in program that writes its arguments, one a
// line, to the file named by TIDEMARK_STANDIN_OUT.
inline std::string standin_release() {
    return tar_gz_of({
        {"bin", '5', "", 0755},
        {"bin/tidemark", '0', "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$TIDEMARK_STANDIN_OUT\"\n",
         0755},
        {"share/tidemark/README", '0', "stand-in\n", 0644},
    });
}

}  // namespace tidemark::update::testing

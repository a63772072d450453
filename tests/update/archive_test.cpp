#include "update/archive.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>

#include "update_fixture.hpp"

namespace tidemark::update {
namespace {

using testing::pax_record;
using testing::tar_gz_of;
using testing::TarEntry;
using testing::TempDir;

constexpr int64_t kCap = 1 << 20;

TEST(ArchiveTest, UnpacksFilesFoldersAndLinksInside) {
    TempDir dir;
    const auto target = dir.path() / "release";
    fs::create_directory(target);
    // Names past the ustar header's 100 bytes, in each form a release may use.
    const std::string long_name = "share/" + std::string(120, 'n');
    const std::string prefixed_name = "share/" + std::string(140, 'p') + "/file";
    const std::string pax_name = "share/" + std::string(200, 'q') + "/" + std::string(100, 'r');
    const auto archive = tar_gz_of({
        {"./bin/", '5', "", 0755},
        {"bin/tidemark", '0', "program", 04777},
        {"lib/libx.so.1", '0', "library", 0644},
        {"lib/libx.so", '2', "libx.so.1", 0777},
        {"bin/lib", '2', "../lib", 0777},
        {"lib/copy", '1', "lib/libx.so.1", 0644},
        {"././@LongLink", 'L', long_name + '\0'},
        {long_name, '0', "gnu"},
        {prefixed_name, '0', "ustar"},
        {"PaxHeader/r", 'x', pax_record("path", pax_name)},
        {"r", '0', "pax"},
    });
    ASSERT_TRUE(unpack_tar_gz(archive, target, kCap));
    EXPECT_EQ(testing::read_file(target / long_name), "gnu");
    EXPECT_EQ(testing::read_file(target / prefixed_name), "ustar");
    EXPECT_EQ(testing::read_file(target / pax_name), "pax");
    EXPECT_FALSE(fs::exists(target / "r"));
    EXPECT_EQ(testing::read_file(target / "bin/tidemark"), "program");
    EXPECT_EQ(testing::read_file(target / "bin/lib/libx.so"), "library");
    EXPECT_EQ(testing::read_file(target / "lib/copy"), "library");
    struct stat st {};
    ASSERT_EQ(::stat((target / "bin/tidemark").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "execute bits kept, set-id and others' write dropped";
}

TEST(ArchiveTest, RefusesWhatIsDamagedOrReachesOutside) {
    struct Case {
        const char* what;
        std::string archive;
    };
    const std::string good = tar_gz_of({{"bin/tidemark", '0', std::string(5000, 'x'), 0755}});
    const Case cases[] = {
        {"absolute name", tar_gz_of({{"/tmp/evil", '0', "x"}})},
        {"climbing name", tar_gz_of({{"bin/../../evil", '0', "x"}})},
        {"link to an absolute place", tar_gz_of({{"bin/l", '2', "/etc/passwd"}})},
        {"link climbing out", tar_gz_of({{"bin/l", '2', "../../outside"}})},
        {"link climbing after a name", tar_gz_of({{"a", '2', "."}, {"b", '2', "a/../outside"}})},
        {"file written through a link", tar_gz_of({{"l", '2', "sub"}, {"l/x", '0', "x"}})},
        {"hard link to a file it lacks", tar_gz_of({{"x", '1', "../../etc/passwd"}})},
        {"device", tar_gz_of({{"dev", '3', ""}})},
        {"cut short", good.substr(0, good.size() / 2)},
        {"not gzip inside", testing::gzip("not a tar archive at all")},
        {"bigger than the cap", tar_gz_of({{"big", '0', std::string(kCap + 1, 'x')}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto target = dir.path() / "release";
        fs::create_directory(target);
        EXPECT_FALSE(unpack_tar_gz(c.archive, target, kCap));
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            const auto canonical = fs::weakly_canonical(entry.path());
            EXPECT_TRUE(entry.is_symlink() || canonical.string().starts_with(target.string()))
                << entry.path();
        }
        EXPECT_FALSE(fs::exists(dir.path() / "outside"));
        EXPECT_FALSE(fs::exists(dir.path() / "evil"));
    }
}

// A gzip-compressed tar archive of one file of `size` zero bytes, made a
// piece at a time: a few hundred kilobytes that unpack to `size`.
std::string zeros_tar_gz(const std::string& name, uint64_t size) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string out;
    std::string chunk(1 << 20, '\0');
    auto feed = [&](std::string_view in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        do {
            char buf[1 << 16];
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(testing::tar_header({name, '0', "", 0644}, size), Z_NO_FLUSH);
    for (uint64_t left = size; left > 0;) {
        const uint64_t n = std::min<uint64_t>(left, chunk.size());
        feed(std::string_view(chunk).substr(0, n), Z_NO_FLUSH);
        left -= n;
    }
    feed(std::string((512 - size % 512) % 512 + 1024, '\0'), Z_FINISH);
    deflateEnd(&z);
    return out;
}

// The bytes of the heap and other private memory this process uses now.
int64_t data_in_use() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmData:")) return std::stoll(line.substr(7)) * 1024;
    }
    return 0;
}

// A small release may unpack to far more than the memory the program may
// take: it is unpacked a buffer at a time, never held whole.
TEST(ArchiveTest, UnpacksFarMoreThanTheMemoryItMayUse) {
    constexpr uint64_t kSize = 96ull << 20;
    const std::string archive = zeros_tar_gz("share/big", kSize);
    ASSERT_LT(archive.size(), 1u << 20);
    TempDir dir;
    const auto target = dir.path() / "release";
    fs::create_directory(target);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for the reader's buffers, far less than the file.
        const rlim_t cap = static_cast<rlim_t>(data_in_use() + (24 << 20));
        const rlimit limit{cap, cap};
        if (::setrlimit(RLIMIT_DATA, &limit) != 0) ::_exit(2);
        auto done = unpack_tar_gz(archive, target, static_cast<int64_t>(kSize) * 2);
        ::_exit(done ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(fs::file_size(target / "share/big"), kSize);
}

}  // namespace
}  // namespace tidemark::update

#include "update/archive.hpp"

#include <sys/stat.h>

#include "update_fixture.hpp"

namespace tidemark::update {
namespace {

using testing::TarEntry;
using testing::tar_gz_of;
using testing::TempDir;

constexpr int64_t kCap = 1 << 20;

TEST(ArchiveTest, UnpacksFilesFoldersAndLinksInside) {
    TempDir dir;
    const auto target = dir.path() / "release";
    fs::create_directory(target);
    const std::string long_name = "share/" + std::string(120, 'n');
    const auto archive = tar_gz_of({
        {"./bin/", '5', "", 0755},
        {"bin/tidemark", '0', "program", 04777},
        {"lib/libx.so.1", '0', "library", 0644},
        {"lib/libx.so", '2', "libx.so.1", 0777},
        {"bin/lib", '2', "../lib", 0777},
        {"lib/copy", '1', "lib/libx.so.1", 0644},
    });
    ASSERT_TRUE(unpack_tar_gz(archive, target, kCap));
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

}  // namespace
}  // namespace tidemark::update

/*
 * Checks how a listed torrent and a destination become a folder and then real paths on disk, and
 * how a speed setting becomes the number given to the engine. The folder choice looks at the
 * torrent's name, its hash and how many files are not padding; the path listing lands in the same
 * sub-folder and then asks the disk what exists.
 */
#include "torrent/torrent_folder.hpp"

#include <gtest/gtest.h>

#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::torrent {
namespace {

namespace fs = std::filesystem;

// Forty characters, the length of a SHA-1 in hex; it is the folder name when the torrent's own
// name leaves nothing usable.
const std::string kHash(40, 'a');

// Just the name, hash and files matter to these tests; the other fields are left empty or zero.
ListedTorrent torrent(std::string name, std::vector<TorrentFileEntry> files) {
    return ListedTorrent{std::move(name), kHash, std::move(files), "", {}, 0, {}};
}

// 0 stands for no limit, whether the limit is off or set to 0. Any other rate is held between
// 16384 and 2147483647, the largest signed 32-bit value: 1 becomes 16384, and 4294967295 is
// clamped, not wrapped to a negative number.
TEST(EngineLimit, ClampedOrUnlimited) {
    struct Case {
        bool on;
        std::uint64_t rate, value;
    };
    for (const Case& c : {Case{true, 1, 16384}, Case{true, 5000000000, 2147483647},
                          Case{true, 4294967295, 2147483647}, Case{true, 2147483648, 2147483647},
                          Case{false, 100000, 0}, Case{true, 0, 0}, Case{true, 100000, 100000}})
        EXPECT_EQ(engine_limit(c.on, c.rate), c.value) << c.on << " " << c.rate;
}

TEST(ResolveTorrentFolder, SubfolderNamesAndTheirFallbacks) {
    const fs::path dest = "/downloads";
    const std::vector<TorrentFileEntry> two = {{"a", 1, false}, {"b", 1, false}};
    // Three entries but one real file, so no sub-folder is made even when it is asked for.
    const std::vector<TorrentFileEntry> one_real = {
        {".pad\\0", 5, true}, {"film.mkv", 9, false}, {".pad\\1", 5, true}};
    struct Case {
        const char* what;
        ListedTorrent listed;
        bool subfolder;
        fs::path folder;
    };
    // Refused characters each become "_". Dots at the end are cut, but a blank before them stays:
    // "name ." gives "name ". If nothing remains, as with "...", the hash is used.
    const std::vector<Case> cases = {
        {"refused characters", torrent("a:b?", two), true, dest / "a_b_"},
        {"only dots", torrent("...", two), true, dest / kHash},
        {"blank before the dot stays", torrent("name .", two), true, dest / "name "},
        {"control characters", torrent("x\ty", two), true, dest / "x_y"},
        {"no sub-folder asked", torrent("name", two), false, dest},
        {"one real file, whatever the flag", torrent("name", one_real), true, dest},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_torrent_folder(c.listed, dest, c.subfolder), c.folder) << c.what;
}

TEST(ListTorrentFilePaths, OnlyRealFilesThatExist) {
    kzo::testing::TempDir dir;
    const ListedTorrent listed =
        torrent("set", {{"a.txt", 1, false}, {".pad\\0", 3, true}, {"sub\\b.txt", 1, false}});
    EXPECT_TRUE(list_torrent_file_paths(listed, dir.path(), true).empty()) << "nothing there yet";
    fs::create_directories(dir.path() / "set" / "sub");
    ASSERT_TRUE(platform::write_text_file(dir.path() / "set" / "sub" / "b.txt", "b"));
    // a.txt is missing on disk and the padding is never listed, so one path remains. The backslash
    // in the listed name has become a folder step.
    EXPECT_EQ(list_torrent_file_paths(listed, dir.path(), true),
              (std::vector<fs::path>{dir.path() / "set" / "sub/b.txt"}));
}

}  // namespace
}  // namespace kzo::torrent

// Torrents made here read in other programs, and theirs read here, with the same info hash.
#include <gtest/gtest.h>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_maker.hpp"
#include "torrent/trackers.hpp"

namespace kzo::torrent {
namespace {

namespace fs = std::filesystem;

// Runs a program for at most 60 seconds and gives its standard output. A failed run is recorded
// with EXPECT, which does not stop the caller: it goes on with whatever was printed, or with an
// empty string if the run gave no result.
std::string output_of(const std::string& program, const std::vector<std::string>& args) {
    platform::ProcessSpec spec;
    spec.program = program;
    spec.args = args;
    spec.time_limit = std::chrono::seconds(60);
    auto result = platform::run_process(spec);
    EXPECT_TRUE(result && result->succeeded()) << program << (result ? result->err : result.error().text);
    return result ? result->out : "";
}

// transmission-show's "Hash:" line.
std::string shown_hash(const fs::path& torrent_file) {
    const std::string shown = output_of("/usr/bin/transmission-show", {torrent_file.string()});
    // The label with its space is 6 characters long, and the 40 after it are the hash in hex.
    // Output without the label gives an empty string, which then fails the caller's comparison.
    const std::size_t at = shown.find("Hash: ");
    return at == std::string::npos ? "" : shown.substr(at + 6, 40);
}

// GoogleTest builds a new fixture for each test, so each gets its own folder with the same small
// tree: one file at the top and one in a subfolder.
class TorrentInterop : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_IF_MISSING("/usr/bin/transmission-show", "transmission-cli");
        KZO_SKIP_IF_MISSING("/usr/bin/mktorrent", "mktorrent");
        fs::create_directories(dir.path() / "share" / "sub");
        // 300000 bytes make the content span several pieces at mktorrent's setting below: 65536
        // bytes a piece gives five.
        ASSERT_TRUE(platform::write_text_file(dir.path() / "share" / "a.txt", std::string(300000, 'a')));
        ASSERT_TRUE(platform::write_text_file(dir.path() / "share" / "sub" / "b.txt", "b"));
    }
    kzo::testing::TempDir dir;
};

TEST_F(TorrentInterop, OursReadsInTransmissionWithTheSameHash) {
    auto made = make_torrent_of(dir.path() / "share");
    ASSERT_TRUE(made) << made.error();
    ASSERT_TRUE(platform::write_text_file(dir.path() / "ours.torrent", made->bytes));
    EXPECT_EQ(shown_hash(dir.path() / "ours.torrent"), made->info_hash);
}

TEST_F(TorrentInterop, MktorrentsReadsHereWithTheSameHashAndFiles) {
    const fs::path theirs = dir.path() / "theirs.torrent";
    // "-l 16" is the power of two of the piece length, 65536 bytes. The printed output is not
    // needed; output_of itself records a failed run.
    output_of("/usr/bin/mktorrent", {"-l", "16", "-a", "http://tracker.example.org/announce", "-o",
                                     theirs.string(), (dir.path() / "share").string()});
    const std::string bytes = platform::read_file(theirs).value_or("");
    auto hash = info_hash_hex(bytes);
    ASSERT_TRUE(hash) << describe(hash.error());
    EXPECT_EQ(*hash, shown_hash(theirs));
    auto files = read_torrent_files(bytes);
    ASSERT_TRUE(files);
    std::vector<std::string> paths;
    for (const auto& f : *files) paths.push_back(f.path);
    // The order in which mktorrent lists the files is its own affair, so the paths are compared
    // sorted.
    std::sort(paths.begin(), paths.end());
    // The reader joins path components with a backslash, whatever the platform's own separator is.
    EXPECT_EQ(paths, (std::vector<std::string>{"a.txt", "sub\\b.txt"}));
    EXPECT_EQ(torrent_trackers(bytes), (std::vector<std::string>{"http://tracker.example.org/announce"}));
    // Its magnet link carries the same hash, and stripping a public tracker keeps the bytes.
    EXPECT_EQ(magnet_link_of_torrent(bytes)->substr(0, 60), "magnet:?xt=urn:btih:" + *hash);
    EXPECT_EQ(strip_refused_trackers(bytes, false), bytes);
}

}  // namespace
}  // namespace kzo::torrent

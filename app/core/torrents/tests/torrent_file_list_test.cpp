// What the core reads of a torrent no session holds from its kept .torrent file: the Torrent files window's
// list (its figures come from the saved piece map alone, kept_piece_map_test.cpp) and the files a Move or
// Rename of its folder may carry.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/jobs/rename_blocker.hpp"
#include "app/core/torrents/tests/kept_torrent_services.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/headless_process.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

TEST(TorrentFileList, OutsideTheSessionWithoutASavedPieceMapTheFilesLengthsAreNoFigures) {
    kzo::testing::TempDir dir{"torrent-file-list"};
    const fs::path torrents = dir.path() / "torrents";
    const fs::path share = dir.path() / "share";
    fs::create_directories(share);
    ASSERT_TRUE(platform::write_text_file(share / "a.bin", kzo::testing::random_bytes(5000, 3)));
    ASSERT_TRUE(platform::write_text_file(share / "b.bin", kzo::testing::random_bytes(5000, 4)));
    ASSERT_TRUE(platform::write_text_file(share / "c.bin", kzo::testing::random_bytes(5000, 5)));
    auto made = torrent::make_torrent_of(share);
    ASSERT_TRUE(made) << made.error();
    testing::keep_torrent_file(torrents, made->info_hash, made->bytes);

    // The folder that holds the torrent's files: half of a.bin, nothing of b.bin, a c.bin longer than its
    // file in the torrent. A file's length is not what it holds (it may be preallocated): without the pieces
    // the engine saved as checked, no figure is shown.
    const fs::path folder = dir.path() / "dl" / "share";
    fs::create_directories(folder);
    ASSERT_TRUE(platform::write_text_file(folder / "a.bin", kzo::testing::random_bytes(2500, 3)));
    ASSERT_TRUE(platform::write_text_file(folder / "c.bin", kzo::testing::random_bytes(7000, 5)));

    testing::KeptTorrentServices lab("torrent-file-list", torrents);
    model::Item item = testing::kept_torrent_item(made->info_hash, folder);

    struct Case {
        model::DownloadStatus status;
        std::map<std::string, std::uint64_t> done;  // by file name; a file absent from it shows no figure
    } cases[] = {
        {model::DownloadStatus::Stopped, {}},
        // A finished one keeps the window's own rule: every wanted file whole.
        {model::DownloadStatus::Complete, {}},
    };
    for (const Case& c : cases) {
        item.status = c.status;
        (void)lab.core.remove_item(1);
        lab.core.add_item(item);
        const std::optional<TorrentTabData> data = lab.services->torrent_file_list(1);
        ASSERT_TRUE(data);
        ASSERT_EQ(data->files->size(), 3u);
        std::map<std::string, std::uint64_t> done;
        for (const TorrentFileRow& row : *data->files)
            if (row.index < data->file_done.size()) done[row.path] = data->file_done[row.index];
        EXPECT_EQ(done, c.done);
    }
}

// A torrent's folder that holds a file of the user's besides the torrent's own (or a file the download's
// choice leaves out) is no folder a Move or Rename may carry away; the kept .torrent file says which are its
// own.
TEST(TorrentFileList, TheKeptFileListDecidesWhetherATorrentFolderMayMove) {
    kzo::testing::TempDir dir{"torrent-folder-move"};
    const fs::path torrents = dir.path() / "torrents";
    const fs::path share = dir.path() / "share";
    fs::create_directories(share / "sub");
    ASSERT_TRUE(platform::write_text_file(share / "a.bin", kzo::testing::random_bytes(3000, 1)));
    ASSERT_TRUE(platform::write_text_file(share / "sub" / "b.bin", kzo::testing::random_bytes(3000, 2)));
    auto made = torrent::make_torrent_of(share);
    ASSERT_TRUE(made) << made.error();
    testing::keep_torrent_file(torrents, made->info_hash, made->bytes);
    const auto listed = torrent::read_torrent_files(made->bytes);
    ASSERT_TRUE(listed);
    std::uint64_t a_index = 0;
    while (a_index < listed->size() && (*listed)[a_index].path != "a.bin") ++a_index;
    ASSERT_LT(a_index, listed->size());

    const fs::path folder = dir.path() / "dl" / "share";
    fs::create_directories(folder);
    fs::copy(share, folder, fs::copy_options::recursive);
    testing::KeptTorrentServices lab("folder-move", torrents);
    model::Item item = testing::kept_torrent_item(made->info_hash, folder);
    item.file_name = "share";
    item.status = model::DownloadStatus::Complete;
    item.torrent->create_subfolder = true;
    RenameRulesInput input;
    input.default_folder = dir.path() / "dl";
    input.settings = model::default_settings();
    input.torrent_files = lab.services->torrent_wanted_files();
    ASSERT_TRUE(input.torrent_files);
    const auto blocker = [&] {
        input.downloads = {item};
        return rename_blocker(item, input);
    };
    constexpr const char* kOutside = "This folder holds files from outside this download";
    EXPECT_EQ(blocker(), std::nullopt);
    ASSERT_TRUE(platform::write_text_file(folder / "sub" / "mine.txt", "the user's"));
    EXPECT_EQ(blocker(), kOutside);
    fs::remove(folder / "sub" / "mine.txt");
    item.torrent->files = std::vector<std::uint64_t>{a_index};  // sub/b.bin is no longer its own
    EXPECT_EQ(blocker(), kOutside);
    fs::remove(folder / "sub" / "b.bin");
    fs::remove(folder / "sub");
    EXPECT_EQ(blocker(), std::nullopt);
}

}  // namespace
}  // namespace kzo::app

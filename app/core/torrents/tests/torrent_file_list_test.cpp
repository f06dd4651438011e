// The Torrent files window's list of a torrent no session holds, read from the kept .torrent file: an
// unfinished download shows the bytes its files hold on the disk (never more than a file's size), so a
// paused half-done torrent does not read as nothing done.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/app_core.hpp"
#include "app/core/core_services.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/headless_process.hpp"
#include "testing/temp_dir.hpp"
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
    fs::create_directories(kept_torrent_path(torrents, made->info_hash).parent_path());
    ASSERT_TRUE(platform::write_text_file(kept_torrent_path(torrents, made->info_hash), made->bytes));

    // The folder that holds the torrent's files: half of a.bin, nothing of b.bin, a c.bin longer than its
    // file in the torrent. A file's length is not what it holds (it may be preallocated): without the pieces
    // the engine saved as checked, no figure is shown.
    const fs::path folder = dir.path() / "dl" / "share";
    fs::create_directories(folder);
    ASSERT_TRUE(platform::write_text_file(folder / "a.bin", kzo::testing::random_bytes(2500, 3)));
    ASSERT_TRUE(platform::write_text_file(folder / "c.bin", kzo::testing::random_bytes(7000, 5)));

    auto context = std::make_shared<TorrentContext>();
    context->torrents_folder = [torrents] { return std::optional<fs::path>(torrents); };
    auto runtime = std::make_shared<platform::Runtime>("torrent-file-list", 1);
    auto services = std::make_shared<TorrentServices>(runtime, context);
    AppCore core;
    core.settings = std::make_shared<const model::Settings>(model::default_settings());
    use_services(core, services);
    core.runtime = runtime;
    model::Item item;
    item.id = 1;
    item.dest = folder;
    item.torrent = model::TorrentSpec{};
    item.torrent->hash = made->info_hash;
    item.torrent->folder = folder;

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
        (void)core.remove_item(1);
        core.add_item(item);
        const std::optional<TorrentTabData> data = services->torrent_file_list(1);
        ASSERT_TRUE(data);
        ASSERT_EQ(data->files->size(), 3u);
        std::map<std::string, std::uint64_t> done;
        for (const TorrentFileRow& row : *data->files)
            if (row.index < data->file_done.size()) done[row.path] = data->file_done[row.index];
        EXPECT_EQ(done, c.done);
    }
    services->shutdown();
}

}  // namespace
}  // namespace kzo::app

// The Torrent files window's list of a torrent no session holds: the bytes each file has come from the piece
// map the engine saved, so a preallocated file of a half-fetched torrent does not read as complete; without a
// readable map the rows have no figures.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/core/torrents/tests/kept_torrent_services.hpp"
#include "app/core/torrents/torrent_run.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/headless_process.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/session.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

TEST(TorrentFileList, OutsideTheSessionTheSavedPieceMapGivesTheBytesHad) {
    kzo::testing::TempDir dir{"kept-piece-map"};
    const fs::path torrents = dir.path() / "torrents";
    const fs::path share = dir.path() / "share";
    fs::create_directories(share);
    // Two pieces of 2 MiB: the first is a.bin's start, the second a.bin's last 1000 bytes and all of b.bin.
    constexpr std::uint64_t kPiece = std::uint64_t{2} << 20;
    ASSERT_TRUE(platform::write_text_file(share / "a.bin", kzo::testing::random_bytes(kPiece + 1000, 3)));
    ASSERT_TRUE(platform::write_text_file(share / "b.bin", kzo::testing::random_bytes(1000, 4)));
    auto made = torrent::make_torrent_of(share);
    ASSERT_TRUE(made) << made.error();
    testing::keep_torrent_file(torrents, made->info_hash, made->bytes);
    const fs::path session = torrents / "session";
    fs::create_directories(session);

    // The download's folder holds both files at their full lengths, preallocated and never written.
    const fs::path folder = dir.path() / "dl" / "share";
    fs::create_directories(folder);
    for (const auto& [name, size] :
         {std::pair{"a.bin", kPiece + 1000}, std::pair{"b.bin", std::uint64_t{1000}}}) {
        ASSERT_TRUE(platform::write_text_file(folder / name, ""));
        fs::resize_file(folder / name, size);
    }

    testing::KeptTorrentServices lab("kept-piece-map", torrents);
    model::Item item = testing::kept_torrent_item(made->info_hash, folder);
    item.status = model::DownloadStatus::Stopped;
    lab.core.add_item(item);

    struct Case {
        const char* name;
        std::optional<std::string> map;             // the saved piece map; none: no file
        std::map<std::string, std::uint64_t> done;  // by file name; a file absent from it shows no figure
    } cases[] = {
        {"no map", std::nullopt, {}},
        {"nothing checked", std::string(1, '\x00'), {{"a.bin", 0}, {"b.bin", 0}}},
        {"the first piece", std::string(1, '\x80'), {{"a.bin", kPiece}, {"b.bin", 0}}},
        {"the second piece", std::string(1, '\x40'), {{"a.bin", 1000}, {"b.bin", 1000}}},
        {"too short a map", std::string(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path map = torrent::piece_map_path(session, made->info_hash);
        fs::remove(map);
        if (c.map) {
            ASSERT_TRUE(platform::write_text_file(map, *c.map));
        }
        const std::optional<TorrentTabData> data = lab.services->torrent_file_list(1);
        ASSERT_TRUE(data);
        ASSERT_EQ(data->files->size(), 2u);
        std::map<std::string, std::uint64_t> done;
        for (const TorrentFileRow& row : *data->files)
            if (row.index < data->file_done.size()) done[row.path] = data->file_done[row.index];
        EXPECT_EQ(done, c.done);
    }
}

}  // namespace
}  // namespace kzo::app

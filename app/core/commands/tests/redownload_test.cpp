/*
 * Checks two things about where a download lives on disk: fetching a listed item again from the
 * start, and carrying a changed path over to what an item derives from it. The Redownload tests
 * drive restart_from_start through a core, first with a local nginx serving new bytes, then with
 * items that have to come through unchanged. The DownloadPath tests call set_download_path on bare
 * model items, with neither a core nor real files.
 */
#include "app/core/commands/redownload.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/request/running.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using model::DownloadStatus;
using testing::CoreFixture;
using testing::empty_store;
using testing::eventually;

class Redownload : public testing::CoreWithDownloads {
  protected:
    // The reference looks into the core's list and relies on the new item being its last entry. It
    // must not outlive a load(), which replaces that list.
    const model::Item& add(std::uint64_t id, std::string url, DownloadStatus status) {
        model::Item item;
        item.id = id;
        item.url = std::move(url);
        item.file_name = "file.bin";
        item.dest = downloads / "file.bin";
        item.status = status;
        core->add_item(std::move(item));
        return core->items().back();
    }
};

TEST_F(Redownload, AFinishedFileIsFetchedAgainUnderItsOwnName) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string fresh(300 * 1024 + 5, 'n');
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "file.bin", fresh));
    ASSERT_TRUE(platform::write_text_file(downloads / "file.bin", "the old finished file"));

    const model::Item& item = add(4, nginx->url("/file.bin"), DownloadStatus::Complete);
    // The old file's text is 21 bytes long, so the item looks like one that finished with that
    // file. The failure, damage mark and checksum warning are there to be cleared by the restart.
    core->edit(item.id, [&](model::Item& held) {
        held.downloaded = 21;
        held.error = "old failure";
        held.damaged = true;
        held.checksum_warning = model::HashAlgo::Md5;
    });
    // Read after the edit, so that only the restart can account for a changed revision.
    const std::uint64_t revision = core->list_revision();
    restart_from_start(core->command_context().starter(), core->command_context().tell, 4);

    const model::Item& now = *core->find_item(4);
    EXPECT_EQ(now.replace_file, downloads / "file.bin");
    EXPECT_FALSE(now.error);
    EXPECT_FALSE(now.damaged);
    EXPECT_FALSE(now.checksum_warning);
    EXPECT_NE(core->list_revision(), revision);
    EXPECT_TRUE(std::ranges::any_of(
        now.log, [](const auto& l) { return l.second == "Downloading again from the start"; }));
    ASSERT_TRUE(core->jobs.tasks.contains(4));
    EXPECT_EQ(now.status, DownloadStatus::Downloading);

    auto& handle = *core->jobs.tasks.at(4).download;
    ASSERT_TRUE(eventually([&] { return engine::has_ended(engine::download_snapshot(handle).state); }));
    // The run has ended by now, so this snapshot is its final one. Success is asserted before the
    // file is read, and a failed run shows the engine's own error text.
    const engine::Snapshot snap = engine::download_snapshot(handle);
    ASSERT_EQ(snap.state, engine::RunState::Complete) << engine::run_error_log_text(snap.error);
    EXPECT_EQ(platform::read_file(downloads / "file.bin").value_or(""), fresh);
    // Same name, no numbered copy beside it, no leftovers.
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(downloads)) names.push_back(e.path().filename());
    // The whole listing is compared, so a part file, a resume file or a numbered copy would each
    // make a second entry and fail.
    EXPECT_EQ(names, std::vector<fs::path>{"file.bin"});
}

// The cases start from the same finished item with its file on disk and change one property, so
// that property alone explains why no restart happens.
TEST_F(Redownload, OnlyAPlainDownloadAtRestIsRestarted) {
    struct Case {
        const char* name;
        void (*shape)(model::Item&);
    };
    const Case cases[] = {
        {"video", [](model::Item& i) { i.video.emplace(); }},
        {"torrent", [](model::Item& i) { i.torrent.emplace(); }},
        {"gallery", [](model::Item& i) { i.gallery.emplace(); }},
        {"zip part", [](model::Item& i) { i.zip.emplace(); }},
        {"being moved", [](model::Item& i) { i.move_from = "/elsewhere/file.bin"; }},
    };
    ASSERT_TRUE(platform::write_text_file(downloads / "file.bin", "kept"));
    for (const Case& c : cases) {
        // An empty list lets id 9 be used again in each case, while the queues and the next id
        // carry on.
        core->load({}, core->queues(), core->next_id());
        const model::Item& item = add(9, "http://127.0.0.1:9/file.bin", DownloadStatus::Complete);
        core->edit(item.id, c.shape);
        // A copy, because `item` looks into the live list: comparing through the reference would
        // compare the item with itself.
        const model::Item before = item;
        restart_from_start(core->command_context().starter(), core->command_context().tell, 9);
        EXPECT_EQ(*core->find_item(9), before) << c.name;
        EXPECT_FALSE(core->jobs.tasks.contains(9)) << c.name;
    }
    restart_from_start(core->command_context().starter(), core->command_context().tell,
                       77);  // not in the list
    EXPECT_EQ(platform::read_file(downloads / "file.bin").value_or(""), "kept");
}

TEST(DownloadPath, EverythingDerivedFromThePathFollowsIt) {
    model::Item item;
    item.file_name = "a.bin";
    item.dest = "/d/a.bin";
    item.name_from_url = true;
    item.moved_away = true;
    // Three kinds of path: one below the old place, the old place itself and one elsewhere. The
    // first two move along, so /d/a.bin/part1 becomes /e/b.bin/part1, and /other/x stays.
    item.written_files = std::vector<fs::path>{"/d/a.bin/part1", "/d/a.bin", "/other/x"};
    // No torrent here, so there is no name to pass on to a session.
    EXPECT_EQ(set_download_path(item, "/e/b.bin"), std::nullopt);
    EXPECT_EQ(item.dest, "/e/b.bin");
    EXPECT_EQ(item.file_name, "b.bin");
    EXPECT_FALSE(item.name_from_url);
    EXPECT_FALSE(item.moved_away);
    EXPECT_EQ(*item.written_files, (std::vector<fs::path>{"/e/b.bin/part1", "/e/b.bin", "/other/x"}));

    // The same name keeps the address-given mark.
    item.name_from_url = true;
    // Only the folder changes, /e to /f; the name is b.bin before and after, so the mark survives.
    set_download_path(item, "/f/b.bin");
    EXPECT_TRUE(item.name_from_url);
}

// The returned name is set only when a single file gets a new name. Where folder and dest are
// equal, the download is the folder itself: /t/Album moved to /u/Album2 makes folder /u/Album2,
// not its parent /u, and gives no name to pass on although the last part changed.
TEST(DownloadPath, ATorrentsFolderAndSessionNameFollow) {
    struct Case {
        const char* name;
        fs::path folder, dest, to;
        fs::path folder_after;
        std::optional<std::string> rename;
    };
    const Case cases[] = {
        {"renamed in its folder", "/t", "/t/a.iso", "/t/b.iso", "/t", "b.iso"},
        {"moved, same name", "/t", "/t/a.iso", "/u/a.iso", "/u", std::nullopt},
        {"folder download follows", "/t/Album", "/t/Album", "/u/Album2", "/u/Album2", std::nullopt},
    };
    for (const Case& c : cases) {
        model::Item item;
        item.torrent = testing::torrent("hash");
        item.torrent->folder = c.folder;
        item.dest = c.dest;
        item.file_name = c.dest.filename().string();
        EXPECT_EQ(set_download_path(item, c.to), c.rename) << c.name;
        EXPECT_EQ(item.torrent->folder, c.folder_after) << c.name;
    }
}

}  // namespace
}  // namespace kzo::app

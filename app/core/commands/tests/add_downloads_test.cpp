/*
 * Checks what adding a download leaves behind: its id, its list record, the request kept in
 * memory, the private-window notice and the queue question. Tests that need a core load it from
 * store_with_queues, so that ids start at a known number and there are queues to add to. The
 * checksum, folder and destination checks call their functions directly, without a core.
 */
#include "app/core/commands/add_downloads.hpp"

#include <gtest/gtest.h>

#include "app/core/commands/destination_claims.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "model/list_file.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using testing::CoreFixture;

// The queues come from repair_loaded_list, as the list starts empty. Setting next_id afterwards
// makes the first added download number 7.
model::LoadedList store_with_queues() {
    model::LoadedList list;
    model::repair_loaded_list(list, model::kListFileVersion);
    list.next_id = 7;
    return list;
}

NewDownload download(std::string url, fs::path dest) {
    NewDownload d;
    d.url = std::move(url);
    d.dest = std::move(dest);
    return d;
}

TEST(AddToList, GivesConsecutiveIdsNeverReusedAndAFirstLogLine) {
    CoreFixture f;
    auto core = f.build(store_with_queues());
    // Taken before the first add, so that the comparison below shows that adding changes the list
    // revision.
    const std::uint64_t revision = core->list_revision();
    const std::uint64_t a = add_to_list(core->command_context().store, core->command_context().settings,
                                        download("https://example.test/a.bin", "/dl/a.bin"));
    const std::uint64_t b = add_to_list(core->command_context().store, core->command_context().settings,
                                        download("https://example.test/b.bin", "/dl/b.bin"));
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(b, 8u);
    EXPECT_NE(core->list_revision(), revision);
    // Empties the list but carries next_id over. The next id must be 9 although 7 and 8 are no
    // longer listed, which an id worked out from the listed items would not give.
    core->load({}, core->queues(), core->next_id());
    EXPECT_EQ(add_to_list(core->command_context().store, core->command_context().settings,
                          download("https://example.test/c.bin", "/dl/c.bin")),
              9u);

    const model::Item& item = core->items().back();
    EXPECT_EQ(item.file_name, "c.bin");
    EXPECT_EQ(item.status, model::DownloadStatus::Queued);
    EXPECT_TRUE(item.added.has_value());
    ASSERT_EQ(item.log.size(), 1u);
    EXPECT_EQ(item.log[0].second, "Added from the browser");
}

TEST(AddToList, TakesWhatTheRequestCarries) {
    // `direct` and `checksum` are the expected results, not input: whether the item is marked
    // direct, and whether it ends up with a usable checksum.
    struct Case {
        const char* name;
        ipc::IpcRequest request;
        std::optional<std::string> referer;
        std::optional<std::string> page;
        bool direct;
        bool checksum;
    };
    // A text that is present but empty must come out as no value, not as an empty referer or page.
    ipc::IpcRequest empty_texts;
    empty_texts.referer = "";
    empty_texts.page_url = "";
    // This request has a type but no size, and `sized` below has a size but no type. Either alone
    // must make the item direct.
    ipc::IpcRequest mime_only;
    mime_only.mime = "application/zip";
    mime_only.referer = "https://page.test/";
    mime_only.page_url = "https://page.test/list";
    ipc::IpcRequest sized;
    sized.size = 10;
    sized.checksum = "sha256:" + std::string(64, 'a');
    ipc::IpcRequest bad_sum;
    // An MD5 sum has 32 hex digits, so 40 cannot be one. The download must still be added, just
    // without a checksum.
    bad_sum.checksum = "md5=" + std::string(40, 'b');
    const std::vector<Case> cases = {
        {"empty texts", empty_texts, std::nullopt, std::nullopt, false, false},
        {"mime only", mime_only, "https://page.test/", "https://page.test/list", true, false},
        {"size and sha256", sized, std::nullopt, std::nullopt, true, true},
        {"md5 with 40 digits", bad_sum, std::nullopt, std::nullopt, false, false},
    };
    CoreFixture f;
    auto core = f.build(store_with_queues());
    for (const Case& c : cases) {
        NewDownload d = download("https://example.test/x", "/dl/x");
        d.request = c.request;
        const std::uint64_t id =
            add_to_list(core->command_context().store, core->command_context().settings, std::move(d));
        const model::Item& item = *core->find_item(id);
        EXPECT_EQ(item.referer, c.referer) << c.name;
        EXPECT_EQ(item.page, c.page) << c.name;
        EXPECT_EQ(item.direct, c.direct) << c.name;
        EXPECT_EQ(item.checksum.has_value(), c.checksum) << c.name;
        if (c.checksum) {
            EXPECT_EQ(item.checksum->algo, model::HashAlgo::Sha256);
        }
        // The request is kept under the new id exactly as it came, including the empty texts and
        // the checksum that the item itself did not take.
        ASSERT_TRUE(core->commands.starting.memory.at(id).request) << c.name;
        EXPECT_EQ(*core->commands.starting.memory.at(id).request, c.request) << c.name;
    }
}

// A path that ends in a separator has an empty filename() in std::filesystem, and new_item must
// pass that on rather than invent a name.
TEST(AddToList, ANameWithoutALastComponentGivesAnEmptyFileName) {
    EXPECT_EQ(new_item(1, "https://example.test/", "/dl/", {}).file_name, "");
}

// Two outcomes must stay apart: no checksum in the request is a success holding nothing, while a
// text that cannot be read is an error with a code.
TEST(RequestChecksum, RefusesAnUnreadableTextWithBadRequest) {
    ipc::IpcRequest r;
    EXPECT_EQ(request_checksum(r), std::nullopt);
    r.checksum = "not hex";
    auto got = request_checksum(r);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().code, "bad-request");
}

TEST(AddToList, APrivateWindowDownloadLogsWhereItIsKeptAndAsksForTheNoticeOnce) {
    for (bool keep : {true, false}) {
        // Built anew for each setting, because the first add leaves private_notice_shown set.
        CoreFixture f;
        auto core = f.build(store_with_queues());
        change_settings(*core, [&](model::Settings& s) { s.keep_private_list = keep; });
        // Has to exist before the add, or the log line would not be captured.
        log::Capture logs;
        NewDownload d = download("https://example.test/p", "/dl/p");
        d.request.is_private = true;
        const std::uint64_t id =
            add_to_list(core->command_context().store, core->command_context().settings, std::move(d));
        EXPECT_NE(logs.text().find("download " + std::to_string(id) +
                                   " from a private window: " + (keep ? "kept" : "memory only")),
                  std::string::npos);
        EXPECT_TRUE(core->settings->private_notice_shown);
        // The notice counts as shown in both cases, but it is asked for only when private
        // downloads are kept in the list.
        EXPECT_EQ(core->commands.starting.private_notice_asked, keep);
        EXPECT_TRUE(core->find_item(id)->private_window);
    }
}

TEST(QueueNewDownloads, AsksOnceThenGoesStraightIntoTheFirstQueue) {
    CoreFixture f;
    auto core = f.build(store_with_queues());
    ASSERT_FALSE(core->queues().empty());
    // The sync flag is what gives the first queue its "folder_link" icon in the question below.
    core->edit_queues([&](std::vector<model::Queue>& queues) { queues.front().sync = true; });
    const auto before = core->queues().front().items;
    // With no ids there is nothing to ask about, so no question may open.
    queue_new_downloads(core->command_context().store, {}, true);
    EXPECT_FALSE(core->commands.starting.queue_pick);

    // The ids wait in the question, and the first queue must stay as it was until it is answered.
    queue_new_downloads(core->command_context().store, {4, 5}, true);
    ASSERT_TRUE(core->commands.starting.queue_pick);
    EXPECT_EQ(core->commands.starting.queue_pick->ids, (std::vector<std::uint64_t>{4, 5}));
    EXPECT_EQ(core->commands.starting.queue_pick->names.size(), core->queues().size());
    EXPECT_EQ(core->commands.starting.queue_pick->icons.front(), "folder_link");
    EXPECT_EQ(core->queues().front().items, before);

    // The earlier question is still open here. Id 6 goes to the first queue without another
    // question, and the open one keeps only 4 and 5.
    queue_new_downloads(core->command_context().store, {6}, true);
    auto expected = before;
    expected.push_back(6);
    EXPECT_EQ(core->queues().front().items, expected);
    EXPECT_EQ(core->commands.starting.queue_pick->ids, (std::vector<std::uint64_t>{4, 5}));
}

TEST(FolderHasEntries, OnlyAListableFolderWithSomethingInIt) {
    kzo::testing::TempDir dir{"entries"};
    // A missing folder, an empty one and, at the end, a path that is a file all count as having no
    // entries; none of them is an error.
    EXPECT_FALSE(folder_has_entries(dir.path() / "missing"));
    EXPECT_FALSE(folder_has_entries(dir.path()));
    ASSERT_TRUE(platform::write_text_file(dir.path() / "f", "x"));
    EXPECT_TRUE(folder_has_entries(dir.path()));
    EXPECT_FALSE(folder_has_entries(dir.path() / "f"));
}

TEST(DestinationClaims, TorrentClaimsFirstThenEachDownloadExceptTheOneLeftOut) {
    std::vector<model::Item> items(4);
    items[0].id = 1;
    items[0].dest = "/dl/a.bin";
    items[1].id = 2;
    items[1].dest = "/dl/magnet";
    items[1].torrent = model::TorrentSpec{};  // file list not known yet: its destination
    items[2].id = 3;
    items[2].dest = "/dl/show";
    items[2].torrent = model::TorrentSpec{};
    items[2].torrent->folder = "/dl/show";
    items[2].torrent->ownership = model::Ownership{"t", {{0, "e1.mkv"}, {1, "e2.mkv"}}};
    items[3].id = 4;  // no destination: nothing
    // "/dl/a.bin" is also the destination of item 1, so the expected list names it twice: claims
    // are gathered in order and repeats stay.
    const std::vector<fs::path> held = {"/dl/held.iso", "/dl/a.bin"};
    EXPECT_EQ(destination_claims(items, std::nullopt, held),
              (std::vector<fs::path>{"/dl/held.iso", "/dl/a.bin", "/dl/a.bin", "/dl/magnet",
                                     "/dl/show/e1.mkv", "/dl/show/e2.mkv"}));
    // Leaving out id 3 drops both of its files, and an empty held list adds nothing in front.
    EXPECT_EQ(destination_claims(items, 3, {}), (std::vector<fs::path>{"/dl/a.bin", "/dl/magnet"}));
    // With a single file left the claim is "/dl/show", no longer a path per file such as
    // "/dl/show/e1.mkv". The destination and the folder are the same path here, so the check does
    // not tell which of them is used.
    items[2].torrent->ownership->files.resize(1);
    EXPECT_EQ(destination_claims(items, 1, {}), (std::vector<fs::path>{"/dl/magnet", "/dl/show"}));
}

}  // namespace
}  // namespace kzo::app

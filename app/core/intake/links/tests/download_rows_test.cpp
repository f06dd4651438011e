#include "app/core/intake/links/download_rows.hpp"

#include <gtest/gtest.h>

#include "app/core/commands/tests/command_fixture.hpp"

namespace kzo::app {
namespace {

using model::DownloadStatus;
using testing::CommandCore;

TEST(DownloadRow, PhoneSeesNeitherPasswordNorPathNorPresence) {
    CommandCore c;
    const model::Item& item = c.add(7, DownloadStatus::Complete, "a.bin");
    c.core->edit(item.id, [&](model::Item& held) {
        held.url = "https://user:secret@files.test/a.bin";
        held.dest = "/data/in/a.bin";
        held.log = {{1700000000, "Added from the command line"}, {1700000100, "Complete"}};
    });

    ipc::DownloadInfo local = download_row(c.core->jobs, *c.core->settings, item, false, true);
    EXPECT_EQ(local.url, "https://user:secret@files.test/a.bin");
    EXPECT_EQ(local.path, "/data/in/a.bin");
    EXPECT_EQ(local.exists, true);
    EXPECT_EQ(local.finished, 1700000100);
    EXPECT_EQ(local.status, "Complete");

    ipc::DownloadInfo phone = download_row(c.core->jobs, *c.core->settings, item, true, true);
    EXPECT_EQ(phone.url, "https://user@files.test/a.bin");
    EXPECT_EQ(phone.path, "");
    EXPECT_EQ(phone.exists, std::nullopt);
}

TEST(DownloadRow, ErrorTextOnlyForErrorAndTimesOnlyWhenKnown) {
    CommandCore c;
    const model::Item& failed = c.add(1, DownloadStatus::Error);
    c.core->edit(failed.id, [&](model::Item& held) { held.error = "the server refused"; });
    const model::Item& stopped = c.add(2, DownloadStatus::Stopped);
    c.core->edit(stopped.id, [&](model::Item& held) { held.error = "an old failure"; });
    const model::Item& finished = c.add(3, DownloadStatus::Complete);
    const model::Item& debrid = c.add(4, DownloadStatus::Queued);
    c.core->edit(debrid.id, [&](model::Item& held) { held.remote = model::RemoteSpec{}; });

    EXPECT_EQ(download_row(c.core->jobs, *c.core->settings, c.core->items()[0], false, std::nullopt).error,
              "the server refused");
    EXPECT_EQ(download_row(c.core->jobs, *c.core->settings, c.core->items()[1], false, std::nullopt).error,
              std::nullopt);
    ipc::DownloadInfo complete =
        download_row(c.core->jobs, *c.core->settings, c.core->items()[2], false, std::nullopt);
    EXPECT_EQ(complete.finished, std::nullopt);  // empty log
    EXPECT_EQ(complete.exists, std::nullopt);    // nothing known yet
    EXPECT_EQ(download_row(c.core->jobs, *c.core->settings, c.core->items()[3], false, std::nullopt).kind,
              "torrent");
    (void)finished;
}

TEST(FirstIdleId, PassesOverRunningAndMissingDownloads) {
    CommandCore c;
    c.add(1);
    c.add(2);
    c.run(1);
    const std::vector<std::uint64_t> ids = {9, 1, 2, 1};
    auto next = ids.cbegin();
    EXPECT_EQ(first_idle_id(next, ids.cend(), *c.core, c.core->jobs), 2u);
    EXPECT_EQ(next, ids.cbegin() + 2);

    const std::vector<std::uint64_t> none = {8, 9};
    auto from = none.cbegin();
    EXPECT_EQ(first_idle_id(from, none.cend(), *c.core, c.core->jobs), std::nullopt);
    EXPECT_EQ(from, none.cend());
}

TEST(AnswerErrorWithCode, WritesTextThenCode) {
    EXPECT_EQ(answer_error_with_code("unknown-queue", "no such queue"),
              R"({"error":"no such queue","code":"unknown-queue"})");
}

}  // namespace
}  // namespace kzo::app

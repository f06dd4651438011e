#include "app/core/intake/upkeep/notices.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/core/commands/add_downloads.hpp"
#include "app/core/intake/upkeep/worker_notices.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {
namespace {

using testing::CoreFixture;
using testing::empty_store;

struct NoticeCore : ::testing::Test, CoreFixture {
    std::unique_ptr<AppCore> core = build(empty_store());
    NoticeCore() { (void)take_worker_notices(); }  // the list is process-wide
    ~NoticeCore() { (void)take_worker_notices(); }

    void add_private_download() {
        NewDownload download;
        download.url = "https://example.test/private.bin";
        download.dest = dir.path() / "private.bin";
        download.request.is_private = true;
        add_to_list(core->command_context(), core->command_context(), std::move(download));
    }
};

TEST_F(NoticeCore, OnlyTheNewestOfAPassIsShownAndTheOthersNeverAppear) {
    for (const char* title : {"Delete", "Open", "Open folder"}) {
        std::thread poster([title] { post_worker_notice(title, std::string(title) + " failed"); });
        poster.join();
    }
    show_notices(core->intake, core->commands, false);
    EXPECT_EQ(core->intake.current_notice, (WorkerNotice{"Open folder", "Open folder failed"}));
    core->intake.current_notice.reset();  // the user closes it
    show_notices(core->intake, core->commands, false);
    EXPECT_EQ(core->intake.current_notice, std::nullopt);
}

TEST_F(NoticeCore, ANewNoticeReplacesAnOpenOneAndNoneLeavesItOpen) {
    post_worker_notice("Delete", "first");
    show_notices(core->intake, core->commands, false);
    show_notices(core->intake, core->commands, false);
    EXPECT_EQ(core->intake.current_notice, (WorkerNotice{"Delete", "first"}));

    // Posted from the owning thread itself: shown from the next pass on, not at once.
    post_worker_notice("Verify checksum", "");
    EXPECT_EQ(core->intake.current_notice, (WorkerNotice{"Delete", "first"}));
    show_notices(core->intake, core->commands, false);
    EXPECT_EQ(core->intake.current_notice, (WorkerNotice{"Verify checksum", ""}));
}

TEST_F(NoticeCore, PrivateWindowExplanationWaitsForTheOpenNoticeAndComesOnce) {
    post_worker_notice("Delete", "busy");
    show_notices(core->intake, core->commands, false);
    add_private_download();
    show_notices(core->intake, core->commands, false);
    EXPECT_EQ(core->intake.current_notice->title, "Delete");

    core->intake.current_notice.reset();
    show_notices(core->intake, core->commands, false);
    ASSERT_TRUE(core->intake.current_notice);
    EXPECT_EQ(core->intake.current_notice->title, kPrivateNoticeTitle);
    EXPECT_NE(core->intake.current_notice->text.find(
                  "Options → General → Keep private-window downloads in the list"),
              std::string::npos);

    core->intake.current_notice.reset();
    add_private_download();  // a second private download does not bring it back
    show_notices(core->intake, core->commands, false);
    EXPECT_EQ(core->intake.current_notice, std::nullopt);
}

TEST_F(NoticeCore, HeadlessLogsEveryNoticeAndKeepsNoneShown) {
    log::Capture capture;
    core->intake.current_notice = WorkerNotice{"Click'n'Load", "port taken"};
    post_worker_notice("Delete", "a");
    post_worker_notice("Open", "b");
    add_private_download();
    show_notices(core->intake, core->commands, true);
    EXPECT_EQ(core->intake.current_notice, std::nullopt);

    std::vector<std::string> lines;
    for (const auto& record : capture.records())
        if (record.target == kNoticeLogTarget) lines.push_back(record.message);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "headless: notice: Click'n'Load: port taken");
    EXPECT_EQ(lines[1], "headless: notice: Delete: a");
    EXPECT_EQ(lines[2], "headless: notice: Open: b");
    EXPECT_TRUE(lines[3].starts_with("headless: notice: Private-window downloads: Downloads from"));

    show_notices(core->intake, core->commands, true);  // each one is logged once
    std::size_t after = 0;
    for (const auto& record : capture.records()) after += record.target == kNoticeLogTarget;
    EXPECT_EQ(after, 4u);
}

}  // namespace
}  // namespace kzo::app

// A video the browser asks for against the list: added as a new video download, or, when it is already
// there, the existing one resumed or replaced as the duplicate setting says or the user asked; a similar one
// is left alone and the user asked.

#include "app/core/intake/video/video_requests.hpp"

#include <gtest/gtest.h>

#include "app/core/commands/add_downloads.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/links/link_duplicate.hpp"
#include "app/core/intake/video/tests/video_requests_fixture.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/eventually.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

TEST_F(VideoRequests, ANewVideoIsAddedAndStartedWithItsChoices) {
    VideoDownloadRequest r = request("https://videos.example/media/clip.mp4", folder / "Clip.mp4");
    r.subs = model::Subs{{"en"}, false, true};
    r.part = model::VideoCut{5, 10, true};
    const VideoTaken taken = take(std::move(r));
    EXPECT_EQ(taken.outcome, VideoTake::Added);
    const model::Item* item = core->find_item(taken.id);
    ASSERT_TRUE(item && item->video);
    EXPECT_EQ(item->dest, folder / "Clip.mp4");
    EXPECT_EQ(item->video->selector, "b");
    EXPECT_EQ(item->video->subs.langs, std::vector<std::string>{"en"});
    EXPECT_EQ(item->video->duration, 300u);
    EXPECT_EQ(item->video->part, (model::VideoCut{5, 10, true}));
    EXPECT_TRUE(item->number_at_start);
    EXPECT_EQ(item->log.front().second, "Added from a page (yt-dlp)");
    EXPECT_EQ(started, std::vector<std::uint64_t>{taken.id});

    // No folder and no name: the default download folder and "video"; not started, only queued.
    VideoDownloadRequest bare = request("https://videos.example/media/other.mp4", {});
    bare.start_now = false;
    const VideoTaken queued = take(std::move(bare));
    EXPECT_EQ(core->find_item(queued.id)->dest, f.dir.path() / "Downloads" / "video");
    EXPECT_EQ(core->find_item(queued.id)->status, model::DownloadStatus::Queued);
    EXPECT_EQ(started.size(), 1u);
}

// Without a window nobody can be asked: the same download is resumed in place of the question, a similar
// one stays as it is, and nothing waits for an answer that cannot come.
TEST_F(VideoRequests, WithoutAWindowTheQuestionIsNotAsked) {
    core->headless = true;
    set_duplicate_action(0);
    const fs::path dest = folder / "headless" / "clip.mp4";
    fs::create_directories(dest.parent_path());
    const std::string same = "https://videos.example/media/clip.mp4";
    const std::uint64_t old = existing(same, model::DownloadStatus::Stopped, dest);
    EXPECT_EQ(take(request(same, dest)).outcome, VideoTake::ShownOrResumed);
    EXPECT_EQ(started, std::vector<std::uint64_t>{old});
    started.clear();
    core->set_status(old, model::DownloadStatus::Stopped, "");
    EXPECT_EQ(take(request("https://r2.videos.example/other/clip.mp4?token=2", dest)).outcome,
              VideoTake::Asked);
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(core->intake.duplicates.prompts.empty());
    EXPECT_EQ(core->items().size(), 1u);
}

}  // namespace
}  // namespace kzo::app

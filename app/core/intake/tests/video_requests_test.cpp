// A video the browser asks for against the list: added as a new video download, or, when it is already
// there, the existing one resumed or replaced as the duplicate setting says, and a similar one left alone.

#include "app/core/intake/video_requests.hpp"

#include <gtest/gtest.h>

#include "app/core/commands/add_downloads.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "platform/fs_helpers.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using testing::CoreFixture;
using testing::empty_store;

// Gives each test a core on an empty list, a Videos folder inside the fixture's own directory, and
// a fake start_video that records ids in place of running a download. The helpers build a request
// and a matching list entry that share page, selector and duration, so a test varies only the
// address, status, file and setting.
class VideoRequests : public ::testing::Test {
  protected:
    void SetUp() override {
        core = f.build(empty_store());
        folder = f.dir.path() / "Videos";
        fs::create_directories(folder);
        // Only the id is kept, in call order, so a test can tell whether the new download or the
        // existing one was started.
        testing::fake_services(*core).on.start_video = [this](AppCore&, std::uint64_t id, bool) {
            started.push_back(id);
        };
    }
    // The address must parse, since the result is dereferenced unchecked.
    VideoDownloadRequest request(std::string address, fs::path path) {
        VideoDownloadRequest r;
        r.address = *net::Url::parse(address);
        r.selector = "b";
        r.path = std::move(path);
        r.request.page_url = "https://videos.example/watch?v=1";
        r.duration = 300;
        return r;
    }
    // Adds through the normal command and then sets the status and video fields directly, so an
    // entry can be Complete or Stopped without ever having run.
    std::uint64_t existing(std::string address, model::DownloadStatus status, const fs::path& dest) {
        NewDownload d;
        d.url = std::move(address);
        d.dest = dest;
        const std::uint64_t id = add_to_list(core->command_context(), std::move(d));
        model::Item* item = core->find_item(id);
        item->status = status;
        // The same page, selector and duration as request() fills in.
        item->page = "https://videos.example/watch?v=1";
        item->video = model::VideoSpec{};
        item->video->selector = "b";
        item->video->duration = 300;
        return id;
    }
    void set_duplicate_action(std::uint8_t action) {
        // The core holds its settings as a shared pointer to a const object, so a change means
        // copying them, editing the copy and swapping the pointer.
        model::Settings s = *core->settings;
        s.duplicate_action = action;
        core->settings = std::make_shared<const model::Settings>(s);
    }
    VideoTaken take(VideoDownloadRequest r) {
        return take_video_request(core->intake_context(), std::move(r), true);
    }

    CoreFixture f;
    std::unique_ptr<AppCore> core;
    fs::path folder;
    std::vector<std::uint64_t> started;
};

TEST_F(VideoRequests, ANewVideoIsAddedAndStartedWithItsChoices) {
    VideoDownloadRequest r = request("https://videos.example/media/clip.mp4", folder / "Clip.mp4");
    // Subtitles and a cut are choices made in the request; the checks below find them again on the
    // item's video part.
    r.subs = model::Subs{{"en"}, false, true};
    r.part = model::VideoCut{5, 10, true};
    const VideoTaken taken = take(std::move(r));
    EXPECT_EQ(taken.outcome, VideoTake::Added);
    const model::Item* item = core->find_item(taken.id);
    // Stops the test here if the item or its video part is missing, as the following lines read
    // through both.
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
    // Still 1 from the first video: the queued one did not reach start_video.
    EXPECT_EQ(started.size(), 1u);
}

// Each row sets up one existing download, sends one request and checks the outcome, whether the
// old entry was started and whether it is still listed. The rows show the setting's values at
// work: 0 asks, 1 adds a numbered copy, 2 overwrites and 3 resumes. A finished entry whose file is
// gone is replaced for the same address, but kept beside the new one when the address is only
// similar.
TEST_F(VideoRequests, ADuplicateIsResumedReplacedOrLeftAsTheSettingSays) {
    const std::string same = "https://videos.example/media/clip.mp4";
    // Differs from the same address in host, folder and query, but ends in the same file name,
    // clip.mp4.
    const std::string similar = "https://r2.videos.example/other/clip.mp4?token=2";
    struct Case {
        const char* what;
        std::string address;  // of the request
        model::DownloadStatus status;
        bool file_there;
        std::uint8_t action;
        VideoTake want;
        // About the old entry only; a newly added download's start is not judged by this field.
        bool existing_started;
        bool existing_kept;
    };
    using S = model::DownloadStatus;
    const Case cases[] = {
        {"same, stopped, ask", same, S::Stopped, false, 0, VideoTake::Asked, true, true},
        {"same, stopped, resume", same, S::Stopped, false, 3, VideoTake::ShownOrResumed, true, true},
        {"same, complete, file there", same, S::Complete, true, 3, VideoTake::ShownOrResumed, false, true},
        {"same, complete, file gone", same, S::Complete, false, 0, VideoTake::ReplacedAndAdded, false, false},
        {"same, numbered", same, S::Complete, true, 1, VideoTake::Added, false, true},
        {"same, overwrite", same, S::Stopped, false, 2, VideoTake::ReplacedAndAdded, false, false},
        {"similar, stopped", similar, S::Stopped, false, 3, VideoTake::Asked, false, true},
        {"similar, complete, file gone", similar, S::Complete, false, 3, VideoTake::Added, false, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // List and started ids are emptied per case, so the old entry is the only candidate the
        // request can meet.
        core->items.clear();
        started.clear();
        set_duplicate_action(c.action);
        // A folder per case: a replaced download's files are removed on a thread of their own, which may
        // still be at work when the next case writes its file.
        const fs::path dest = folder / std::to_string(index++) / "clip.mp4";
        fs::create_directories(dest.parent_path());
        if (c.file_there) {
            ASSERT_TRUE(platform::write_text_file(dest, "video"));
        }
        const std::uint64_t old =
            existing("https://r1.videos.example/media/clip.mp4?token=1", c.status, dest);
        // The entry is added under another host with a token, then given the plain address that
        // the "same" rows request.
        core->find_item(old)->url = same;
        const std::size_t before = core->items.size();
        const VideoTaken taken = take(request(c.address, dest));
        EXPECT_EQ(taken.outcome, c.want);
        // Looks for the old id rather than counting starts, since an added download may be
        // recorded as well.
        EXPECT_EQ(std::find(started.begin(), started.end(), old) != started.end(), c.existing_started);
        EXPECT_EQ(core->find_item(old) != nullptr, c.existing_kept);
        const bool added = c.want == VideoTake::Added || c.want == VideoTake::ReplacedAndAdded;
        // With one entry before, a replacement gives 1 + 1 - 1 = 1, an addition beside the old one
        // gives 2, and a request that only shows, resumes or asks leaves 1.
        EXPECT_EQ(core->items.size(), before + (added ? 1 : 0) - (c.existing_kept ? 0 : 1));
    }
}

}  // namespace
}  // namespace kzo::app

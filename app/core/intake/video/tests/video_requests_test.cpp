// A video the browser asks for against the list: added as a new video download, or, when it is already
// there, the existing one resumed or replaced as the duplicate setting says or the user asked; a similar one
// is left alone and the user asked.

#include "app/core/intake/video/video_requests.hpp"

#include <gtest/gtest.h>

#include "app/core/commands/add_downloads.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/links/link_duplicate.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/eventually.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using testing::CoreFixture;
using testing::empty_store;

class VideoRequests : public ::testing::Test {
  protected:
    void SetUp() override {
        core = f.build(empty_store());
        folder = f.dir.path() / "Videos";
        fs::create_directories(folder);
        testing::fake_helpers(*core).on.start_video = [this](std::uint64_t id, bool) {
            started.push_back(id);
        };
    }
    VideoDownloadRequest request(std::string address, fs::path path) {
        VideoDownloadRequest r;
        r.address = *net::Url::parse(address);
        r.selector = "b";
        r.path = std::move(path);
        r.request.page_url = "https://videos.example/watch?v=1";
        r.duration = 300;
        return r;
    }
    std::uint64_t existing(std::string address, model::DownloadStatus status, const fs::path& dest) {
        NewDownload d;
        d.url = std::move(address);
        d.dest = dest;
        const std::uint64_t id = add_to_list(core->command_context(), core->command_context(), std::move(d));
        const model::Item* item = core->find_item(id);
        core->edit(item->id, [&](model::Item& held) {
            held.status = status;
            held.page = "https://videos.example/watch?v=1";
            held.video = model::VideoSpec{};
            held.video->selector = "b";
            held.video->duration = 300;
        });
        return id;
    }
    void set_duplicate_action(std::uint8_t action) {
        model::Settings s = *core->settings;
        s.duplicate_action = action;
        core->settings = std::make_shared<const model::Settings>(s);
    }
    VideoTaken take(VideoDownloadRequest r) {
        return take_video_request(core->intake_context().links(), std::move(r), true);
    }

    CoreFixture f;
    std::unique_ptr<AppCore> core;
    fs::path folder;
    std::vector<std::uint64_t> started;
};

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

TEST_F(VideoRequests, ADuplicateIsResumedReplacedAskedOrLeftAsTheSettingSays) {
    const std::string same = "https://videos.example/media/clip.mp4";
    const std::string similar = "https://r2.videos.example/other/clip.mp4?token=2";
    struct Case {
        const char* what;
        std::string address;  // of the request
        model::DownloadStatus status;
        bool file_there;
        std::uint8_t action;
        VideoTake want;  // what the request first met; a finished download is looked at on the disk first
        bool asks;       // the question waits for the window at the end
        bool existing_started;
        bool existing_kept;
        std::size_t added;
    };
    using S = model::DownloadStatus;
    using T = VideoTake;
    const Case cases[] = {
        {"same, stopped, ask", same, S::Stopped, false, 0, T::Asked, true, false, true, 0},
        {"same, stopped, resume", same, S::Stopped, false, 3, T::ShownOrResumed, false, true, true, 0},
        {"same, complete, file there", same, S::Complete, true, 3, T::Waiting, false, false, true, 0},
        {"same, complete, file there, ask", same, S::Complete, true, 0, T::Waiting, true, false, true, 0},
        {"same, complete, file gone", same, S::Complete, false, 0, T::Waiting, false, false, false, 1},
        {"same, numbered", same, S::Complete, true, 1, T::Waiting, false, false, true, 1},
        {"same, overwrite", same, S::Stopped, false, 2, T::ReplacedAndAdded, false, false, false, 1},
        {"similar, stopped", similar, S::Stopped, false, 3, T::Asked, true, false, true, 0},
        {"similar, complete, file gone", similar, S::Complete, false, 3, T::Waiting, false, false, true, 1},
        {"similar, complete, file there", similar, S::Complete, true, 1, T::Waiting, true, false, true, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core->load({}, core->queues(), core->next_id());
        core->intake.duplicates.prompts.clear();
        core->intake.duplicates.last_look.reset();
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
        core->edit(old, [&](model::Item& held) { held.url = same; });
        const std::size_t before = core->items().size();
        const VideoTaken taken = take(request(c.address, dest));
        EXPECT_EQ(taken.outcome, c.want);
        if (c.want == T::Waiting) {
            EXPECT_EQ(core->items().size(), before) << "nothing happens before the look answers";
            ASSERT_TRUE(kzo::testing::eventually([&] {
                take_file_look_answers(core->intake_context().links());
                return core->intake.duplicates.looks.empty();
            }));
        }
        ASSERT_EQ(core->intake.duplicates.prompts.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            const DuplicatePrompt& prompt = core->intake.duplicates.prompts.front();
            EXPECT_EQ(prompt.existing, old);
            const auto* video = std::get_if<VideoHandoff>(&prompt.request);
            ASSERT_TRUE(video);
            EXPECT_EQ(video->request.address.serialize(), c.address);
            EXPECT_TRUE(video->no_queue_prompt);
        }
        EXPECT_EQ(std::find(started.begin(), started.end(), old) != started.end(), c.existing_started);
        EXPECT_EQ(core->find_item(old) != nullptr, c.existing_kept);
        EXPECT_EQ(core->items().size(), before + c.added - (c.existing_kept ? 0 : 1));
    }
}

// The question's answer for a video: the old download resumed, replaced by the new one, or the new one
// added beside it; a video whose old download left the list while it was asked goes in as new.
TEST_F(VideoRequests, TheAnswerToTheQuestionDoesWhatTheChosenOptionSays) {
    const std::string address = "https://videos.example/media/clip.mp4";
    struct Case {
        const char* what;
        std::uint8_t option;
        bool remove_old_first;
        bool existing_started;
        bool existing_kept;
        std::size_t items;  // listed afterwards
    };
    const Case cases[] = {
        {"numbered adds beside it", 1, false, false, true, 2},
        {"overwrite replaces it", 2, false, false, false, 1},
        {"resume starts the old one", 3, false, true, true, 1},
        {"the old one went meanwhile", 3, true, false, false, 1},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core->load({}, core->queues(), core->next_id());
        core->intake.duplicates.prompts.clear();
        started.clear();
        set_duplicate_action(0);
        const fs::path dest = folder / ("answer-" + std::to_string(index++)) / "clip.mp4";
        fs::create_directories(dest.parent_path());
        const std::uint64_t old = existing(address, model::DownloadStatus::Stopped, dest);
        ASSERT_EQ(take(request(address, dest)).outcome, VideoTake::Asked);
        ASSERT_EQ(core->intake.duplicates.prompts.size(), 1u);
        DuplicatePrompt prompt = std::move(core->intake.duplicates.prompts.front());
        core->intake.duplicates.prompts.clear();
        if (c.remove_old_first) core->remove_item(old);
        answer_duplicate_prompt(core->intake_context().links(), std::move(prompt.request), prompt.existing,
                                c.option);
        EXPECT_EQ(std::find(started.begin(), started.end(), old) != started.end(), c.existing_started);
        EXPECT_EQ(core->find_item(old) != nullptr, c.existing_kept);
        ASSERT_EQ(core->items().size(), c.items);
        EXPECT_TRUE(core->intake.duplicates.prompts.empty()) << "answered once, not asked again";
        for (const model::Item& item : core->items()) {
            EXPECT_EQ(item.url, address);
            EXPECT_TRUE(item.video);
        }
        if (c.items == 2 || !c.existing_kept) {
            const model::Item& added = core->items().back();
            EXPECT_NE(added.id, old);
            EXPECT_EQ(added.log.front().second, "Added from a page (yt-dlp)");
        }
    }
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

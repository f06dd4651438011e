// A browser link or a video whose address is already in the list, with a window: what the user's duplicate
// choice makes of it, the look at a finished download's file first, and the download the browser asks to see.

#include "app/core/intake/handoffs/duplicate_answers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/intake/handoffs/link_windows.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/links/link_duplicate.hpp"
#include "app/core/intake/video/tests/video_requests_fixture.hpp"
#include "app/core/tests/core_fixture.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using model::DownloadStatus;

constexpr std::string_view kUrl = "http://127.0.0.1:9/file.bin";

class LinkDuplicates : public ::testing::Test {
  protected:
    void SetUp() override {
        BuildOptions options = fixture.options();
        core = fixture.build(testing::empty_store(), std::move(options));
        core->headless = false;
        fs::create_directories(folder());
    }
    void TearDown() override { drop_app_core(std::move(core)); }

    fs::path folder() const { return fixture.dir.path() / "saved"; }

    std::uint64_t existing(DownloadStatus status, std::string url = std::string(kUrl)) {
        model::Item item;
        item.id = core->take_next_id();
        item.url = std::move(url);
        item.file_name = "file.bin";
        item.dest = folder() / "file.bin";
        item.status = status;
        const std::uint64_t id = item.id;
        core->add_item(std::move(item));
        return id;
    }

    void set_action(std::uint8_t action) {
        change_settings(*core, [&](model::Settings& s) {
            s.duplicate_action = action;
            s.show_start_dialog = false;
        });
    }

    // A link from the browser, queued rather than started.
    static ipc::IpcRequest link(std::string_view url = kUrl) {
        ipc::IpcRequest r;
        r.url = std::string(url);
        r.later = true;
        r.browser_handoff = true;
        return r;
    }

    std::vector<std::uint64_t> ids_with_url() const {
        std::vector<std::uint64_t> out;
        for (const model::Item& i : core->items())
            if (i.url == kUrl) out.push_back(i.id);
        return out;
    }

    // Frames until the looks at the disk have answered.
    bool looks_answered() {
        return testing::eventually([&] {
            take_file_look_answers(core->intake_context().links());
            return core->intake.duplicates.looks.empty();
        });
    }

    testing::CoreFixture fixture;
    std::unique_ptr<AppCore> core;
};

// A stopped download of the same address: the user's choice decides; values past 3 ask, as 0 does.
TEST_F(LinkDuplicates, TheDuplicateChoiceDecidesForAnUnfinishedDownload) {
    struct Case {
        std::uint8_t action;
        std::size_t downloads;  // of that address afterwards
        bool old_kept;
        std::size_t asked;
    };
    const Case cases[] = {
        {1, 2, true, 0}, {2, 1, false, 0}, {3, 1, true, 0}, {0, 1, true, 1}, {7, 1, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.action));
        while (!core->items().empty()) core->remove_item(core->items().front().id);
        core->intake.duplicates.prompts.clear();
        set_action(c.action);
        const std::uint64_t old = existing(DownloadStatus::Stopped);
        (void)take_incoming_links(core->intake_context().links(), link());
        const std::vector<std::uint64_t> ids = ids_with_url();
        EXPECT_EQ(ids.size(), c.downloads);
        EXPECT_EQ(std::ranges::count(ids, old) == 1, c.old_kept);
        ASSERT_EQ(core->intake.duplicates.prompts.size(), c.asked);
        if (c.asked) {
            EXPECT_EQ(core->intake.duplicates.prompts.front().existing, old);
            EXPECT_EQ(core->intake.duplicates.prompts.front().file_name, "file.bin");
            EXPECT_EQ(core->intake.duplicates.prompts.front().request.index(), 0u);
            EXPECT_EQ(std::get<ipc::IpcRequest>(core->intake.duplicates.prompts.front().request).url,
                      std::string(kUrl));
        }
        if (c.action == 3) {
            // Shown and resumed in place of a second download.
            EXPECT_EQ(core->selection.selected, std::vector<std::uint64_t>{old});
            EXPECT_TRUE(core->jobs.has_task(old));
            testing::end_all_runs(core->jobs);
        }
    }
}

TEST_F(LinkDuplicates, TheOneShotSkipAddsTheDuplicateOnceAndIsCleared) {
    set_action(0);
    existing(DownloadStatus::Stopped);
    core->intake.duplicates.skip_duplicate_check_once = true;
    (void)take_incoming_links(core->intake_context().links(), link());
    EXPECT_EQ(ids_with_url().size(), 2u);
    EXPECT_FALSE(core->intake.duplicates.skip_duplicate_check_once);
    (void)take_incoming_links(core->intake_context().links(), link());
    EXPECT_EQ(ids_with_url().size(), 2u);
    EXPECT_EQ(core->intake.duplicates.prompts.size(), 1u);
}

// The question's OK for each option, and for a download that left the list while the question was open.
TEST_F(LinkDuplicates, TheAnswerToTheQuestionDoesWhatTheChosenOptionSays) {
    struct Case {
        const char* name;
        std::uint8_t option;
        bool old_gone_first;  // removed before the answer
        std::size_t listed;   // downloads of the address afterwards
        bool old_kept;
    };
    const Case cases[] = {
        {"numbered", 1, false, 2, true},
        {"ask reads as numbered", 0, false, 2, true},
        {"overwrite", 2, false, 1, false},
        {"show or resume", 3, false, 1, true},
        {"old download gone: taken as new", 3, true, 1, false},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        set_action(0);
        const std::uint64_t old = existing(DownloadStatus::Stopped);
        (void)take_incoming_links(core->intake_context().links(), link());
        ASSERT_EQ(core->intake.duplicates.prompts.size(), 1u) << c.name;
        DuplicatePrompt asked = std::move(core->intake.duplicates.prompts.front());
        core->intake.duplicates.prompts.clear();
        if (c.old_gone_first) core->remove_item(old);
        answer_duplicate_prompt(core->intake_context().links(), std::move(asked.request), asked.existing,
                                c.option);
        EXPECT_EQ(ids_with_url().size(), c.listed) << c.name;
        EXPECT_EQ(core->find_item(old) != nullptr, c.old_kept) << c.name;
        EXPECT_TRUE(core->intake.duplicates.prompts.empty()) << c.name << ": nothing is asked again";
        EXPECT_FALSE(core->intake.duplicates.skip_duplicate_check_once) << c.name;
        testing::end_all_runs(core->jobs);
    }
}

// A finished download whose file was deleted from a folder still there: the link is taken as new without a
// question, and the old entry leaves the list. Two links while the look is out share it.
TEST_F(LinkDuplicates, AFinishedDownloadWhoseFileIsGoneMakesWayAfterOneLook) {
    set_action(0);
    const std::uint64_t old = existing(DownloadStatus::Complete);
    (void)take_incoming_links(core->intake_context().links(), link());
    (void)take_incoming_links(core->intake_context().links(), link());
    ASSERT_EQ(core->intake.duplicates.looks.size(), 1u);
    EXPECT_EQ(core->intake.duplicates.looks.front().waiting.size(), 2u);
    EXPECT_EQ(ids_with_url(), std::vector<std::uint64_t>{old}) << "nothing is decided before the look";
    ASSERT_TRUE(looks_answered());
    const std::vector<std::uint64_t> ids = ids_with_url();
    EXPECT_EQ(std::ranges::count(ids, old), 0);
    // The first replay replaced the old entry; the second duplicates the first's new download and is asked.
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_EQ(core->intake.duplicates.prompts.size(), 1u);
    ASSERT_TRUE(core->intake.duplicates.last_look);
    EXPECT_TRUE(core->intake.duplicates.last_look->gone);
}

// The file still there, or its whole folder gone (an unplugged drive): the choice decides.
TEST_F(LinkDuplicates, AFinishedFileStillThereOrOnAMissingDriveIsADuplicate) {
    for (bool drive_gone : {false, true}) {
        SCOPED_TRACE(drive_gone);
        while (!core->items().empty()) core->remove_item(core->items().front().id);
        set_action(3);
        if (drive_gone) {
            fs::remove_all(folder());
        } else {
            fs::create_directories(folder());
            std::ofstream(folder() / "file.bin") << "data";
        }
        const std::uint64_t old = existing(DownloadStatus::Complete);
        fixture.face->windows.clear();
        (void)take_incoming_links(core->intake_context().links(), link());
        ASSERT_TRUE(looks_answered());
        EXPECT_EQ(ids_with_url(), std::vector<std::uint64_t>{old});
        EXPECT_EQ(core->selection.selected, std::vector<std::uint64_t>{old});
        EXPECT_EQ(fixture.face->windows, (std::vector<WindowRequest>{{WindowKind::Complete, old}}))
            << "its Download complete window shows it";
        ASSERT_TRUE(core->intake.duplicates.last_look);
        EXPECT_FALSE(core->intake.duplicates.last_look->gone);
    }
}

// The browser asks to see a download it handed over: the last of that address, or the video page a
// player's address stands for; the window is asked to show it.
TEST_F(LinkDuplicates, TheDownloadToRevealIsTheLastOfItsAddress) {
    existing(DownloadStatus::Complete);
    const std::uint64_t later = existing(DownloadStatus::Stopped);
    const std::uint64_t video = existing(DownloadStatus::Stopped, "https://www.dailymotion.com/video/x8abc");
    const IntakeContext ctx = core->intake_context();
    EXPECT_EQ(download_to_reveal(ctx.cmd.store.list, "  " + std::string(kUrl) + "\n"), later);
    EXPECT_EQ(download_to_reveal(ctx.cmd.store.list, "https://geo.dailymotion.com/player.html?video=x8abc"),
              video);
    EXPECT_EQ(download_to_reveal(ctx.cmd.store.list, "http://127.0.0.1:9/other.bin"), std::nullopt);
    EXPECT_EQ(download_to_reveal(ctx.cmd.store.list, "   "), std::nullopt);

    fixture.face->windows.clear();
    ipc::IpcRequest show;
    show.show_download = std::string(kUrl);
    (void)take_incoming_links(ctx.links(), show);
    EXPECT_EQ(fixture.face->windows,
              (std::vector<WindowRequest>{{WindowKind::Main}, {WindowKind::RevealRow, later}}));
    fixture.face->windows.clear();
    show.show_download = "http://127.0.0.1:9/other.bin";
    (void)take_incoming_links(ctx.links(), show);
    EXPECT_EQ(fixture.face->windows, (std::vector<WindowRequest>{{WindowKind::Main}}));
}

// A folder or repository page handed in goes to the link grabber as one entry to expand, with the page's
// cookies and agent; a file address of the same site does not.
TEST_F(LinkDuplicates, AListingPageOpensTheGrabberOnThatOnePage) {
    std::vector<std::pair<std::vector<FoundLink>, std::string>> opened;
    IntakeContext ctx = core->intake_context();
    ctx.open_link_grabber = [&](const std::vector<FoundLink>& links, std::string_view source) {
        opened.emplace_back(links, std::string(source));
    };
    ipc::IpcRequest r = link("https://github.com/owner/project");
    r.cookies = "a=1";
    r.user_agent = "agent";
    r.referer = "https://github.com/owner";
    r.is_private = true;
    EXPECT_EQ(take_incoming_links(ctx.links(), r), std::nullopt);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].second, "Address typed");
    ASSERT_EQ(opened[0].first.size(), 1u);
    const FoundLink& entry = opened[0].first[0];
    EXPECT_EQ(entry.address, "https://github.com/owner/project");
    EXPECT_EQ(entry.cookie, "a=1");
    EXPECT_EQ(entry.user_agent, "agent");
    EXPECT_EQ(entry.referer, "https://github.com/owner");
    EXPECT_TRUE(entry.private_window);
    EXPECT_TRUE(core->items().empty());

    for (auto change :
         {+[](ipc::IpcRequest& q) { q.name = "named.zip"; }, +[](ipc::IpcRequest& q) { q.post = "a=1"; },
          +[](ipc::IpcRequest& q) { q.silent = true; }}) {
        ipc::IpcRequest other = link("https://github.com/owner/project");
        change(other);
        opened.clear();
        (void)take_incoming_links(ctx.links(), other);
        EXPECT_TRUE(opened.empty());
    }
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

}  // namespace
}  // namespace kzo::app

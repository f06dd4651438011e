// The video window's look-up thread with Debian's yt-dlp reading a clip nginx serves, and the go that
// follows it into the list; a yt-dlp that cannot run fails in words.

#include "app/core/intake/panel/dialog_lookup.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/core/helpers/jobs.hpp"
#include "app/core/intake/video/video_go.hpp"
#include "app/core/intake/video/video_settings.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/view/video/video_lookup_apply.hpp"
#include "app/core/view/video/video_page_fields.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"
#include "testing/video_clips.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls the slot up to 1200 times, 50 ms apart, which is about a minute, so a look-up that hangs
// fails the test instead of blocking it.
DialogLookupOutcome waited(const std::shared_ptr<DialogLookupSlot>& slot) {
    for (int i = 0; i < 1200; ++i) {
        if (auto outcome = slot->get()) return *outcome;
        std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the look-up never ended";
    // ADD_FAILURE does not leave the function, so some outcome has to be returned; the test has
    // failed by then.
    return platform::ThreadStartFailure{};
}

TEST(DialogLookup, AYtDlpThatCannotRunFailsInWords) {
    VideoPage page;
    page.address = "https://video.example.org/talk";
    page.helpers = VideoHelpers{};
    // Nothing exists at this path, so the process cannot be started and neither network nor video
    // tools are needed.
    page.helpers->ytdlp = "/nonexistent/yt-dlp";
    LookupStart start = begin_video_lookup(page, {}, {});
    OwnedThreads threads;
    // No runtime is given, as the look-up fails before any size would be asked. start is passed as
    // a copy, so its slot can still be read below.
    ASSERT_TRUE(start_dialog_lookup(threads, nullptr, start));
    const DialogLookupOutcome outcome = waited(start.slot);
    // The outcome is put before the thread has fully ended, so the join must come before the count
    // of kept threads is checked.
    threads.join_all();
    EXPECT_EQ(threads.kept(), 0u) << "the look-up's thread is joined";
    ASSERT_TRUE(std::holds_alternative<tools::ProcError>(outcome));
    const std::string text = tools::fmt_proc_error(std::get<tools::ProcError>(outcome));
    EXPECT_NE(text.find("yt-dlp"), std::string::npos) << text;
    // Moves the outcome from the slot into the page, which then has an error, no result and no
    // look-up under way.
    take_video_page_results(page);
    EXPECT_FALSE(page.lookup);
    EXPECT_TRUE(page.error);
    EXPECT_FALSE(page.result);
}

TEST(DialogLookup, AClipOnNginxIsLookedUpAndGoesIntoTheList) {
    KZO_SKIP_WITHOUT_VIDEO_TOOLS();
    auto server = kzo::testing::NginxServer::start();
    ASSERT_TRUE(server) << server.error();
    auto made = kzo::testing::make_clip(server->root(), {"clip.mp4"});
    ASSERT_TRUE(made) << made.error();
    kzo::testing::TempDir downloads("dialog-lookup");
    AppCore core;
    VideoPage page;
    // The spaces stand for a carelessly pasted address; the look-up must start with them trimmed,
    // as checked below.
    page.address = " " + server->url("/clip.mp4") + " ";
    page.helpers =
        VideoHelpers{std::nullopt, fs::path(kzo::testing::kYtdlp), fs::path(kzo::testing::kFfmpeg)};
    ASSERT_TRUE(lookup_possible(page));
    LookupStart start =
        begin_video_lookup(page, {}, run_settings_of(*core.settings, *core.network.snapshot(), core.relay));
    EXPECT_EQ(start.address, server->url("/clip.mp4"));
    // Called directly on the test's thread, so the outcome is in the slot when it returns and no
    // polling is needed.
    dialog_lookup_thread(core.runtime, start.slot, start.ytdlp, start.address, start.data, start.settings);
    take_video_page_results(page);
    // These checks stop the test, because the lines after them read the result and the first
    // choice.
    ASSERT_FALSE(page.error) << video_page_error_text(*page.error);
    ASSERT_TRUE(page.result);
    ASSERT_FALSE(page.choices.empty());
    EXPECT_EQ(page.file_name, "clip.mp4");
    EXPECT_FALSE(download_block(page));
    page.start_now = false;  // Later: queued, so the test ends with nothing running

    // The finished page goes through the intake's links into the list, with the temporary folder
    // as the place to save.
    const std::optional<std::uint64_t> id =
        carry_out_video_go(core.intake_context().links(), page, downloads.path());
    ASSERT_TRUE(id);
    const model::Item* item = core.find_item(*id);
    ASSERT_TRUE(item && item->video);
    // The item keeps the trimmed page address, and its file takes the name found by the look-up
    // inside the chosen folder.
    EXPECT_EQ(item->url, server->url("/clip.mp4"));
    EXPECT_EQ(item->dest, downloads.path() / "clip.mp4");
    // The test picks nothing itself, so the first choice offered is the one that must be used.
    EXPECT_EQ(item->video->selector, page.choices[0].selector);
    EXPECT_EQ(item->status, model::DownloadStatus::Queued);
}

}  // namespace
}  // namespace kzo::app

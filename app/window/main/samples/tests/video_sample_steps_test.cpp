// The video window's samples by name: each loads its answer into the window's record as a finished
// look-up does, and its argument picks the runtime mark, a sound track and a format by label, a part
// range or the playlist's preset; the named requests wait until the window is open and are taken then.

#include "app/window/main/samples/video_sample_steps.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/view/video/video_presets.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/video/video_window.hpp"
#include "app/window/main/samples/video_samples.hpp"
#include "app/window/main/samples/window_samples.hpp"
#include "app/window/main/window_update.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/text/text.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

// The tests' starting page: folders set, nothing looked up. The video and audio folders differ,
// and the current folder starts as the video one.
app::VideoPage empty_page() {
    app::VideoPage page;
    page.folder = page.video_folder = "/home/user/Videos";
    page.audio_folder = "/home/user/Music";
    return page;
}

// An index past the choices, as on a page with none, gives an empty string instead of a read
// beyond the list; a check for a non-empty prefix then fails cleanly. Lower case matches the way
// the cases spell their labels.
std::string chosen_label(const app::VideoPage& page) {
    return page.chosen < page.choices.size() ? platform::to_ascii_lower(page.choices[page.chosen].label) : "";
}

// The argument's form depends on the sample: "runtime" only switches the mark on, "es:360p" names
// a sound track and then a format, while "720p" for the subtitles sample goes whole to the format
// search.
TEST(VideoSampleSteps, EachSampleLoadsItsAnswerAndItsArgumentPicks) {
    struct Case {
        std::string name, argument;
        bool runtime = false;
        std::string sound;         // the sound track chosen, empty: none offered
        std::string label_starts;  // the chosen format's label, lower-cased, begins so
    } cases[] = {
        {"video-adaptive", "", false, "", ""},
        {"video-adaptive", "runtime", true, "", ""},
        {"video-dubbed", "de", false, "de", ""},
        {"video-dubbed", "es:360p", false, "es", "360p"},
        {"video-subs", "720p", false, "", "720p"},
        {"video-subs", "audio only original webm", false, "", "audio only original webm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ":" + c.argument);
        app::VideoPage page = empty_page();
        // A different address goes in first, so the two address checks can only pass when loading
        // overwrites it.
        page.address = "https://elsewhere.example.org/";
        ASSERT_TRUE(apply_video_sample(page, c.name, c.argument));
        ASSERT_TRUE(page.result);
        EXPECT_EQ(page.address, kVideoSamplePage);
        EXPECT_EQ(page.looked_up_address, kVideoSamplePage) << "the download buttons work on it";
        EXPECT_EQ(page.result->needs_js_runtime, c.runtime);
        ASSERT_FALSE(page.choices.empty());
        // The index is asserted before it is used, since an out-of-range one would read past the
        // list.
        if (!c.sound.empty()) {
            ASSERT_LT(page.sound_index, page.sound_languages.size());
            EXPECT_EQ(page.sound_languages[page.sound_index].language, c.sound);
        }
        if (!c.label_starts.empty()) {
            EXPECT_TRUE(chosen_label(page).starts_with(c.label_starts)) << chosen_label(page);
            // Picking a format also moves the list's first visible row. The chosen row must lie in
            // the half-open range from list_top to list_top + kFormatRows, or the window would
            // open with its choice scrolled out of sight.
            EXPECT_LE(page.list_top, page.chosen);
            EXPECT_LT(page.chosen, page.list_top + kFormatRows) << "the chosen row is in view";
        }
    }
    // A name that no branch of apply_video_sample knows gives false and leaves the page without a
    // result.
    app::VideoPage untouched = empty_page();
    EXPECT_FALSE(apply_video_sample(untouched, "video-helpers", ""));
    EXPECT_FALSE(untouched.result);
}

// The baseline is the same sample loaded with an empty argument, which never reaches the format
// search. An unknown label does reach it, finds nothing and returns before the choice or file name
// is touched. The call still answers true, because the sample's name was known.
TEST(VideoSampleSteps, AFormatNoLabelNamesChangesNothing) {
    app::VideoPage page = empty_page();
    ASSERT_TRUE(apply_video_sample(page, "video-subs", ""));
    const std::size_t before = page.chosen;
    const std::string name = page.file_name;
    app::VideoPage other = empty_page();
    ASSERT_TRUE(apply_video_sample(other, "video-subs", "no such format"));
    EXPECT_EQ(other.chosen, before);
    EXPECT_EQ(other.file_name, name);
}

// "backwards" swaps the two ends, so the range runs from 4:10 to 1:30 and the texts must stay in
// that order, neither sorted nor refused. "exact" and "audio" keep the usual 1:30 to 4:10 and each
// change one other thing.
TEST(VideoSampleSteps, ThePartSampleSetsItsRange) {
    struct Case {
        std::string argument, from, to;
        bool exact;
        std::string label_starts;
    } cases[] = {
        {"", "1:30", "4:10", false, ""},
        {"backwards", "4:10", "1:30", false, ""},
        {"exact", "1:30", "4:10", true, ""},
        {"audio", "1:30", "4:10", false, "audio only original m4a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        app::VideoPage page = empty_page();
        ASSERT_TRUE(apply_video_sample(page, "video-part", c.argument));
        EXPECT_TRUE(page.only_part);
        EXPECT_EQ(page.from_text, c.from);
        EXPECT_EQ(page.to_text, c.to);
        EXPECT_EQ(page.exact_cut, c.exact);
        if (!c.label_starts.empty()) {
            EXPECT_TRUE(chosen_label(page).starts_with(c.label_starts)) << chosen_label(page);
        }
    }
}

// The argument is a preset's index. "0" and "+2" are taken as 0 and 2; empty text, a word, a
// negative number and the list's own size (one past the last index) all fall back to 4.
TEST(VideoSampleSteps, ThePlaylistSampleTicksTheAvailableEntriesAndTakesItsPreset) {
    // False stands for no ffmpeg, which is also what playlist() asks for while the page has no
    // helpers, so both sides count the same list.
    const std::size_t presets = app::quality_presets(false).size();
    struct Case {
        std::string argument;
        std::size_t preset;
    } cases[] = {{"0", 0}, {"+2", 2}, {"", 4}, {"x", 4}, {std::to_string(presets), 4}, {"-1", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        app::VideoPage page = empty_page();
        ASSERT_TRUE(apply_video_sample(page, "video-playlist", c.argument));
        ASSERT_TRUE(page.playlist);
        EXPECT_FALSE(page.result);
        EXPECT_EQ(page.address, "https://video.example.org/playlist");
        EXPECT_EQ(page.playlist->title, "Download managers, a course");
        ASSERT_EQ(page.playlist->entries.size(), 6u);
        // Ticks run parallel to the entries: the fourth of six is unavailable and so unticked,
        // which leaves the count at 5.
        EXPECT_EQ(page.playlist->ticked, (std::vector<bool>{true, true, true, false, true, true}));
        EXPECT_EQ(page.playlist->ticked_count, 5u);
        EXPECT_TRUE(page.playlist->entries[3].unavailable);
        EXPECT_EQ(page.playlist->entries[5].link, "https://video.example.org/watch/6");
        EXPECT_EQ(page.playlist->preset, c.preset);
        EXPECT_FALSE(page.playlist->listing) << "nothing is listed from the reserved domain";
    }
}

// The request is queued before any video window exists, and the first update must leave it in the
// list. A second request then opens the window, and the sample has to land in it without being
// asked for again.
TEST(VideoSampleSteps, ANamedSampleWaitsForTheWindowAndIsTakenOnceItIsOpen) {
    testing::FakeWindowModel door;
    WindowsState windows;
    testing::Harness h({.gpu = false});
    windows.clock = &h.clock();
    windows.waiting.push_back(app::named_window("video-playlist:1"));
    h.run([&](Ui& root) { (void)main_window_update(door, windows, root); });
    EXPECT_EQ(windows.waiting.size(), 1u) << "no window yet: it waits";
    windows.waiting.push_back({app::WindowKind::VideoPage});
    app::VideoPage* page = nullptr;
    // Opening the window and filling it need not happen in the same frame, so up to three are run,
    // ending early once the playlist is there. The page is fetched anew in each frame.
    for (int frame = 0; frame < 3 && !(page && page->playlist); ++frame)
        h.run([&](Ui& root) {
            (void)main_window_update(door, windows, root);
            page = open_video_page(root.ctx());
        });
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->playlist);
    EXPECT_EQ(page->playlist->preset, 1u);
    // A request left in the list would be applied again on the next frame and overwrite whatever
    // was changed in the window since.
    EXPECT_TRUE(std::ranges::none_of(
        windows.waiting, [](const app::WindowRequest& r) { return r.kind == app::WindowKind::Named; }));
}

}  // namespace
}  // namespace kzo::window

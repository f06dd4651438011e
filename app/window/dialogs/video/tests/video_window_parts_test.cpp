// The "Download video from a page" window over the fake door, pass by pass: the playlist part's ticks and the
// many-downloads question, a stopped listing ending yt-dlp and all it started, the catalogue rows of every
// text it asks for, the time fields and the help pages it opens.

// The window's header comes first: the jobs' names would shadow names of the door's headers.
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/dialogs/video/video_window.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/core/helpers/jobs.hpp"
#include "app/core/view/video.hpp"
#include "app/core/view/video/video_page_fields.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/confirm/confirm_window.hpp"
#include "app/window/dialogs/helpers/helpers_window.hpp"
#include "app/window/dialogs/tests/catalogue_watch.hpp"
#include "app/window/dialogs/video/tests/video_window_fixture.hpp"
#include "app/window/dialogs/video/video_parts.hpp"
#include "app/window/frames/help_pages.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using kit_testing::LanguageScope;
using namespace dialog_names;
using namespace video_window_testing;

// Builds a playlist part as if its listing were complete. Every entry is ticked but the one at
// index `unavailable_at`; an index at or past `entries` leaves all of them available, so
// sample_part(3, 2) ticks two of three and sample_part(501, 999) all 501.
app::PlaylistPart sample_part(std::size_t entries, std::size_t unavailable_at) {
    app::PlaylistPart part =
        app::new_playlist_part(entries, "Talks", "/usr/bin/yt-dlp", std::string(kPage), {}, {});
    for (std::size_t i = 0; i < entries; ++i) {
        const bool gone = i == unavailable_at;
        // Titles alternate between "clip" at even and "Clip" at odd indexes, so neighbours collide
        // as file names just when case is ignored.
        part.entries.push_back({60.0 + static_cast<double>(i),
                                "https://video.example.org/v/" + std::to_string(i), i % 2 ? "Clip" : "clip",
                                i + 1, gone});
        // `ticked` runs parallel to `entries`, and `ticked_count` is a stored number: code that
        // fills a part by hand has to keep it equal to the count of true ticks.
        part.ticked.push_back(!gone);
        if (!gone) ++part.ticked_count;
    }
    return part;
}

TEST(VideoWindow, PlaylistTicksAndTheirDownloads) {
    Harness h({.gpu = false});
    Window w;
    w.no_listing();
    w.open(h, std::string(kPage));
    w.answer(h, tools::PagePlaylist{3, "Talks"});
    app::VideoPage* page = open_video_page(h.ctx());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->playlist);
    page->playlist->listing.reset();  // the real listing of a fake page ends here
    // Only the sample's entries are taken, so the ticks are written out to match them: the third
    // entry is the unavailable one, which leaves two ticks and a count of 2.
    page->playlist->entries = sample_part(3, 2).entries;
    page->playlist->ticked = {true, true, false};
    page->playlist->ticked_count = 2;
    // The page was changed behind the window, which has to draw once more before its access tree
    // can tell of it.
    w.redraw(h);
    EXPECT_TRUE(shows(h, "2 of 3 chosen"));
    h.click_node("button:Select none");
    w.settle(h);
    EXPECT_TRUE(shows(h, "0 of 3 chosen"));
    EXPECT_TRUE(shows(h, "button \"Download Now\" disabled")) << "nothing ticked";
    h.click_node("button:Select all");
    w.settle(h);
    EXPECT_TRUE(shows(h, "2 of 3 chosen")) << "the unavailable entry stays unticked";
    h.click_node("button:Download Now");
    w.settle(h);
    // Both ticked entries travel in one go, not in a go each. The sizes are asserted first because
    // the lines below index into the lists.
    ASSERT_EQ(w.door.video_goes.size(), 1u);
    const auto& entries = w.door.video_goes[0].entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path.filename(), "clip.mp4");
    EXPECT_EQ(entries[1].path.filename(), "Clip (1).mp4") << "numbered against the first, case ignored";
}

// Whether a process is still running (an ended one not yet reaped counts as gone).
bool still_runs(pid_t pid) {
    // Signal 0 delivers nothing and only asks whether the process can be signalled; any failure
    // counts as gone.
    if (::kill(pid, 0) != 0) return false;
    // The process may end between the two calls. The file then reads as empty, no parenthesis is
    // found and the answer is false.
    const std::string stat = platform::read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
    // The line reads "pid (name) state ...", and the name may itself hold spaces and parentheses,
    // so the last ')' is the one that closes it. In "42 (a) b) Z 1" the state letter stands two
    // characters after that: 'Z', an ended process not yet reaped.
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// "Stop listing", or closing the window, ends the running yt-dlp with what it started in its group; after
// a stop the entries listed so far stay, and the rest of the playlist can be asked for again.
TEST(VideoWindow, StopListingOrClosingEndsYtDlpAndEverythingItStarted) {
    // The helpers' work folder is taken once a process: one data folder for both rounds.
    kzo::testing::TempDir data_dir{"video-data"};
    kzo::testing::ScopedVariable data{"KZO_DATA_DIR", data_dir.path().string()};
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "Stop listing");
        Harness h({.gpu = false});
        Window w;
        const std::filesystem::path pids = w.downloads.path() / "pids";
        // The script starts a child, then writes its own process id ($$) and the child's ($!).
        // They go to a ".new" file that is moved into place, so the test never reads a
        // half-written line. It then lists one entry and waits, which keeps both processes alive
        // until something ends them.
        fake_ytdlp(w,
                   "sleep 600 &\n"
                   "echo $$ $! > '" +
                       pids.string() + ".new' && mv '" + pids.string() + ".new' '" + pids.string() +
                       "'\n"
                       "echo '{\"url\":\"https://video.example.org/1\",\"title\":\"First talk\"}'\n"
                       "wait\n");
        w.open(h, std::string(kPage));
        w.answer(h, tools::PagePlaylist{3, "Talks"});
        // A real process answers here, so the window is redrawn until the entry shows and the ids
        // are on disk; reading them earlier would find no file.
        ASSERT_TRUE(kzo::testing::eventually([&] {
            w.redraw(h);
            return shows(h, "First talk") && std::filesystem::exists(pids);
        }));
        // A missing or unreadable file leaves zeros, which the assertions below refuse. Zero must
        // not reach still_runs: kill(0, 0) asks about the test's own process group and succeeds.
        pid_t leader = 0, started = 0;
        std::istringstream(platform::read_file(pids).value_or("")) >> leader >> started;
        ASSERT_GT(leader, 0);
        ASSERT_GT(started, 0);
        // Both are seen alive first; otherwise their absence at the end would prove nothing.
        EXPECT_TRUE(still_runs(leader));
        EXPECT_TRUE(still_runs(started));
        if (close) {
            h.key(Key::Escape);
            w.settle(h);
            EXPECT_FALSE(Window::is_open(h));
        } else {
            h.click_node("button:Stop listing");
            w.settle(h);
            EXPECT_TRUE(shows(h, "button \"List the rest\""));
            EXPECT_TRUE(shows(h, "First talk")) << "what was listed stays";
        }
        // The child sleeps for 600 seconds and the script waits for it, so an early end comes from
        // the stop or the closing. It is polled because signalled processes take a moment to go.
        EXPECT_TRUE(kzo::testing::eventually([&] { return !still_runs(leader) && !still_runs(started); }))
            << "yt-dlp " << leader << " and its child " << started << " are ended";
    }
}

// The window on a page whose playlist of 501 entries is listed whole, entry `unavailable_at` unavailable.
void show_listed_playlist(Harness& h, Window& w, std::size_t unavailable_at) {
    w.no_listing();
    w.open(h, std::string(kPage));
    w.answer(h, tools::PagePlaylist{501, "Talks"});
    app::VideoPage* page = open_video_page(h.ctx());
    // A failed assertion leaves just this helper, not the calling test, which is why the callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(page && page->playlist);
    page->playlist->listing.reset();
    // Ticks and count come from the same sample as the entries, so they agree for any
    // `unavailable_at`. The count is a plain number and still holds after the two lists are moved
    // out.
    app::PlaylistPart part = sample_part(501, unavailable_at);
    page->playlist->entries = std::move(part.entries);
    page->playlist->ticked = std::move(part.ticked);
    page->playlist->ticked_count = part.ticked_count;
    w.redraw(h);
}

TEST(VideoWindow, ManyEntriesAreConfirmedFirst) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        Harness h({.gpu = false});
        Window w;
        // Index 999 lies past the last of the 501 entries, so none is unavailable and all are
        // ticked.
        ASSERT_NO_FATAL_FAILURE(show_listed_playlist(h, w, 999));
        app::VideoPage* page = open_video_page(h.ctx());
        // "Later" is used rather than "Download Now" so that the choice can be recognised after
        // the question: it has to arrive as start_now false.
        h.click_node("button:Later");
        w.settle(h);
        EXPECT_TRUE(Window::is_open(h));
        EXPECT_TRUE(w.door.video_goes.empty());
        EXPECT_TRUE(page->confirm_text) << h.access_dump(Window::vp());
        const ViewportId question = dialog_window_id(confirm_window_id("Add many downloads"));
        ASSERT_TRUE(std::ranges::count(h.open_windows(), question));
        h.key(Key::Escape);  // belongs to the question, not to the video window
        w.settle(h);
        EXPECT_TRUE(Window::is_open(h));
        // The refused question left the video window open, so the same button asks again; this
        // second question gets the round's real answer.
        h.click_node("button:Later");
        w.settle(h);
        // The keys go to the window in focus, so the question is given it explicitly before Enter
        // or Escape.
        h.focus_window(question, true);
        h.key(yes ? Key::Enter : Key::Escape);
        w.settle(h);
        // Yes hands the go over and closes the video window as well; no leaves it open with
        // nothing handed to the door.
        EXPECT_EQ(Window::is_open(h), !yes);
        ASSERT_EQ(w.door.video_goes.size(), yes ? 1u : 0u);
        if (yes) {
            EXPECT_EQ(w.door.video_goes[0].entries.size(), 501u);
            EXPECT_FALSE(w.door.video_goes[0].entries[0].start_now) << "Later's choice is kept";
        }
    }
}

// In every shipped language each caption, offer, status line and hover of the window has its row: opened
// without its helpers (the offers), looking up, a video with every option row on, a failure, a playlist
// part and its many-downloads question.
TEST(VideoWindow, EveryTextItAsksForHasARowInEachLanguage) {
    // The watch is made before any scene runs and outlives them all, so one check at the end
    // covers the texts of every scene.
    testing::CatalogueWatch watch;
    const std::vector<std::pair<const char*, std::function<void(Harness&, Window&)>>> scenes = {
        {"no yt-dlp, installing",
         [](Harness& h, Window& w) {
             w.door.video_helpers.ytdlp.reset();
             w.open(h, std::string(kPage));
             h.click_node("button:Install yt-dlp");
             w.settle(h);
         }},
        {"no ffmpeg, its install failed",
         [](Harness& h, Window& w) { failed_ffmpeg_install(h, w, "the reason"); }},
        {"looking up", [](Harness& h, Window& w) { w.open(h, std::string(kPage)); }},
        {"a video with its options on",
         [](Harness& h, Window& w) {
             // Nothing hovers over the button in this scene, so its hover text is asked for
             // directly to bring it before the watch.
             app::VideoPage* page = talk_with_part_backwards(h, w);
             ASSERT_NE(page, nullptr);
             (void)app::download_hover(*page);
         }},
        {"a failure",
         [](Harness& h, Window& w) {
             w.open(h, std::string(kPage));
             w.answer(h, unsupported());
         }},
        {"many playlist entries",
         [](Harness& h, Window& w) {
             ASSERT_NO_FATAL_FAILURE(show_listed_playlist(h, w, 3));
             h.click_node("button:Later");
             w.settle(h);
         }},
    };
    // Texts that come from the page, the tools or this test rather than from the catalogue. They
    // have no rows by nature and would otherwise be reported as missing.
    std::set<std::string> data = {std::string(kPage),
                                  talk().title,
                                  "Talks",
                                  "clip",
                                  "Clip",
                                  "German",
                                  "French",
                                  "ERROR: Unsupported URL: https://video.example.org/talk",
                                  "the reason"};
    for (const auto& [label, scene] : scenes) {
        SCOPED_TRACE(label);
        Harness h({.gpu = false});
        Window w;
        scene(h, w);
        // Each scene's window has a download folder of its own, so its path is added as data while
        // that window still exists.
        data.insert(w.downloads.path().string());
    }
    // An empty list of missing rows would also come from scenes that drew nothing; the lower bound
    // rules that out.
    ASSERT_GT(watch.asked(), 20u);
    EXPECT_EQ(watch.missing(data), "");
}

TEST(VideoWindow, TimeFieldsKeepDigitsAndStepWithKeys) {
    Harness h({.gpu = false});
    std::string text;
    // The field edits `text` by reference, so what one frame changes is what the next one draws.
    const auto frame = [&](Ui& root) {
        (void)time_field(root, {{10, 10}, {74, 31}}, text, 600, false, true, false);
    };
    h.run(frame, 2);
    h.click({20, 20});
    h.run(frame, 2);
    // Letters are dropped while digits and the colon stay: "ab1:2x3" becomes "1:23".
    h.type("ab1:2x3");
    h.run(frame, 2);
    EXPECT_EQ(text, "1:23");
    // Select all and Backspace empty the field, and Up then counts from nothing as from zero,
    // giving "0:01".
    h.key(Key::A, {.ctrl = true});
    h.key(Key::Backspace);
    h.key(Key::Up);
    h.run(frame, 2);
    EXPECT_EQ(text, "0:01");
    // Paging down from one second stops at "0:00" instead of going below zero.
    h.key(Key::PageDown);
    h.run(frame, 2);
    EXPECT_EQ(text, "0:00");
}

TEST(HelpPages, AddressesByPageAndLanguage) {
    // An empty page in English gives the bare start of every address, against which the cases
    // below are compared.
    const std::string site = help_page_url("", "en");
    EXPECT_TRUE(site.starts_with("https://")) << site;
    const std::array<std::string_view, 5> languages{"es", "pt-br", "pt", "de", "zh-hans"};
    struct Case {
        std::string_view page, code, address;
    };
    // A code is matched whole first, ignoring case, then by its language alone: "de-DE" gives
    // "de". "pt_BR" with an underscore does not match "pt-br" and falls back to "pt". "zh-Hant"
    // has neither, so it gets the English page. Whatever follows the first '#' is kept as it
    // stands, even a second '#' or nothing.
    const Case cases[] = {
        {"options.md", "en", "/blob/main/docs/options.md"},
        {"options.md", "de-DE", "/blob/main/docs/de/options.md"},
        {"browser-help.md#options", "pt-BR", "/blob/main/docs/pt-br/browser-help.md#options"},
        {"video.md#a#b", "pt_BR", "/blob/main/docs/pt/video.md#a#b"},
        {"README.md#", "zh-Hant", "/blob/main/docs/README.md#"},
        {"guide", "es-419", "/blob/main/docs/es/guide"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(help_page_url(c.page, c.code, languages), site + std::string(c.address));
    // The answer is in the list's spelling, not the caller's, since it becomes a folder name in
    // the address.
    EXPECT_EQ(help_language("zh-Hans", languages), "zh-hans");
    // There is no plain "zh" in the list, and "zh-CN" is not taken for "zh-hans".
    EXPECT_EQ(help_language("zh-CN", languages), std::nullopt);
    EXPECT_EQ(help_language("pt-PT", languages), "pt");
    EXPECT_EQ(help_page_url("video.md", "de"), site + "/blob/main/docs/video.md")
        << "the docs hold English only";
}

}  // namespace
}  // namespace kzo::window

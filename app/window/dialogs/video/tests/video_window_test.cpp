// The "Download video from a page" window over the fake door, pass by pass: how it looks (access tree,
// shapes and pictures, left to right and in Arabic), when Look up works and what it starts, the helper
// offers and installs, a looked-up video's rows with their enabling and hover texts, and what the buttons,
// keys and close box hand to the door.

// The window's header comes first: the jobs' names would shadow names of the door's headers.
#include "app/window/dialogs/video/video_window.hpp"
#include "app/window/dialogs/tests/door_window.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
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
#include "app/core/view/options.hpp"
#include "app/core/view/video.hpp"
#include "app/core/view/video/video_page_fields.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/confirm/confirm_window.hpp"
#include "app/window/dialogs/helpers/helpers_window.hpp"
#include "app/window/dialogs/tests/catalogue_watch.hpp"
#include "app/window/dialogs/tests/text_fit.hpp"
#include "app/window/dialogs/video/tests/video_window_fixture.hpp"
#include "app/window/dialogs/video/video_parts.hpp"
#include "app/window/frames/help_pages.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/active_language.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::window {
namespace {

using namespace dialog_names;
using namespace video_window_testing;

// Opens the window on a looked-up video and compares it with the stored look for this scale and
// direction. Everything that could differ between machines, the icons and the folder shown, is
// fixed before the window opens.
void check_look(float ppp, bool arabic) {
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    // Holds until the function ends, so the opening, the answer and the final drawing all happen
    // in the same language.
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.door.download_folder = "/downloads";  // the same in every picture
    w.open(h, std::string(kPage));
    w.answer(h, talk());
    // The file icons are the built-in pictures (the desktop's differ from machine to machine), loaded on a
    // thread of their own.
    for (int i = 0; i < 4; ++i) {
        // Drawing comes before waiting in each round, so pictures a frame asks for are waited for
        // in that same round. The limit of four rounds bounds the wait at about twenty seconds.
        w.settle(h);
        if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
    }
    // Pictures that arrived during the last wait are not in any frame yet; this draws them.
    w.redraw(h);
    // Scale and direction are part of the name, so the three tests below do not compare against
    // each other's pictures.
    const std::string name = testing::look_name("dialogs/video", ppp, arabic);
    testing::expect_look(h, Window::vp(), name);
}

TEST(VideoWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
// At this scale one point is 1.25 pixels, so edges on whole points no longer fall on whole pixels,
// which the first test cannot show.
TEST(VideoWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(VideoWindow, ArabicIsMirrored) {
    check_look(1, true);
}

// Before and after a look-up, no label, caption or option is shortened, cut, painted over another or
// covered by its box, in English and German, at two sizes, in the stand-in face and the system's faces.
TEST(VideoWindow, NoTextIsCutInEnglishOrGerman) {
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    for (const auto& [language, ppp, system_faces] : testing::kFitCases) {
        for (const bool looked_up : {false, true}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(ppp) + (system_faces ? " system" : "") +
                         (looked_up ? " looked up" : ""));
            const kit_testing::LanguageScope in(language);
            // Fonts are kept outside the harness, so they are dropped before it is made; otherwise
            // a case would measure its texts in the faces of the case before.
            fonts::reset_fonts_for_tests();
            Harness h({.native_ppp = ppp, .gpu = false});
            testing::use_faces(h, system_faces);
            Window w;
            w.door.download_folder = "/downloads";
            w.open(h, std::string(kPage));
            // Half of the rounds stop before the answer, because the window shows other texts
            // while it is still looking up.
            if (looked_up) w.answer(h, talk());
            w.redraw(h);
            // Each cut text is a failure of its own and none ends the test, so one run names them
            // all, for each language, size and face.
            for (const std::string& cut : testing::every_cut(h, Window::vp())) ADD_FAILURE() << cut;
        }
    }
    // Leaves no faces of the last case behind for the tests that run after this one in the same
    // process.
    fonts::reset_fonts_for_tests();
}

TEST(VideoWindow, ABrowserPageIsLookedUpAtOnceWithItsRequest) {
    Harness h({.gpu = false});
    Window w;
    // The spaces around the address are there to be trimmed: the look-up below has to carry the
    // plain address.
    w.open(h, "  " + std::string(kPage) + " ");
    ASSERT_EQ(w.door.video_lookups.size(), 1u);
    EXPECT_EQ(w.door.video_lookups[0].address, kPage);
    EXPECT_EQ(w.door.video_lookups[0].ytdlp, "/usr/bin/yt-dlp");
    EXPECT_TRUE(shows(h, "Looking the page up..."));
    EXPECT_TRUE(shows(h, "button \"Download Now\" disabled"));
    EXPECT_TRUE(shows(h, "button \"Look up\" disabled")) << "one look-up at a time";
    w.answer(h, talk());
    EXPECT_FALSE(shows(h, "Looking the page up..."));
    EXPECT_FALSE(shows(h, "button \"Download Now\" disabled"));
    // The answer ends the look-up without starting another one.
    EXPECT_EQ(w.door.video_lookups.size(), 1u);
}

TEST(VideoWindow, TheFolderARequestNamesIsTheDownloadsOnesAlsoWhenItComesToTheOpenWindow) {
    Harness h({.gpu = false});
    Window w;
    const std::string folder = (w.downloads.path() / "named by -o").string();
    // A request arrives in two halves, as its content held by the door and as a window kind
    // waiting in the state. The first call opens the window; the later ones find it open and have
    // to update it.
    const auto hand_in = [&](std::string address, std::optional<std::string> dir) {
        ipc::IpcRequest request;
        request.video_page = std::move(address);
        request.dir = std::move(dir);
        w.door.video_page_requests.push_back(request);
        w.state.waiting.push_back({app::WindowKind::Video});
        h.run(w.frame(), 2);
        w.settle(h);
    };
    // Reads the folder from the page after the window's own step in the same frame, so a request
    // taken in that frame is already counted. It stays empty when no window is open.
    const auto shown_folder = [&] {
        std::string out;
        h.run([&](Ui& root) {
            w.frame()(root);
            if (const app::VideoPage* page = open_video_page(root.ctx())) out = page->folder;
        });
        return out;
    };
    hand_in(std::string(kPage), folder);
    EXPECT_EQ(shown_folder(), folder);
    // The address gets another query each time, so each request names a page of its own rather
    // than repeating the last.
    hand_in(std::string(kPage) + "?t=2", " ");
    EXPECT_EQ(shown_folder(), folder) << "a blank folder names none: the window's stays";
    hand_in(std::string(kPage) + "?t=3", (w.downloads.path() / "second").string());
    EXPECT_EQ(shown_folder(), (w.downloads.path() / "second").string()) << "the open window takes it";
}

// The address has to be a full http or https one and yt-dlp has to be known. The rows break one
// condition at a time: another scheme, no scheme, and a good address without the program.
TEST(VideoWindow, LookUpWorksOnlyForWebAddressesWithYtDlp) {
    struct Case {
        std::string address;
        bool ytdlp, possible;
    };
    const Case cases[] = {{std::string(kPage), true, true},
                          {"ftp://video.example.org/talk", true, false},
                          {"video.example.org/talk", true, false},
                          {std::string(kPage), false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Harness h({.gpu = false});
        Window w;
        if (!c.ytdlp) w.door.video_helpers.ytdlp.reset();
        // Opened without an address, so nothing is looked up by itself and a look-up can only come
        // from the typed text and Enter.
        w.open(h);
        h.click_node("text-input:Page address");
        h.type(c.address);
        h.key(Key::Enter);
        w.settle(h);
        EXPECT_EQ(w.door.video_lookups.size(), c.possible ? 1u : 0u);
        // The button ends up disabled in all four rows, for two different reasons: nothing can be
        // looked up, or, in the first row, the look-up just started is still running.
        EXPECT_EQ(shows(h, "button \"Look up\" disabled"), !c.possible || !w.door.video_lookups.empty());
        const bool offered =
            shows(h, "Video lookups use yt-dlp (about 23 MB, checked against its signature).");
        // The offer depends on the missing program alone; a bad address does not bring it up.
        EXPECT_EQ(offered, !c.ytdlp);
    }
}

// The helpers are looked for off the window thread when the window opens: its frames never look for them,
// and a scan that answers late still reaches the window, which then looks the waiting page up.
TEST(VideoWindow, TheHelpersComeFromTheScanStartedAtTheOpening) {
    Harness h({.gpu = false});
    Window w;
    // Holds back the scan's answer, so the time between the opening and the answer can be looked
    // at.
    w.door.helpers_held = true;
    w.open(h, std::string(kPage));
    // The scan is started by the opening although its answer is held.
    EXPECT_EQ(w.door.helpers_probes, 1);
    EXPECT_TRUE(w.door.video_lookups.empty()) << "no yt-dlp known yet";
    EXPECT_FALSE(shows(h, "Video lookups use yt-dlp (about 23 MB, checked against its signature)."))
        << "nothing offered before the scan answers";
    w.door.helpers_held = false;
    // Time passes without a click or a key, so the window has to pick up the scan's answer by
    // itself.
    h.advance(std::chrono::milliseconds(50));
    w.settle(h);
    EXPECT_EQ(w.door.video_lookups.size(), 1u) << "yt-dlp came with the scan";
    EXPECT_EQ(w.door.helpers_probes, 1) << "one scan, taken once";
    // Counts look-ups of the helpers made directly through the door, apart from the scans counted
    // above.
    EXPECT_EQ(w.door.helpers_looked_up, 0) << "no look-up in the window's frames";
}

TEST(VideoWindow, AnInstalledYtDlpLooksTheWaitingPageUp) {
    Harness h({.gpu = false});
    Window w;
    w.door.video_helpers.ytdlp.reset();
    w.open(h, std::string(kPage));
    // The address is kept while there is no program to look it up with; the install below is what
    // sets it going.
    EXPECT_TRUE(w.door.video_lookups.empty());
    h.click_node("button:Install yt-dlp");
    w.settle(h);
    ASSERT_EQ(w.door.video_install_slots.size(), 1u);
    EXPECT_EQ(w.door.video_install_slots[0].first, app::DialogInstall::YtDlp);
    EXPECT_TRUE(shows(h, "Downloading and verifying yt-dlp..."));
    EXPECT_FALSE(shows(h, "button \"Install yt-dlp\"")) << "no offer button while an install runs";
    // The door's helpers and the install's answer both name the new program before the next frame
    // runs, so the window finds the same path whichever of them it reads.
    w.door.video_helpers.ytdlp = "/tools/yt-dlp";
    w.door.video_install_slots[0].second->put(tools::Installed{"2024.01.01", "/tools/yt-dlp"});
    h.run(w.frame(), 2);
    w.settle(h);
    ASSERT_EQ(w.door.video_lookups.size(), 1u) << "the page opened with is looked up by itself";
    EXPECT_EQ(w.door.video_lookups[0].ytdlp, "/tools/yt-dlp");
}

// "Helpers..." asks for the helper programs window by its name, once a click, and leaves the window open.
TEST(VideoWindow, HelpersAsksForTheHelperProgramsWindow) {
    Harness h({.gpu = false});
    Window w;
    w.no_listing();
    w.open(h, std::string(kPage));
    // Opening the window asks for nothing; the single request compared below therefore comes from
    // the click.
    EXPECT_TRUE(w.door.windows.empty());
    h.click_node("button:Helpers...");
    w.settle(h);
    EXPECT_EQ(w.door.windows, std::vector<app::WindowRequest>{app::named_window("helpers")});
    EXPECT_TRUE(Window::is_open(h));
}

// yt-dlp chosen or installed in its helpers window: once that window closes, the page looks for the helpers
// again, no longer offers the install and looks the waiting page up with the program found.
TEST(VideoWindow, ItsHelpersWindowClosingLooksForTheHelpersAgain) {
    Harness h({.gpu = false});
    Window w;
    w.door.video_helpers.ytdlp.reset();
    w.open(h, std::string(kPage));
    ASSERT_TRUE(shows(h, "button \"Install yt-dlp\""));
    // Runs both windows' steps in each frame, as the video page has to notice that the other
    // window was open and then closed.
    const auto both = [&](Ui& root) {
        video_window_step(w.door, w.state, root);
        helpers_windows_step(w.door, w.state, root);
    };
    w.state.waiting.push_back(app::named_window("helpers"));  // what "Helpers..." asks for
    h.run(both, 2);
    const ViewportId helpers = dialog_window_id(kVideoHelpersId);
    ASSERT_TRUE(std::ranges::count(h.open_windows(), helpers));
    h.run(both, 2);
    EXPECT_TRUE(shows(h, "button \"Install yt-dlp\"")) << "nothing looked for while it is open";
    // The program appears while the helpers window is still open. It has to be in place before the
    // closing, because the closing is what makes the page look again.
    w.door.video_helpers.ytdlp = "/tools/yt-dlp";
    h.close_window(helpers);
    // The closing, the new search and its answer need not fall into one frame, so a few are run,
    // and then as many as it takes for both windows to come to rest.
    h.run(both, 3);
    h.run_until_idle(both);
    EXPECT_FALSE(std::ranges::count(h.open_windows(), helpers));
    EXPECT_FALSE(shows(h, "button \"Install yt-dlp\"")) << h.access_dump(Window::vp());
    ASSERT_EQ(w.door.video_lookups.size(), 1u) << "the page opened with is looked up";
    EXPECT_EQ(w.door.video_lookups[0].ytdlp, "/tools/yt-dlp");
}

TEST(VideoWindow, AFailedInstallSaysSo) {
    Harness h({.gpu = false});
    Window w;
    w.door.video_helpers.ffmpeg.reset();
    // Opened without a page: the ffmpeg offer needs no looked-up video.
    w.open(h);
    EXPECT_TRUE(shows(h, "The best qualities, MP3, Opus and FLAC need ffmpeg (about 80 MB)."));
    h.click_node("button:Install ffmpeg");
    w.settle(h);
    ASSERT_EQ(w.door.video_install_slots.size(), 1u);
    // The failure comes through the same slot as a success would, as the unexpected value. Its
    // reason is shown word for word after the window's own "could not be installed".
    w.door.video_install_slots[0].second->put(std::unexpected(
        app::InstallFailure{tools::InstallError::http("the signature does not match"), "ffmpeg", {}}));
    h.run(w.frame(), 2);
    w.settle(h);
    EXPECT_TRUE(shows(h, "ffmpeg could not be installed: the signature does not match"));
}

// A site that needs a JavaScript runtime: the notice is wrapped beside its link, whole, not cut.
TEST(VideoWindow, TheRuntimeNoticeWrapsBesideItsLink) {
    Harness h({.gpu = false});
    Window w;
    w.open(h, std::string(kPage));
    tools::VideoInfo info = talk();
    // This flag alone brings the notice up. The page here is on video.example.org, so the address
    // plays no part, though the text speaks of YouTube.
    info.needs_js_runtime = true;
    w.answer(h, info);
    const std::string shapes = h.shape_dump(Window::vp());
    EXPECT_TRUE(draws(h, "How to install one")) << shapes;
    EXPECT_TRUE(draws(h, "YouTube needs a JavaScript runtime")) << shapes;
    // The first and the last words are looked for separately, because a wrapped text may be drawn
    // as several lines.
    EXPECT_TRUE(draws(h, "then look it up again")) << "the end of the notice is drawn: " << shapes;
    // A shortened text would be drawn in the notice's red and end in "...", so that combination
    // must not appear in the shapes.
    EXPECT_FALSE(draws(h, "...\" #c42b1cff")) << "no red text is cut: " << shapes;
    // The access tree holds the notice as one label with its whole text, which gives the bounds of
    // all its lines together.
    const AccessNode* notice = h.ctx().access().query(Window::vp(),
                                                      "label:YouTube needs a JavaScript runtime to list its "
                                                      "video qualities: install Node.js or Deno, then look "
                                                      "it up again");
    ASSERT_NE(notice, nullptr) << h.access_dump(Window::vp());
    EXPECT_LE(notice->bounds.max.y, kVideoListTop) << "the notice ends above the quality list";
}

TEST(VideoWindow, ALookUpFailureIsShown) {
    Harness h({.gpu = false});
    Window w;
    w.open(h, std::string(kPage));
    w.answer(h, unsupported());
    EXPECT_TRUE(shows(h, "No video found on this page."));
    // A failed look-up leaves nothing to choose, so the download stays blocked.
    EXPECT_TRUE(shows(h, "button \"Download Now\" disabled"));
}

// The error row keeps what failed, not a text: a failure taken while the interface spoke English reads
// German once it speaks German, and English again after.
TEST(VideoWindow, TheErrorRowIsSaidInTheLanguageTheWindowSpeaksNow) {
    // One way to fail and what the error row then says. The German text may be just the beginning
    // of the row, as in the first case, while words that came from yt-dlp stay as they are in both
    // languages.
    struct Case {
        std::string name;
        std::function<void(Harness&, Window&)> fail;
        std::string english, german;
    } cases[] = {
        {"a look-up yt-dlp refused",
         [](Harness& h, Window& w) {
             w.open(h, std::string(kPage));
             w.answer(h, unsupported());
         },
         "No video found on this page. Play the video, then use the Download video button over it.",
         "Auf dieser Seite wurde kein Video gefunden."},
        {"a look-up no hint explains",
         [](Harness& h, Window& w) {
             w.open(h, std::string(kPage));
             w.answer(h, tools::ProcError{tools::ProcErrorKind::Failed, "yt-dlp", "[site] gone"});
         },
         "yt-dlp failed: [site] gone", "yt-dlp ist fehlgeschlagen: [site] gone"},
        {"a video with nothing to download",
         [](Harness& h, Window& w) {
             w.open(h, std::string(kPage));
             // The look-up itself succeeds here; with no formats there is nothing to offer, and
             // the window states that as an error of its own.
             tools::VideoInfo info = talk();
             info.formats.clear();
             w.answer(h, std::move(info));
         },
         "No video this can download on that page",
         "Auf dieser Seite ist kein Video, das sich so herunterladen lässt"},
        {"an install",
         [](Harness& h, Window& w) { failed_ffmpeg_install(h, w, "the signature does not match"); },
         "ffmpeg could not be installed: the signature does not match",
         "ffmpeg konnte nicht installiert werden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        // The failure happens once, before the language changes. follows_language then works on
        // the same window, so a text stored at the time of the failure would stay English and be
        // caught.
        c.fail(h, w);
        follows_language(h, w, c.english, c.german, shows);
    }
}

// The playlist's note keeps how the listing ended, not a text, and says it in the language of each draw.
TEST(VideoWindow, ThePlaylistNoteIsSaidInTheLanguageTheWindowSpeaksNow) {
    kzo::testing::TempDir data_dir{"video-data"};
    kzo::testing::ScopedVariable data{"KZO_DATA_DIR", data_dir.path().string()};
    // The first script lists two entries, then complains on its error output and exits with 1,
    // hence "after 2 videos". The second succeeds without listing anything, so the note says there
    // are no videos although the look-up promised 3.
    const struct {
        std::string name;
        std::string listing;  // what the listing's yt-dlp does
        std::string english, german;
    } cases[] = {
        {"stopped after two",
         "echo '{\"url\":\"https://video.example.org/1\",\"title\":\"First talk\"}'\n"
         "echo '{\"url\":\"https://video.example.org/2\",\"title\":\"Second talk\"}'\n"
         "echo 'ERROR: [site] gone' >&2\nexit 1\n",
         "Listing stopped after 2 videos: yt-dlp failed: [site] gone",
         "Auflisten nach 2 Videos beendet: yt-dlp ist fehlgeschlagen: [site] gone"},
        {"no videos", "exit 0\n", "This list has no videos", "Diese Liste hat keine Videos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        // The program is put in place before the window opens, since the playlist answer below
        // starts it.
        fake_ytdlp(w, c.listing);
        w.open(h, std::string(kPage));
        w.answer(h, tools::PagePlaylist{3, "Talks"});
        // The listing is a real process with no fixed time to finish, so the window is redrawn
        // until the note appears among the drawn shapes.
        ASSERT_TRUE(kzo::testing::eventually([&] {
            w.redraw(h);
            return draws(h, c.english);
        })) << h.shape_dump(Window::vp());
        follows_language(h, w, c.english, c.german, draws);
    }
}

TEST(VideoWindow, OptionRowsEnableByTheChosenQuality) {
    Harness h({.gpu = false});
    Window w;
    w.open(h, std::string(kPage));
    w.answer(h, talk());
    app::VideoPage* page = open_video_page(h.ctx());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(shows(h, "check-box \"Only a part\" unchecked"));
    // The line above would match a disabled box too, since its text begins the same way; this one
    // rules that out.
    EXPECT_FALSE(shows(h, "check-box \"Only a part\" unchecked disabled"));
    EXPECT_TRUE(shows(
        h, "check-box \"Put the video's thumbnail in the audio file as its cover\" unchecked disabled"));
    // An audio row that holds a cover turns the cover on and the subtitles off.
    const auto m4a =
        std::ranges::find_if(page->choices, [](const tools::Choice& c) { return c.ext == "m4a"; });
    // Without such a row the iterator would be the end, and the index computed from it would lie
    // outside the choices.
    ASSERT_NE(m4a, page->choices.end());
    // Setting the index by hand skips what a click on the row does besides, so the file name is
    // refreshed explicitly and the window redrawn before anything is checked.
    page->chosen = static_cast<std::size_t>(m4a - page->choices.begin());
    app::refresh_video_file_name(*page);
    w.redraw(h);
    EXPECT_FALSE(shows(
        h, "check-box \"Put the video's thumbnail in the audio file as its cover\" unchecked disabled"));
    EXPECT_EQ(page->folder, w.door.main_window().category_folder({model::Category::Music, 0}).string())
        << "the folder follows to Music";
    // Without ffmpeg every option that needs it says so.
    w.door.video_helpers.ffmpeg.reset();
    page->helpers->ffmpeg.reset();
    w.redraw(h);
    EXPECT_TRUE(shows(h, "check-box \"Only a part\" unchecked disabled"));
}

// A video with sound in two languages names them in its Sound row, the original one marked, in the
// interface language.
TEST(VideoWindow, TheSoundRowNamesItsLanguages) {
    Harness h({.gpu = false});
    Window w;
    w.open(h, std::string(kPage));
    tools::VideoInfo info = talk();
    tools::Format german = format("140-de", std::nullopt, "m4a", false, true);
    german.language = "de";
    // The higher preference is what marks German as the original sound; the English track keeps
    // the default.
    german.language_preference = 10;
    tools::Format english = format("140-en", std::nullopt, "m4a", false, true);
    english.language = "en";
    info.formats.push_back(german);
    info.formats.push_back(english);
    w.answer(h, info);
    // The name comes in its own language first and then in the interface's, "Deutsch · German". In
    // a German interface the two are the same word, so it stands there once.
    follows_language(h, w, "Deutsch \u00B7 German, original", "Deutsch, Original", shows);
    // The bare language code must not be shown in place of a name.
    EXPECT_FALSE(shows(h, "\"de\""));
}

// The Sound combo is as wide as its longest language name needs (its margin and chevron included), and
// never wider than 200 points.
TEST(VideoWindow, TheSoundComboIsAsWideAsItsLongestName) {
    struct Case {
        const char* name;
        std::vector<std::string> languages;
    };
    const std::vector<Case> cases{
        {"two short names", {"de", "en"}},
        {"a name past the room", {"en", "x-a-made-up-sound-track-name-that-runs-on-for-far-too-long"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.open(h, std::string(kPage));
        tools::VideoInfo info = talk();
        for (const std::string& language : c.languages) {
            tools::Format sound = format("140-" + language, std::nullopt, "m4a", false, true);
            sound.language = language;
            info.formats.push_back(sound);
        }
        w.answer(h, info);
        app::VideoPage* page = open_video_page(h.ctx());
        ASSERT_NE(page, nullptr);
        // The entries match the tracks added here one to one, so the video's other formats, which
        // name no language, add none.
        ASSERT_EQ(page->sound_languages.size(), c.languages.size());
        float widest = 0;
        std::string current;
        for (std::size_t i = 0; i < page->sound_languages.size(); ++i) {
            const auto& language = page->sound_languages[i];
            // Labels are built with the function the window's texts come from and measured in the
            // interface font, so the expected width follows the language and the faces in use.
            const std::string label =
                app::sound_language_label(language.language, language.original, i18n::active_language_code());
            // The widest of all the names counts, not the chosen one, so choosing another language
            // does not change the combo's width.
            widest = std::max(widest, text_width(h.ctx(), ui_font(), label));
            if (i == page->sound_index) current = label;
        }
        const AccessNode* combo = h.ctx().access().query(Window::vp(), "combo-box:" + current);
        ASSERT_NE(combo, nullptr) << h.access_dump(Window::vp());
        // The 24 points are the margin and the chevron. A widest name of 83.4 points gives 107.4,
        // rounded up to 108; one of 300 points would give 324 and is held at 200.
        EXPECT_FLOAT_EQ(combo->bounds.width(), std::min(200.0f, std::ceil(widest + 24)));
    }
}

TEST(VideoWindow, APartBeforeItsStartBlocksTheDownload) {
    Harness h({.gpu = false});
    Window w;
    app::VideoPage* page = talk_with_part_backwards(h, w);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(shows(h, "button \"Download Now\" disabled"));
    // A blocked download also says why in its hover text.
    EXPECT_EQ(app::download_hover(*page), "To must come after From");
    // Only the end is changed; the start stays at 2:00, so the part becomes valid and runs for one
    // minute.
    page->to_text = "3:00";
    w.redraw(h);
    // The redraw works the new end into the file name, so parts of the same video get names of
    // their own.
    EXPECT_NE(page->file_name.find("(2m00s-3m00s)"), std::string::npos) << page->file_name;
    h.click_node("button:Later");
    w.settle(h);
    EXPECT_FALSE(Window::is_open(h));
    ASSERT_EQ(w.door.video_goes.size(), 1u);
    // A single video is handed over in `video`, where a playlist's downloads go in `entries`.
    ASSERT_TRUE(w.door.video_goes[0].video);
    EXPECT_FALSE(w.door.video_goes[0].video->start_now);
    // The texts arrive as seconds: 2:00 is 120 and 3:00 is 180.
    EXPECT_EQ(w.door.video_goes[0].video->part, (model::VideoCut{120, 180, false}));
}

TEST(VideoWindow, ButtonsKeysAndTheCloseBoxAnswer) {
    // Each row is one way to answer the window. `started` is empty when that answer hands nothing
    // over; otherwise it tells whether the download starts now or later.
    for (const testing::StartAnswer& c : testing::download_now_or_later_answers<Window>()) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.open(h, std::string(kPage));
        w.answer(h, talk());
        c.act(h);
        w.settle(h);
        EXPECT_FALSE(Window::is_open(h));
        ASSERT_EQ(w.door.video_goes.size(), c.started ? 1u : 0u);
        // Without a go there is nothing to look at, and the index below would be out of range.
        if (!c.started) continue;
        const auto& go = w.door.video_goes[0];
        ASSERT_TRUE(go.video);
        EXPECT_EQ(go.video->start_now, *c.started);
        EXPECT_EQ(go.video->address.serialize(), kPage);
        // The folder and the path are handed over separately and have to agree, as the file goes
        // straight into that folder.
        EXPECT_EQ(go.video->path.parent_path(), go.folder);
        EXPECT_TRUE(go.video->path.filename().string().starts_with("A talk on")) << go.video->path;
    }
}

// With "change the folder on the last download" on, the folder of the go becomes the Video category's, or
// Music's for a sound-only choice; off, the settings keep theirs.
TEST(VideoWindow, TheFolderBecomesTheCategorysWhenTheSettingSaysSo) {
    struct Case {
        std::string name;
        bool remember, sound;
        model::Category category;
    } cases[] = {{"a video", true, false, model::Category::Video},
                 {"sound only", true, true, model::Category::Music},
                 {"the setting off", false, false, model::Category::Video}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        // The setting is changed before the window opens, so the whole round runs under it.
        w.door.change_settings([&](model::Settings& s) { s.change_folder_on_last = c.remember; });
        w.open(h, std::string(kPage));
        w.answer(h, talk());
        app::VideoPage* page = open_video_page(h.ctx());
        ASSERT_NE(page, nullptr);
        if (c.sound) {
            const auto m4a =
                std::ranges::find_if(page->choices, [](const tools::Choice& x) { return x.ext == "m4a"; });
            ASSERT_NE(m4a, page->choices.end());
            // Choosing the sound also moves the page's folder to Music's, so this has to come
            // before the folder is set below, or it would be overwritten.
            page->chosen = static_cast<std::size_t>(m4a - page->choices.begin());
            app::refresh_video_file_name(*page);
            w.redraw(h);
        }
        const std::filesystem::path other = w.downloads.path() / "elsewhere";
        // A folder that belongs to no category, so finding it in the settings shows that it came
        // from this download.
        page->folder = other.string();
        w.redraw(h);
        h.click_node("button:Later");
        w.settle(h);
        ASSERT_EQ(w.door.video_goes.size(), 1u);
        const model::Settings& s = *w.door.settings();
        // Settings keep folders under a key and not under the category itself, so the expected key
        // is computed the same way.
        const std::string key = model::category_key({c.category}, s);
        const bool stored = std::ranges::any_of(s.category_dirs, [&](const auto& entry) {
            return entry.first == key && entry.second == other.string();
        });
        EXPECT_EQ(stored, c.remember);
        // One entry with the setting on and none with it off, so a folder stored under a second
        // category would fail here even if the right one was stored too.
        EXPECT_EQ(s.category_dirs.size(), c.remember ? 1u : 0u) << "no other category changed";
    }
}

}  // namespace
}  // namespace kzo::window

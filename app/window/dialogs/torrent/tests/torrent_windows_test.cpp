// The torrent windows over the fake door, pass by pass: how the Torrent settings, Add trackers, torrent
// files and consent windows look (access tree, shapes and pictures at two scales, Arabic mirrored), what
// their buttons, keys and close boxes answer, typed numbers as they are stored, tracker refusals shown until
// the text changes, ticks handed to the door at once with one file always kept, "Open" only for the one file
// of a finished torrent, the finished files of a torrent no session holds shown done, and the consent
// questions answered one at a time in the order asked.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tests/catalogue_watch.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/dialogs/tests/text_fit.hpp"
#include "app/window/dialogs/torrent/add_trackers_window.hpp"
#include "app/window/dialogs/torrent/consent_window.hpp"
#include "app/window/dialogs/torrent/torrent_files_window.hpp"
#include "app/window/dialogs/torrent/torrent_settings_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/active_language.hpp"
#include "testing/environment.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::window {
namespace {

using testing::Harness;

// The one item id shared by the requests, the fake item, its file list and the expected answers.
// Files::vp spells the number out in "torrent-files-7", so the two change together.
constexpr std::uint64_t kId = 7;

// Like the other fixtures here, it gives DoorWindow three things: the step to run, the request
// that asks for the window, and the viewport id under which the tests find it.
struct Settings : testing::DoorWindow<Settings> {
    static constexpr auto step = &torrent_settings_step;
    static app::WindowRequest request() { return {app::WindowKind::TorrentSettings}; }
    static ViewportId vp() { return dialog_window_id(kTorrentSettingsId); }
};

struct Trackers : testing::DoorWindow<Trackers> {
    static constexpr auto step = &add_trackers_step;
    static app::WindowRequest request() { return {app::WindowKind::AddTrackers, kId}; }
    static ViewportId vp() { return dialog_window_id(kAddTrackersId); }
    // The item has to be in the door before the window is asked for, since the request carries
    // only its id.
    Trackers() { torrent_item(door, model::DownloadStatus::Downloading); }
    // Static, so that the Files and FilesOf fixtures put the same item in their own doors. The
    // name ends in a Hebrew letter, which makes the tests cover a name of mixed direction inside
    // an English sentence.
    static void torrent_item(testing::FakeWindowModel& door, model::DownloadStatus status) {
        door.add(kId, status, "Album \u05d0", [](model::Item& item) {
            model::TorrentSpec spec;
            spec.hash = "0123456789abcdef0123456789abcdef01234567";
            spec.folder = "/home/user/Downloads/Album";
            item.torrent = spec;
        });
    }
};

// The indices skip 1, so a row's position and its index in the torrent differ from the second row
// on, and code that confuses them fails. One file is empty and one is unwanted though all its
// bytes are there.
app::TorrentTabData three_files() {
    app::TorrentTabData d;
    d.files = std::make_shared<const std::vector<app::TorrentFileRow>>(
        std::vector<app::TorrentFileRow>{{0, "Album/01 Opening.flac", 20971520, true},
                                         {2, "Album/cover.jpg", 0, true},
                                         {3, "Album/notes.txt", 4096, false}});
    // Read by torrent index, not by row: entry 0 gives the first row 5242880 of 20971520 bytes, a
    // quarter, and entry 3 belongs to the third row. Entry 1 has no row.
    d.file_done = {5242880, 0, 0, 4096};
    return d;
}

struct Files : testing::DoorWindow<Files> {
    static constexpr auto step = &torrent_files_step;
    static app::WindowRequest request() { return {app::WindowKind::TorrentFiles, kId}; }
    static ViewportId vp() { return dialog_window_id("torrent-files-7"); }
    Files() {
        Trackers::torrent_item(door, model::DownloadStatus::Downloading);
        door.torrent_file_lists[kId] = three_files();
    }
};

// A torrent download in the given state with the given file list, as the Files window asks for it.
struct FilesOf : testing::DoorWindow<FilesOf> {
    static constexpr auto step = &torrent_files_step;
    static app::WindowRequest request() { return Files::request(); }
    static ViewportId vp() { return Files::vp(); }
    FilesOf(model::DownloadStatus status, app::TorrentTabData list) {
        Trackers::torrent_item(door, status);
        door.torrent_file_lists[kId] = std::move(list);
    }
};

struct Consent : testing::DoorWindow<Consent> {
    // Wraps the consent step, which takes the torrents part of the door where the other steps take
    // the whole door.
    static void step(WindowModel& door, WindowsState& windows, Ui& root) {
        torrent_consent_step(door.torrents(), windows, root);
    }
    // No window request stands for a consent question. The window comes up because a question
    // waits in the door, so the tests call ask before open.
    static app::WindowRequest request() { return {app::WindowKind::Main}; }
    static ViewportId vp() { return dialog_window_id(kConsentWindowId); }
    // Queues a question and returns its slot, through which the test sees the answer. The question
    // is copied into the queue, not moved, because its slot is still read on the next line.
    std::shared_ptr<app::ConsentSlot> ask(std::string text) {
        app::ConsentQuestion q;
        q.text = std::move(text);
        door.consent_waiting.push_back(q);
        return q.slot;
    }
};

// Opens the fixture's window at one scale and in one language direction and compares it with the
// stored look of that name. Whatever the fixture must show, such as a waiting question, is set up
// by the caller beforehand.
template <class W>
void check_look(W& w, std::string_view name, float ppp, bool arabic) {
    // Comes before the harness and the opening, because the texts are translated while the window
    // draws. It lasts until the comparison is over.
    const testing::ArabicScope language(arabic);
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    Harness h({.native_ppp = ppp});
    w.open(h);
    const std::string file = testing::look_name(std::string("dialogs/") + std::string(name), ppp, arabic);
    testing::expect_look(h, W::vp(), file);
}

TEST(TorrentWindowsLook, TorrentSettings) {
    for (const testing::Look& l : testing::kLooks) {
        Settings w;
        check_look(w, "torrent_settings", l.ppp, l.arabic);
    }
}
TEST(TorrentWindowsLook, AddTrackers) {
    for (const testing::Look& l : testing::kLooks) {
        Trackers w;
        check_look(w, "add_trackers", l.ppp, l.arabic);
    }
}
TEST(TorrentWindowsLook, TorrentFiles) {
    for (const testing::Look& l : testing::kLooks) {
        Files w;
        check_look(w, "torrent_files", l.ppp, l.arabic);
    }
}
TEST(TorrentWindowsLook, ConsentQuestion) {
    for (const testing::Look& l : testing::kLooks) {
        Consent w;
        // The blank line and the long path make the picture cover a question of several lines.
        w.ask("KZO didn't create these files. Use them for this torrent?\n\n/home/user/Downloads/a.bin");
        check_look(w, "torrent_consent", l.ppp, l.arabic);
    }
}

// Into the box, its text selected and typed over.
void type_into(Harness& h, std::string_view node, std::string_view text) {
    // The click gives the box the focus; Ctrl+A and Backspace then empty it, so that the new text
    // replaces the stored value instead of being added to it.
    h.click_node(node);
    h.key(Key::A, {.ctrl = true}).key(Key::Backspace);
    // An empty text leaves the box cleared, which is how the empty port below is entered.
    if (!text.empty()) h.type(text);
}

TEST(TorrentSettingsWindow, OkEnterCancelEscapeAndTheCloseBox) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
        bool stored;
    } cases[] = {
        {"OK", [](Harness& h) { h.click_node("button:OK"); }, true},
        {"Enter in a field",
         [](Harness& h) { h.click_node("text-input:Stop sharing at a share ratio of").key(Key::Enter); },
         true},
        {"Cancel", [](Harness& h) { h.click_node("button:Cancel"); }, false},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }, false},
        {"the close box", [](Harness& h) { h.close_window(Settings::vp()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Settings w;
        w.open(h);
        // Changes one choice before each way out, so the stored value tells the ways apart: it
        // starts off, ends on after OK or Enter, and is still off after Cancel, Escape or the
        // close box.
        h.click_node("check-box:Keep sharing torrents after they finish");
        w.settle(h);
        c.act(h);
        w.settle(h);
        EXPECT_FALSE(Settings::is_open(h));
        EXPECT_EQ(w.door.link_handlers_settled, 1) << "once per run, however many frames";
        EXPECT_EQ(w.door.torrent_settings_applied.size(), c.stored ? 1u : 0u);
        EXPECT_EQ(w.door.settings()->torrent_keep_sharing, c.stored);
    }
}

// No label, caption or hint of Torrent settings is shortened, cut, painted over another or covered by its
// box, in English and German, at two sizes, in the stand-in face and the system's faces; a text box's value
// scrolls in its box.
TEST(TorrentSettingsWindow, NoTextIsCutInEnglishOrGerman) {
    for (const auto& [language, ppp, system_faces] : testing::kFitCases) {
        SCOPED_TRACE(std::string(language) + " " + std::to_string(ppp) + (system_faces ? " system" : ""));
        const kit_testing::LanguageScope in(language);
        // Fonts are reset before the harness is made, so that a case doesn't go on with the faces
        // loaded for the case before it. The reset after the loop does the same for the tests that
        // follow.
        fonts::reset_fonts_for_tests();
        Harness h({.native_ppp = ppp, .gpu = false});
        testing::use_faces(h, system_faces);
        Settings w;
        w.open(h);
        w.settle(h);
        // The access tree lists the values of the text boxes, which is how a cut value, allowed
        // because it scrolls, is told from a cut label.
        const std::string access = h.access_dump(Settings::vp());
        for (const std::string& cut : testing::every_cut(h, Settings::vp())) {
            // The text in question lies between the "cut: " prefix and the last ": ", searched
            // from the end because a label may hold a colon itself. The prefix's own ": " is at 3,
            // so a position above 5 means a second one was found with some text before it.
            const std::size_t end = cut.rfind(": ");
            const bool value = cut.starts_with("cut: ") && end > 5 &&
                               access.find("value=\"" + cut.substr(5, end - 5) + "\"") != std::string::npos;
            if (!value) ADD_FAILURE() << cut;
        }
    }
    fonts::reset_fonts_for_tests();
}

// The settle runs beside the window: each frame asks for its answer until it comes, then never again.
TEST(TorrentSettingsWindow, TheHandlerSettleIsAskedForEachFrameUntilItAnswers) {
    Harness h({.gpu = false});
    Settings w;
    // Frames are counted here, so they are run by number instead of through open and settle. Three
    // frames without an answer make three requests; the fourth gets its answer, and frames five
    // and six ask no more, which leaves the count at 4.
    w.door.settle_answered = false;
    h.run(w.frame(), 3);
    EXPECT_EQ(w.door.link_handlers_settled, 3);
    w.door.settle_answered = true;
    h.run(w.frame(), 3);
    EXPECT_EQ(w.door.link_handlers_settled, 4);
}

TEST(TorrentSettingsWindow, TypedNumbersAreFilteredAndStoredAsRead) {
    struct Case {
        std::string ratio, port, upload;
        std::uint32_t stop_ratio;
        std::uint16_t stored_port;
        std::uint64_t upload_kb;
    } cases[] = {{"1,5", "6881", "250", 150, 6881, 250},
                 {"0", "", "0", 200, 0, 1},
                 {"x2y", "70000", "12345678", 200, 0, 1234567}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        Harness h({.gpu = false});
        Settings w;
        // The choices that own the ratio and upload boxes are stored as on before the window
        // opens, so the test can go straight to typing.
        w.door.change_settings([](model::Settings& s) {
            s.torrent_keep_sharing = true;
            s.torrent_stop_ratio_on = true;
            s.torrent_upload_on = true;
        });
        w.open(h);
        type_into(h, "text-input:Stop sharing at a share ratio of", c.ratio);
        w.settle(h);
        // Settling after each box lets the typed text reach the window's state before the focus
        // moves on.
        type_into(h, "text-input:Port", c.port);
        w.settle(h);
        type_into(h, "text-input:Limit uploading for all torrents to", c.upload);
        w.settle(h);
        h.click_node("button:OK");
        w.settle(h);
        ASSERT_EQ(w.door.torrent_settings_applied.size(), 1u);
        EXPECT_EQ(w.door.settings()->torrent_stop_ratio, c.stop_ratio);
        EXPECT_EQ(w.door.settings()->torrent_port, c.stored_port);
        EXPECT_EQ(w.door.settings()->torrent_upload_kb, c.upload_kb);
        EXPECT_EQ(w.door.settings()->torrent_public_trackers_url, "")
            << "the built-in address is stored empty";
    }
}

TEST(TorrentSettingsWindow, TheProxyShowsUtpOffAndWithoutSocks5ItCanOnlyBeUnticked) {
    Harness h({.gpu = false});
    Settings w;
    // Only the torrent's proxy choice is turned on; no SOCKS5 proxy is set up in the door. That is
    // the state in which the box may still be unticked but not ticked again.
    w.door.change_settings([](model::Settings& s) { s.torrent_proxy = true; });
    w.open(h);
    std::string dump = w.dump(h);
    // What the row shows and what is stored are two things: under the proxy uTP is drawn unticked
    // and disabled, while the last check finds the stored choice still on.
    const std::string utp = testing::line_with(dump, "\"Connect over uTP too (UDP)\"");
    EXPECT_NE(utp.find("disabled"), std::string::npos) << dump;
    EXPECT_NE(utp.find("unchecked"), std::string::npos) << utp;
    h.click_node("check-box:Use the proxy (Options → Proxy / Socks, SOCKS5)");
    w.settle(h);
    // The dump is a copy of the text, so it has to be taken again after the click to show the box
    // in its new state.
    dump = w.dump(h);
    EXPECT_NE(
        testing::line_with(dump, "\"Use the proxy (Options → Proxy / Socks, SOCKS5)\"").find("disabled"),
        std::string::npos)
        << "without a SOCKS5 proxy it cannot be ticked again: " << dump;
    h.click_node("button:OK");
    w.settle(h);
    EXPECT_FALSE(w.door.settings()->torrent_proxy);
    EXPECT_TRUE(w.door.settings()->torrent_utp) << "the stored uTP choice stays";
}

TEST(AddTrackersWindow, ARefusalNamesTheFirstBadLineAndStaysUntilTheTextChanges) {
    Harness h({.gpu = false});
    Trackers w;
    w.open(h);
    // The first line is accepted, the second is a local address and the third has a scheme that
    // isn't taken. With two bad lines, the refusal must name the second line, the earlier of them.
    h.paste("udp://tracker.example.org:1337/announce\nhttp://192.168.1.10/announce\nftp://x.example/");
    w.settle(h);
    h.key(Key::Enter);  // a new line, never OK
    w.settle(h);
    ASSERT_TRUE(Trackers::is_open(h));
    h.click_node("button:OK");
    w.settle(h);
    EXPECT_TRUE(Trackers::is_open(h));
    EXPECT_TRUE(w.door.trackers_added.empty());
    // The address stands between a left-to-right isolate and its end mark, so that it reads in its
    // own order inside a right-to-left sentence too. The marks are part of the expected text.
    const std::string refused =
        "A tracker on this computer or the local network is never contacted: "
        "\u2066http://192.168.1.10/announce\u2069";
    EXPECT_NE(w.dump(h).find(refused), std::string::npos) << w.dump(h);
    // The box is found by its label, where the item's name sits between first-strong isolate
    // marks. Leaving them out of the node name would find no box.
    h.click_node("multiline-text-input:Trackers to add to \u2068Album \u05d0\u2069, one address a line:");
    w.settle(h);
    EXPECT_NE(w.dump(h).find(refused), std::string::npos) << "clicking into the box changes nothing";
    // One typed letter is enough to drop the refusal, even though the bad lines are still there;
    // the usual hint then takes its place.
    h.type("x");
    w.settle(h);
    EXPECT_EQ(w.dump(h).find(refused), std::string::npos);
    EXPECT_NE(w.dump(h).find("Kept with the torrent, after the trackers it has."), std::string::npos);
}

// The refusal is kept as why, not as words: after a change of language it reads in the new one.
TEST(AddTrackersWindow, ARefusalFollowsAChangeOfLanguage) {
    Harness h({.gpu = false});
    Trackers w;
    w.open(h);
    h.paste("not a tracker");
    w.settle(h);
    h.click_node("button:OK");
    w.settle(h);
    const std::string line = "\u2066not a tracker\u2069";
    EXPECT_NE(w.dump(h).find("Not a tracker address: " + line), std::string::npos) << w.dump(h);
    // Nothing is typed or pressed after the switch, so only drawing the refusal again can bring
    // out the German words.
    i18n::apply_language_choice("de");
    w.settle(h);
    const std::string dump = w.dump(h);
    // The German dump is already taken, so English can be put back before the check, and later
    // tests start in it whether or not the check holds.
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_NE(dump.find("Keine Tracker-Adresse: " + line), std::string::npos) << dump;
}

TEST(AddTrackersWindow, OkHandsTheCheckedListToTheTorrentAndCancelNothing) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
        bool added;
    } cases[] = {
        {"OK", [](Harness& h) { h.click_node("button:OK"); }, true},
        {"Cancel", [](Harness& h) { h.click_node("button:Cancel"); }, false},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }, false},
        {"the close box", [](Harness& h) { h.close_window(Trackers::vp()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Trackers w;
        w.open(h);
        // The list has spaces around an address, Windows line ends and the same address twice.
        // Three pasted lines must reach the door as two trimmed addresses in the order they were
        // typed.
        h.paste(
            " udp://tracker.example.org:1337/announce \r\nudp://tracker.example.org:1337/announce\r\n"
            "https://t.example.net/announce");
        w.settle(h);
        c.act(h);
        w.settle(h);
        EXPECT_FALSE(Trackers::is_open(h));
        if (!c.added) {
            EXPECT_TRUE(w.door.trackers_added.empty());
            continue;
        }
        // An assertion and not an expectation, because the lines after it read the first entry.
        ASSERT_EQ(w.door.trackers_added.size(), 1u);
        EXPECT_EQ(w.door.trackers_added[0].first, kId);
        EXPECT_EQ(w.door.trackers_added[0].second,
                  (std::vector<std::string>{"udp://tracker.example.org:1337/announce",
                                            "https://t.example.net/announce"}));
    }
}

TEST(TorrentFilesWindow, EachTickGoesToTheTorrentAtOnceAndOneFileStaysWanted) {
    Harness h({.gpu = false});
    Files w;
    w.open(h);
    EXPECT_NE(w.dump(h).find("Skipped"), std::string::npos) << "the unwanted file shows Skipped";
    // One file is unwanted, so the box starts unticked and this click ticks all. The choice then
    // holds the torrent indices 0, 2 and 3 and 20971520 + 0 + 4096 = 20975616 bytes.
    h.click_node("check-box:Select all");
    w.settle(h);
    ASSERT_EQ(w.door.file_choices.size(), 1u);
    EXPECT_EQ(w.door.file_choices[0].second, (app::TorrentFileChoice{{0, 2, 3}, 20975616, true}));
    h.click_node("check-box:Select all");
    w.settle(h);
    ASSERT_EQ(w.door.file_choices.size(), 2u);
    EXPECT_EQ(w.door.file_choices[1].second, (app::TorrentFileChoice{{3}, 4096, false}))
        << "unticking all leaves the last file";
    EXPECT_TRUE(Files::is_open(h));
    // Escape closes without sending a third choice, since both changes went out when they were
    // made.
    h.key(Key::Escape);
    w.settle(h);
    EXPECT_FALSE(Files::is_open(h));
    EXPECT_EQ(w.door.file_choices.size(), 2u);
}

TEST(TorrentFilesWindow, OpenIsOfferedOnlyForTheOneFileOfAFinishedTorrent) {
    app::TorrentTabData one = three_files();
    // A list with only the first row. Its index is 0, so it still finds its bytes in the unchanged
    // file_done.
    one.files = std::make_shared<const std::vector<app::TorrentFileRow>>(
        std::vector<app::TorrentFileRow>{(*one.files)[0]});
    const struct Case {
        model::DownloadStatus status;
        bool single;
        bool offered;
    } cases[] = {{model::DownloadStatus::Complete, true, true},
                 {model::DownloadStatus::Complete, false, false},
                 {model::DownloadStatus::Downloading, true, false},
                 {model::DownloadStatus::Stopped, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.status)) + (c.single ? " one file" : " three files"));
        Harness h({.gpu = false});
        FilesOf w(c.status, c.single ? one : three_files());
        w.open(h);
        // The dump marks a button that can't be used, so not finding that mark means that Open is
        // offered.
        EXPECT_EQ(w.dump(h).find("button \"Open\" disabled") == std::string::npos, c.offered);
        // The click is made in the cases without an offer as well, to show that a disabled button
        // asks the door for nothing.
        h.click_node("button:Open");
        w.settle(h);
        ASSERT_EQ(w.door.open_asks.size(), c.offered ? 1u : 0u) << "a click opens nothing unless offered";
        if (c.offered) {
            // "Album" comes twice: once as the end of the item's folder and once as the start of
            // the file's path within the torrent.
            EXPECT_EQ(w.door.open_asks[0].file,
                      std::filesystem::path("/home/user/Downloads/Album/Album/01 Opening.flac"));
        }
    }
}

TEST(TorrentFilesWindow, AFinishedTorrentOutsideTheSessionShowsItsWantedFilesDone) {
    // Counts how often a part occurs. The parts looked for include the opening quote, so "0.0%"
    // isn't also counted inside "100.0%".
    const auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    // The kept .torrent's list: no figures from a session.
    app::TorrentTabData kept = three_files();
    // With no figures at all, the window must judge by the item's status which files are whole.
    kept.file_done.clear();
    for (const auto status : {model::DownloadStatus::Complete, model::DownloadStatus::Stopped}) {
        Harness h({.gpu = false});
        FilesOf w(status, kept);
        w.open(h);
        const std::string dump = w.dump(h);
        const bool finished = status == model::DownloadStatus::Complete;
        // A finished torrent shows both wanted files at 100.0%. A stopped one shows the
        // 20971520-byte file at 0.0%, but the empty cover.jpg still at 100.0%, as nothing of it
        // can be lacking. The unwanted file reads Skipped in both.
        EXPECT_EQ(count(dump, "label \"100.0%\""), finished ? 2u : 1u) << dump;
        EXPECT_EQ(count(dump, "label \"0.0%\""), finished ? 0u : 1u) << dump;
        EXPECT_EQ(count(dump, "label \"Skipped\""), 1u) << dump;
    }
}

TEST(TorrentFilesRules, TicksAndPathsTable) {
    // Builds rows of 10 bytes whose torrent index is twice their position, so the choice made
    // below from rows 0 and 2 must come out as indices 0 and 4 with 20 bytes.
    const auto rows = [](std::vector<bool> wanted) {
        std::vector<TorrentFilesRow> r;
        for (std::size_t i = 0; i < wanted.size(); ++i)
            r.push_back({"f" + std::to_string(i), 10, i * 2, wanted[i]});
        return r;
    };
    const auto flags = [](const std::vector<TorrentFilesRow>& r) {
        std::vector<bool> out;
        for (const auto& f : r) out.push_back(f.wanted);
        return out;
    };
    struct Toggle {
        std::vector<bool> before;
        std::size_t row;
        std::vector<bool> after;
    } toggles[] = {{{true, false}, 0, {true, false}},  // the only wanted file stays
                   {{true, true}, 0, {false, true}},
                   {{false, false, true}, 1, {false, true, true}},
                   {{true}, 5, {true}}};
    for (const Toggle& t : toggles) {
        auto r = rows(t.before);
        toggle_file(r, t.row);
        EXPECT_EQ(flags(r), t.after);
    }
    // An empty list has no last row to keep, so clearing it must leave it alone.
    auto none = rows({});
    select_all_files(none, false);
    EXPECT_TRUE(none.empty());
    auto three = rows({true, true, true});
    select_all_files(three, false);
    EXPECT_EQ(flags(three), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(file_choice_of(rows({true, false, true})), (app::TorrentFileChoice{{0, 4}, 20, false}));
    // A path may go up and down as long as it ends below the folder: "a/../b" gives "/d/b", while
    // "a/../../x" ends beside the folder. An empty path and "." mean the folder itself, which
    // isn't a file to open.
    struct Path {
        std::string path;
        std::optional<std::string> opened;
    } paths[] = {{"Album/a.flac", "/d/Album/a.flac"},
                 {"../x", std::nullopt},
                 {"/etc/passwd", std::nullopt},
                 {"a/../../x", std::nullopt},
                 {"a/../b", "/d/b"},
                 {"", std::nullopt},
                 {".", std::nullopt}};
    for (const Path& p : paths) {
        const auto got = path_inside("/d", p.path);
        EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, p.opened) << p.path;
    }
}

TEST(ConsentWindow, EachAnswerIsGivenOnceAndTheNextQuestionFollows) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
        bool allowed;
    } cases[] = {
        {"Yes", [](Harness& h) { h.click_node("button:Yes"); }, true},
        {"No", [](Harness& h) { h.click_node("button:No"); }, false},
        {"Enter picks No", [](Harness& h) { h.key(Key::Enter); }, false},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }, false},
        {"the close box", [](Harness& h) { h.close_window(Consent::vp()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Consent w;
        // Both questions wait before the window opens, so the test also shows that one answer
        // doesn't reach the question behind it.
        const auto first = w.ask("first question");
        const auto second = w.ask("second question");
        w.open(h);
        EXPECT_NE(w.dump(h).find("first question"), std::string::npos) << w.dump(h);
        c.act(h);
        w.settle(h);
        // Checked with an assertion first, so that wait is called only when the answer is there.
        ASSERT_TRUE(first->answered());
        EXPECT_EQ(first->wait(), c.allowed);
        EXPECT_FALSE(second->answered());
        EXPECT_NE(w.dump(h).find("second question"), std::string::npos) << "the next one shows";
        // The second question is refused in each case, so the recorded answers are the case's own
        // followed by false. That fixes their order as well as their number.
        h.click_node("button:No");
        w.settle(h);
        EXPECT_TRUE(second->answered());
        EXPECT_EQ(w.door.consent_answers, (std::vector<bool>{c.allowed, false}));
        EXPECT_FALSE(Consent::is_open(h));
    }
}

// A pass that draws only another window (its own animation) answers nothing: the question stays open.
TEST(ConsentWindow, AnotherWindowsPassAnswersNothing) {
    Harness h({.gpu = false});
    Consent w;
    const auto first = w.ask("first question");
    w.open(h);
    // Asks for a repaint of the root viewport alone and moves the clock to that moment, which
    // gives a pass without the consent window. An undrawn window must not be taken for a closed
    // one, as that would refuse the question.
    h.ctx().request_repaint_of(Context::root(), std::chrono::milliseconds(20));
    h.advance(std::chrono::milliseconds(20));
    EXPECT_FALSE(first->answered());
    EXPECT_TRUE(Consent::is_open(h));
    // The window must still take an answer after such a pass.
    h.click_node("button:Yes");
    w.settle(h);
    ASSERT_TRUE(first->answered());
    EXPECT_TRUE(first->wait());
}

// In every shipped language each caption, hint and refusal of the four windows has its row: drawn with
// their choices off and on (the proxy's hints among them), a refused tracker line, and a question shown.
TEST(TorrentWindowsCatalogue, EveryTextTheFourWindowsAskForHasARowInEachLanguage) {
    // Made before any window, so that it sees the texts asked for from the first frame on.
    testing::CatalogueWatch watch;
    for (const bool on : {false, true}) {
        Harness h({.gpu = false});
        Settings w;
        w.door.change_settings([on](model::Settings& s) {
            s.torrent_keep_sharing = on;
            s.torrent_stop_ratio_on = on;
            s.torrent_stop_minutes_on = on;
            s.torrent_upload_on = on;
            s.torrent_proxy = on;
            // Set against the others, so that each of these choices is drawn both on and off over
            // the two rounds.
            s.torrent_incoming = !on;
        });
        w.open(h);
    }
    {
        Harness h({.gpu = false});
        Trackers w;
        w.open(h);
        h.paste("http://192.168.1.10/announce\nnot a tracker");
        w.settle(h);
        // OK on a list with a bad line brings up a refusal, a text that opening the window alone
        // doesn't ask for.
        h.click_node("button:OK");
        w.settle(h);
    }
    {
        Harness h({.gpu = false});
        Files w;
        w.open(h);
    }
    {
        Harness h({.gpu = false});
        Consent w;
        w.ask("the question");
        w.open(h);
    }
    // Guards the next check: a watch that saw nothing would report nothing missing and pass.
    ASSERT_GT(watch.asked(), 20u);
    // The names passed in are the fixtures' own question, item and file names. They are data and
    // have no row in a catalogue, so they are left out of the result.
    EXPECT_EQ(watch.missing({"the question", "Album \u05d0", "Album/01 Opening.flac", "Album/cover.jpg",
                             "Album/notes.txt", "01 Opening.flac", "cover.jpg", "notes.txt"}),
              "");
}

}  // namespace
}  // namespace kzo::window

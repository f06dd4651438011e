// The Add torrent window over the fake door, pass by pass: how it looks (access tree, shapes and pictures,
// left to right and in Arabic), its look-up (the seconds and the peer search on the harness's clock, Stop,
// the answer), the tree's keys and ticks, the rename row, its queue of sources, and what Download Now,
// Later, Enter, Escape and Cancel hand to the door.

#include "app/window/dialogs/torrent/add_torrent_window.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/core/torrents/torrent_services.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/confirm/files_exist_window.hpp"
#include "app/window/dialogs/tests/catalogue_watch.hpp"
#include "app/window/dialogs/tests/text_fit.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/message_format.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/environment.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using testing::FakeWindowModel;
using testing::Harness;

const std::string kMagnet = "magnet:?xt=urn:btih:" + std::string(40, 'f') + "&dn=Show";

torrent::ListedTorrent show_torrent() {
    torrent::ListedTorrent t;
    t.name = "Show";
    t.info_hash = std::string(40, 'f');
    t.files = {{"Season 1\\e01.mkv", 734003200, false},
               {"Season 1\\e02.mkv", 734003200, false},
               {".pad\\0", 1000, true},
               {"Extras\\notes.txt", 2048, false},
               {"cover.jpg", 90000, false}};
    return t;
}

torrent::ListedTorrent single_torrent() {
    torrent::ListedTorrent t;
    t.name = "movie.part1.mkv";
    t.info_hash = std::string(40, '1');
    t.files = {{"movie.part1.mkv", 1048576, false}, {".pad\\0", 10, true}};
    return t;
}

struct Window {
    kzo::testing::TempDir downloads{"add-torrent-window"};
    FakeWindowModel door;
    WindowsState state;
    std::vector<std::shared_ptr<app::ListingSlot>> slots;
    std::vector<std::shared_ptr<app::PeerProgress>> progress;
    std::vector<app::AddTorrentResult> added;
    std::optional<app::AddRefusal> refusal;
    explicit Window(Harness& h) {
        state.clock = &h.clock();
        door.download_folder = downloads.path();
        door.category_folders = {{model::CategoryKind{model::Category::Torrents}, downloads.path()}};
        door.on_torrent_lookup = [this](const std::string&, std::shared_ptr<app::PeerProgress> p) {
            slots.push_back(std::make_shared<app::ListingSlot>());
            progress.push_back(std::move(p));
            return slots.back();
        };
        door.on_add_torrent =
            [this](app::AddTorrentResult& r) -> std::expected<std::uint64_t, app::AddRefusal> {
            if (refusal) return std::unexpected(*refusal);
            added.push_back(std::move(r));
            return 7;
        };
    }
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { add_torrent_step(door, state, root); };
    }
    void open(Harness& h, std::string source) {
        state.waiting.push_back({app::WindowKind::AddTorrent, std::nullopt, std::move(source)});
        h.run(frame(), 2);
        h.focus_window(vp(), true);
        h.run(frame(), 2);
    }
    void answer(Harness& h, app::TorrentListingOutcome outcome) {
        ASSERT_FALSE(slots.empty());
        {
            std::lock_guard hold(slots.back()->mutex);
            slots.back()->outcome = std::move(outcome);
        }
        h.run(frame(), 2);
        h.run_until_idle(frame());
    }
    // Passes until the add reached the door (the folder's check runs on a thread) or the window closed.
    void until_added(Harness& h) {
        for (int i = 0; i < 400 && added.empty() && is_open(h); ++i) {
            h.run(frame());
            std::this_thread::sleep_for(5ms);
        }
    }
    static ViewportId vp() { return dialog_window_id(kAddTorrentId); }
    static bool is_open(const Harness& h) {
        const std::vector<ViewportId> open = h.open_windows();
        return std::ranges::find(open, vp()) != open.end();
    }
};

// The access tree without its bidirectional isolates.
std::string dump(Harness& h) {
    return i18n::strip_isolates(h.access_dump(Window::vp()));
}

bool shows(Harness& h, std::string_view text) {
    return dump(h).find(text) != std::string::npos;
}

// The query of the first node of `role` whose label starts with `start`.
std::string node_starting(Harness& h, std::string_view role, std::string_view start) {
    const std::string all = h.access_dump(Window::vp());
    const std::string head = std::string(role) + " \"" + std::string(start);
    const std::size_t at = all.find(head);
    if (at == std::string::npos) return std::string(role) + ":" + std::string(start);
    const std::size_t from = at + role.size() + 2;
    return std::string(role) + ":" + all.substr(from, all.find('"', from) - from);
}

void check_look(float ppp, bool arabic) {
    // Only the built-in file icons: the desktop's come in their own time.
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w(h);
    w.door.category_folders = {{model::CategoryKind{model::Category::Torrents}, "/downloads/Torrents"}};
    w.open(h, kMagnet);
    w.answer(h, show_torrent());
    // The file icons' pictures are made on a thread; the picture waits for them.
    for (int i = 0; i < 4; ++i) {
        h.run_until_idle(w.frame());
        if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
    }
    h.run_until_idle(w.frame());
    const std::string name = testing::look_name("dialogs/add_torrent", ppp, arabic);
    testing::expect_look(h, Window::vp(), name);
}

TEST(AddTorrentWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(AddTorrentWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(AddTorrentWindow, LooksRightToLeft) {
    check_look(1, true);
}

// With a torrent's files listed, no label, button caption or cell is shortened, cut, painted over another
// or covered by its box, in English and German, at two sizes, in the stand-in face and the system's faces.
TEST(AddTorrentWindow, NoTextIsCutInEnglishOrGerman) {
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    for (const auto& [language, ppp, system_faces] : testing::kFitCases) {
        SCOPED_TRACE(std::string(language) + " " + std::to_string(ppp) + (system_faces ? " system" : ""));
        const kit_testing::LanguageScope in(language);
        fonts::reset_fonts_for_tests();
        Harness h({.native_ppp = ppp, .gpu = false});
        testing::use_faces(h, system_faces);
        Window w(h);
        w.door.category_folders = {{model::CategoryKind{model::Category::Torrents}, "/downloads/Torrents"}};
        w.open(h, kMagnet);
        w.answer(h, show_torrent());
        h.run_until_idle(w.frame());
        for (const std::string& cut : testing::every_cut(h, Window::vp())) ADD_FAILURE() << cut;
    }
    fonts::reset_fonts_for_tests();
}

TEST(AddTorrentWindow, TheLookUpCountsItsSecondsShowsThePeerSearchAndStops) {
    Harness h;
    Window w(h);
    w.open(h, kMagnet);
    ASSERT_EQ(w.door.torrent_lookups, std::vector<std::string>{kMagnet});
    EXPECT_TRUE(shows(h, "Getting the file list from peers...  0 s"));
    EXPECT_TRUE(shows(h, "Looking for peers..."));
    EXPECT_TRUE(shows(h, "No trackers   \u00b7   DHT off"));
    EXPECT_TRUE(shows(h, "button \"Stop\""));
    h.clock().advance(31s);
    h.run(w.frame(), 2);
    EXPECT_TRUE(shows(h, "Getting the file list from peers...  31 s"));
    EXPECT_TRUE(shows(h, "This magnet link names no trackers and the DHT is off, so no peer can be found."));
    w.progress.back()->counters->connected = 2;
    h.run(w.frame(), 2);
    EXPECT_TRUE(shows(h, "Connected to 2 peers, getting the file list..."));
    EXPECT_FALSE(shows(h, "so no peer can be found"));
    // The engine's own counts as the look-up keeps them: its trackers, DHT nodes and where peers came from.
    w.progress.back()->trackers = 1;
    w.progress.back()->dht_on = true;
    w.progress.back()->dht_nodes = 37;
    w.progress.back()->counters->from_dht = 3;
    w.progress.back()->counters->from_trackers = 1;
    h.run(w.frame(), 2);
    EXPECT_TRUE(shows(h, "1 tracker: 1 peer   \u00b7   DHT, 37 nodes: 3 peers")) << dump(h);
    h.click_node("button:Stop");
    h.run(w.frame(), 2);
    EXPECT_FALSE(shows(h, "Getting the file list"));
    EXPECT_FALSE(shows(h, "Connected to"));
    h.click_node("button:Look up");
    h.run(w.frame(), 2);
    EXPECT_EQ(w.door.torrent_lookups.size(), 2u);
    EXPECT_TRUE(shows(h, "Getting the file list from peers...  0 s")) << "a new counter";
}

// A look-up left by Stop, Cancel, Escape or the window's close is told to end: one nobody waits for would
// hold the torrent session for minutes.
TEST(AddTorrentWindow, StopCancelAndClosingTellTheLookUpToEnd) {
    const struct {
        const char* what;
        std::function<void(Harness&)> act;
    } cases[] = {
        {"Stop", [](Harness& h) { h.click_node("button:Stop"); }},
        {"Cancel", [](Harness& h) { h.click_node("button:Cancel"); }},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }},
    };
    for (const auto& c : cases) {
        Harness h;
        Window w(h);
        w.open(h, kMagnet);
        ASSERT_EQ(w.progress.size(), 1u) << c.what;
        EXPECT_FALSE(w.progress.back()->stop.load()) << c.what;
        c.act(h);
        h.run(w.frame(), 2);
        EXPECT_TRUE(w.progress.back()->stop.load()) << c.what;
    }
}

// The door hears once that the window opened and once that it closed, however it closes, also with its
// look-up long answered: the torrent session stays for an idle open window.
TEST(AddTorrentWindow, TheDoorHearsOnceThatTheWindowOpenedAndThatItClosed) {
    const struct {
        const char* what;
        std::function<void(Harness&)> close;
    } cases[] = {
        {"Cancel", [](Harness& h) { h.click_node("button:Cancel"); }},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }},
    };
    for (const auto& c : cases) {
        Harness h;
        Window w(h);
        EXPECT_TRUE(w.door.add_window_told.empty()) << c.what;
        w.open(h, kMagnet);
        w.answer(h, show_torrent());
        h.clock().advance(10min);
        h.run(w.frame(), 3);
        EXPECT_EQ(w.door.add_window_told, std::vector<bool>{true}) << c.what;
        c.close(h);
        h.run(w.frame(), 3);
        ASSERT_FALSE(Window::is_open(h)) << c.what;
        EXPECT_EQ(w.door.add_window_told, (std::vector<bool>{true, false})) << c.what;
    }
}

TEST(AddTorrentWindow, FailuresAndADuplicateShowOnTheStatusLine) {
    Harness h;
    Window w(h);
    w.door.add(3, model::DownloadStatus::Complete, "Show", [](model::Item& known) {
        known.torrent = model::TorrentSpec{};
        known.torrent->hash = std::string(40, 'f');
    });
    w.open(h, kMagnet);
    w.answer(h, show_torrent());
    EXPECT_TRUE(shows(h, "This torrent is already in the download list"));
    EXPECT_FALSE(shows(h, "e01.mkv"));
    h.click_node("button:Look up");
    h.run(w.frame(), 2);
    w.answer(h, app::CatalogueText{"Enter a magnet link or choose a .torrent file"});
    EXPECT_TRUE(shows(h, "Enter a magnet link or choose a .torrent file"));
    EXPECT_TRUE(shows(h, "button \"Download Now\" disabled"));
}

TEST(AddTorrentWindow, DownloadNowHandsTheChosenFilesFolderAndOrderToTheDoor) {
    Harness h;
    Window w(h);
    w.open(h, kMagnet);
    w.answer(h, show_torrent());
    EXPECT_TRUE(shows(h, "Selected: 4 files"));
    // The first episode's tick, by the tree's keys: Down to it, Space.
    h.click_node(node_starting(h, "list-item", "Season 1"));
    h.run(w.frame(), 2);
    h.key(Key::Down);
    h.key(Key::Space);
    h.run(w.frame(), 2);
    EXPECT_TRUE(shows(h, "Selected: 3 files"));
    h.click_node("check-box:Download in order");
    h.run(w.frame(), 2);
    h.click_node("button:Download Now");
    w.until_added(h);
    ASSERT_EQ(w.added.size(), 1u);
    const app::AddTorrentResult& r = w.added[0];
    EXPECT_EQ(r.only_files, (std::vector<std::uint64_t>{1, 3, 4}));
    EXPECT_EQ(r.folder, w.downloads.path());
    EXPECT_TRUE(r.start_now);
    EXPECT_TRUE(r.sequential);
    EXPECT_TRUE(r.magnet);
    EXPECT_TRUE(r.create_folder);
    EXPECT_EQ(r.listing.hash, std::string(40, 'f'));
    h.run(w.frame(), 2);
    EXPECT_FALSE(Window::is_open(h));
}

// The Torrents category's folder under the General one is made as the download's start makes a category's
// folder: without a question. A missing folder the user typed is still asked about.
TEST(AddTorrentWindow, TheCategorysMissingFolderIsMadeWithoutAskingATypedOneIsAsked) {
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "the category's");
        Harness h;
        Window w(h);
        const std::filesystem::path folder = w.downloads.path() / (typed ? "Elsewhere" : "Torrents");
        w.door.category_folders = {{model::CategoryKind{model::Category::Torrents}, folder}};
        w.door.change_settings([&](model::Settings& s) { s.change_folder_on_last = false; });
        w.open(h, kMagnet);
        w.answer(h, show_torrent());
        h.click_node("button:Download Now");
        w.until_added(h);
        const ViewportId asked = dialog_window_id("create-folder");
        EXPECT_EQ(std::ranges::count(h.open_windows(), asked) > 0, typed);
        EXPECT_EQ(std::filesystem::is_directory(folder), !typed);
        ASSERT_EQ(w.added.size(), typed ? 0u : 1u);
        if (!typed) {
            EXPECT_EQ(w.added[0].folder, folder);
        }
    }
}

// With "change the folder on the last download" on, the folder typed for the torrent becomes the Torrents
// category's folder in the settings; off, the settings keep theirs.
TEST(AddTorrentWindow, TheChosenFolderBecomesTheCategorysWhenTheSettingSaysSo) {
    for (const bool remember : {true, false}) {
        SCOPED_TRACE(remember);
        Harness h;
        Window w(h);
        w.door.change_settings([remember](model::Settings& s) { s.change_folder_on_last = remember; });
        const std::filesystem::path other = w.downloads.path() / "elsewhere";
        std::filesystem::create_directories(other);
        w.open(h, kMagnet);
        w.answer(h, show_torrent());
        h.click_node("text-input:Save to");
        h.key(Key::A, {.ctrl = true});
        h.type(other.string());
        h.run_until_idle(w.frame());
        h.click_node("button:Download Now");
        w.until_added(h);
        ASSERT_EQ(w.added.size(), 1u);
        EXPECT_EQ(w.added[0].folder, other);
        const auto& dirs = w.door.settings()->category_dirs;
        const std::string key = model::category_key({model::Category::Torrents}, *w.door.settings());
        const bool stored = std::ranges::any_of(
            dirs, [&](const auto& entry) { return entry.first == key && entry.second == other.string(); });
        EXPECT_EQ(stored, remember);
    }
}

TEST(AddTorrentWindow, TheKeysAndButtonsAnswer) {
    struct Case {
        const char* what;
        std::function<void(Harness&)> act;
        bool adds, start_now, open_after;
    };
    const std::vector<Case> cases = {
        {"Enter adds and starts", [](Harness& h) { h.key(Key::Enter); }, true, true, false},
        {"Later adds for later", [](Harness& h) { h.click_node("button:Later"); }, true, false, false},
        {"Escape closes", [](Harness& h) { h.key(Key::Escape); }, false, false, false},
        {"Cancel closes", [](Harness& h) { h.click_node("button:Cancel"); }, false, false, false},
        {"Select none disables adding",
         [](Harness& h) {
             h.click_node("button:Select none");
             h.key(Key::Enter);
         },
         false, false, true},
    };
    for (const Case& c : cases) {
        Harness h;
        Window w(h);
        w.open(h, kMagnet);
        w.answer(h, show_torrent());
        c.act(h);
        h.run(w.frame(), 2);
        w.until_added(h);
        h.run(w.frame(), 2);
        EXPECT_EQ(w.added.size(), c.adds ? 1u : 0u) << c.what;
        if (c.adds && !w.added.empty()) {
            EXPECT_EQ(w.added[0].start_now, c.start_now) << c.what;
        }
        EXPECT_EQ(Window::is_open(h), c.open_after) << c.what;
    }
}

TEST(AddTorrentWindow, AClaimedDestinationKeepsTheWindowOpenWithItsReason) {
    Harness h;
    Window w(h);
    w.refusal = app::AddRefusal{app::AddRefusalKind::Claimed, "/d/Show"};
    w.open(h, kMagnet);
    w.answer(h, show_torrent());
    h.click_node("button:Download Now");
    for (int i = 0; i < 400 && !shows(h, "already claims"); ++i) {
        h.run(w.frame());
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(shows(h, "Another download already claims /d/Show. Choose a different destination."));
    EXPECT_TRUE(Window::is_open(h));
    EXPECT_TRUE(shows(h, "e01.mkv")) << "every choice kept";
}

// A file of the torrent already in its folder is asked about: No goes back with every choice kept, Yes adds
// with the file's facts for the download's record.
TEST(AddTorrentWindow, FilesAlreadyThereAreAskedAboutBeforeTheAdd) {
    Harness h;
    Window w(h);
    std::filesystem::create_directories(w.downloads.path() / "Show");
    ASSERT_TRUE(platform::write_text_file(w.downloads.path() / "Show" / "cover.jpg", "theirs"));
    w.open(h, kMagnet);
    w.answer(h, show_torrent());
    const ViewportId question = dialog_window_id(kExistingFilesId);
    const auto until_asked = [&] {
        for (int i = 0; i < 400 && !std::ranges::count(h.open_windows(), question); ++i) {
            h.run(w.frame());
            std::this_thread::sleep_for(5ms);
        }
        return std::ranges::count(h.open_windows(), question) == 1;
    };
    h.click_node("button:Download Now");
    ASSERT_TRUE(until_asked());
    EXPECT_NE(h.access_dump(question).find("cover.jpg"), std::string::npos) << h.access_dump(question);
    h.click_node("button:No");
    h.run(w.frame(), 3);
    EXPECT_TRUE(w.added.empty());
    EXPECT_TRUE(Window::is_open(h));
    EXPECT_TRUE(shows(h, "e01.mkv")) << "back in the window, every choice kept";
    h.click_node("button:Later");
    ASSERT_TRUE(until_asked());
    h.click_node("button:Yes");
    w.until_added(h);
    ASSERT_EQ(w.added.size(), 1u);
    EXPECT_EQ(w.added[0].existing.size(), 1u);
    EXPECT_FALSE(w.added[0].start_now);
    EXPECT_EQ(platform::read_file(w.downloads.path() / "Show" / "cover.jpg").value_or(""), "theirs");
}

// While the question is open the user changes where the files go: it is withdrawn and the new places are
// looked at, so the add never carries the facts of a file it will not use.
TEST(AddTorrentWindow, FilesAlreadyThereAreLookedForAgainWhenTheFolderChoiceOrRenameChanges) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> change;
        bool create_folder;
    } cases[] = {
        {"the folder unticked",
         [](Harness& h) { h.click_node("check-box:Create a folder for this torrent"); }, false},
        {"the folder renamed",
         [](Harness& h) {
             h.click_node("text-input:Rename");
             h.key(Key::A, {.ctrl = true});
             h.type("Other");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        Window w(h);
        std::filesystem::create_directories(w.downloads.path() / "Show");
        ASSERT_TRUE(platform::write_text_file(w.downloads.path() / "Show" / "cover.jpg", "theirs"));
        w.open(h, kMagnet);
        w.answer(h, show_torrent());
        const ViewportId question = dialog_window_id(kExistingFilesId);
        h.click_node("button:Download Now");
        for (int i = 0; i < 400 && !std::ranges::count(h.open_windows(), question); ++i) {
            h.run(w.frame());
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(std::ranges::count(h.open_windows(), question), 1);
        h.focus_window(Window::vp(), true);
        c.change(h);
        w.until_added(h);
        ASSERT_EQ(w.added.size(), 1u) << "nothing at the new place to ask about";
        EXPECT_TRUE(w.added[0].existing.empty());
        EXPECT_EQ(w.added[0].create_folder, c.create_folder);
        EXPECT_EQ(std::ranges::count(h.open_windows(), question), 0);
        EXPECT_EQ(platform::read_file(w.downloads.path() / "Show" / "cover.jpg").value_or(""), "theirs");
    }
}

TEST(AddTorrentWindow, ASingleFileIsRenamedInItsTwoBoxes) {
    Harness h;
    Window w(h);
    w.open(h, "/tmp/movie.torrent");
    EXPECT_TRUE(shows(h, "Reading the file list..."));
    w.answer(h, single_torrent());
    EXPECT_TRUE(shows(h, "check-box \"Create a folder for this torrent\" unchecked disabled"));
    h.click_node("text-input:Rename");
    h.key(Key::A, {.ctrl = true});
    h.type("film");
    h.run_until_idle(w.frame());
    EXPECT_TRUE(shows(h, "film.mkv  (1 file"));
    h.key(Key::A, {.ctrl = true});
    h.type("a:b");
    h.run_until_idle(w.frame());
    EXPECT_TRUE(shows(h, "This name can't be used"));
    EXPECT_TRUE(shows(h, "button \"Download Now\" disabled"));
    EXPECT_TRUE(shows(h, "list-item \"movie.part1.mkv, ")) << "a refused name never reaches the listing";
}

// A torrent a debrid account takes is no direct BitTorrent download: it keeps its own folder, and the
// choice cannot be unticked.
TEST(AddTorrentWindow, WithDebridTorrentsTheFolderChoiceIsKeptOn) {
    for (const bool debrid : {false, true}) {
        SCOPED_TRACE(debrid);
        Harness h;
        Window w(h);
        w.door.debrid_torrents = debrid;
        w.open(h, kMagnet);
        w.answer(h, show_torrent());
        const std::string box = "check-box \"Create a folder for this torrent\" checked";
        EXPECT_TRUE(shows(h, box + (debrid ? " disabled" : "\n"))) << dump(h);
        h.click_node("check-box:Create a folder for this torrent");
        h.run(w.frame(), 2);
        h.click_node("button:Download Now");
        w.until_added(h);
        ASSERT_EQ(w.added.size(), 1u);
        EXPECT_EQ(w.added[0].create_folder, debrid) << "unticked only for a direct download";
    }
}

TEST(AddTorrentWindow, ASecondSourceWaitsAndOpensOneFrameAfterTheWindowClosed) {
    Harness h;
    Window w(h);
    w.open(h, kMagnet);
    h.run([&](Ui& root) {
        open_add_torrent(w.door, root, std::string("/tmp/second.torrent"));
        w.frame()(root);
    });
    h.click_node("button:Cancel");
    h.run(w.frame(), 1);
    EXPECT_EQ(w.door.torrent_lookups.size(), 1u);
    h.run(w.frame(), 3);
    ASSERT_EQ(w.door.torrent_lookups.size(), 2u);
    EXPECT_EQ(w.door.torrent_lookups[1], "/tmp/second.torrent");
    EXPECT_TRUE(Window::is_open(h));
}

// A request from outside (a command line's add) brings its folder and its cookies: the folder is the
// window's, and the address's look-up goes with the request, also when it waited for the window.
TEST(AddTorrentWindow, ARequestsFolderIsShownAndItsAddressIsLookedUpWithIt) {
    Harness h;
    Window w(h);
    const std::string address = "https://files.example.test/show.torrent";
    const std::string folder = (w.downloads.path() / "from the command line").string();
    std::filesystem::create_directories(folder);
    app::WindowRequest asked{app::WindowKind::AddTorrent, std::nullopt, address};
    asked.request = ipc::IpcRequest{};
    asked.request->url = address;
    asked.request->dir = folder;
    asked.request->cookies = "session=7";
    w.open(h, kMagnet);
    w.state.waiting.push_back(asked);
    h.run(w.frame(), 2);
    ASSERT_EQ(w.door.torrent_lookups.size(), 1u) << "it waits for the open window";
    EXPECT_FALSE(w.door.torrent_lookup_details[0]) << "the typed magnet came with nothing";
    h.click_node("button:Cancel");
    h.run(w.frame(), 4);
    ASSERT_EQ(w.door.torrent_lookups, (std::vector<std::string>{kMagnet, address}));
    ASSERT_TRUE(w.door.torrent_lookup_details[1]);
    EXPECT_EQ(w.door.torrent_lookup_details[1]->cookies, "session=7");
    h.run_until_idle(w.frame());
    EXPECT_TRUE(shows(h, folder)) << dump(h);
    w.answer(h, show_torrent());
    EXPECT_TRUE(shows(h, folder)) << "the listing keeps the request's folder";
    h.click_node("button:Download Now");
    w.until_added(h);
    ASSERT_EQ(w.added.size(), 1u);
    EXPECT_EQ(w.added[0].folder, std::filesystem::path(folder));
}

// In every shipped language each caption, status line and hint of the window has its row: opened empty,
// looking up (the seconds, the 30 s hint, connected peers), listed, a single file with a refused name, a
// failed look-up and a torrent already in the list.
TEST(AddTorrentWindow, EveryTextItAsksForHasARowInEachLanguage) {
    testing::CatalogueWatch watch;
    const std::vector<std::pair<const char*, std::function<void(Harness&, Window&)>>> scenes = {
        {"empty", [](Harness& h, Window& w) { w.open(h, ""); }},
        {"looking up",
         [](Harness& h, Window& w) {
             w.open(h, kMagnet);
             h.clock().advance(31s);
             h.run(w.frame(), 2);
             w.progress.back()->counters->connected = 2;
             h.run(w.frame(), 2);
         }},
        {"listed",
         [](Harness& h, Window& w) {
             w.open(h, kMagnet);
             w.answer(h, show_torrent());
         }},
        {"a single file renamed badly",
         [](Harness& h, Window& w) {
             w.open(h, "/tmp/movie.torrent");
             w.answer(h, single_torrent());
             h.click_node("text-input:Rename");
             h.key(Key::A, {.ctrl = true});
             h.type("a:b");
             h.run_until_idle(w.frame());
         }},
        {"a failed look-up",
         [](Harness& h, Window& w) {
             w.open(h, kMagnet);
             w.answer(h, app::PlainText{"the engine's reason"});
         }},
        {"already in the list",
         [](Harness& h, Window& w) {
             w.door.add(3, model::DownloadStatus::Complete, "Show", [](model::Item& known) {
                 known.torrent = model::TorrentSpec{};
                 known.torrent->hash = std::string(40, 'f');
             });
             w.open(h, kMagnet);
             w.answer(h, show_torrent());
         }},
    };
    std::set<std::string> data = {"the engine's reason", "Show", "movie.part1.mkv",
                                  "movie.part1",         "a:b",  kMagnet,
                                  "/tmp/movie.torrent"};
    for (const auto& [label, scene] : scenes) {
        SCOPED_TRACE(label);
        Harness h({.gpu = false});
        Window w(h);
        scene(h, w);
        data.insert(w.downloads.path().string());
    }
    // The torrents' names, folders and files, each part of a path and the path itself.
    for (const torrent::ListedTorrent& t : {show_torrent(), single_torrent()})
        for (const torrent::TorrentFileEntry& f : t.files) {
            data.insert(f.path);
            std::size_t from = 0;
            for (std::size_t cut = f.path.find('\\'); cut != std::string::npos;
                 cut = f.path.find('\\', from)) {
                data.insert(f.path.substr(from, cut - from));
                from = cut + 1;
            }
            data.insert(f.path.substr(from));
        }
    ASSERT_GT(watch.asked(), 20u);
    EXPECT_EQ(watch.missing(data), "");
}

}  // namespace
}  // namespace kzo::window

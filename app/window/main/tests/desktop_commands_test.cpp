/*
 * Runs window commands and checks what reaches the desktop, the settings, the log and the
 * clipboard. The first tests go through a real core's door, with a shell script standing in for
 * the desktop's opener where something is to be opened; the later ones go through a fake door that
 * records what it is asked. The opener is another process, so its results are polled for, while
 * the fake door's records are read at once. The environment, the data folder and the interface
 * language belong to the whole process, so tests that switch the language put English back at
 * their end.
 */
#include "app/window/main/desktop_commands.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "app/core/intake/upkeep/worker_notices.hpp"
#include "app/core/setup/desktop_files.hpp"
#include "app/core/tests/fake_face.hpp"
#include "app/core/tests/fakes/fake_ports.hpp"
#include "app/core/view/desktop/renderer_failures.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/main_window_layout.hpp"
#include "app/window/main/renderer_choice.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/main/window_commands.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/active_language.hpp"
#include "ipc/data_folder.hpp"
#include "platform/desktop/desktop_open.hpp"
#include "platform/desktop/open_address.hpp"
#include "platform/runtime/log.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/theme_loader.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;
using K = app::CommandKind;
using main_testing::download;
using main_testing::MainHarness;

// A file that is not there yet reads as an empty text, so this can be polled before the opener has
// written anything.
std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A desktop whose opener writes down each argument it is given, one a line, and no session bus, so a
// folder is shown by the opener too. With a complaint, the opener says it and fails after writing.
struct FakeDesktop {
    kzo::testing::TempDir dir{"desktop"};
    fs::path got = dir.path() / "opened.txt";
    // Optional because their values are known only once the constructor has made the folder's
    // contents. Declared after `dir`, they are destroyed before the folder is.
    std::optional<kzo::testing::ScopedVariable> path, bus;
    explicit FakeDesktop(const std::string& complaint = {}) {
        const fs::path opener = dir.path() / "xdg-open";
        // The script appends its first argument as a line of its own; a complaint adds an echo to
        // standard error and exit status 3. The unnamed stream closes at the end of this
        // statement, which it must, since Linux refuses to run a file that is still open for
        // writing.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << got.string() << "'\n"
                              << (complaint.empty() ? "" : "echo '" + complaint + "' >&2\nexit 3\n");
        fs::permissions(opener, fs::perms::owner_all);
        // The script's folder comes first, so it is found before an installed xdg-open; the
        // system's folders stay for the other programs.
        path.emplace("PATH", dir.path().string() + ":/usr/bin:/bin");
        // Names a socket that does not exist, so no connection to a session bus can be made.
        bus.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.path() / "no-bus").string());
    }
    // Waits for the opener's lines to hold `line`.
    bool opened(const std::string& line) const {
        // The line break is part of the search, so a longer path does not count:
        // "/downloads/Video" is not found in "/downloads/Video2".
        return kzo::testing::eventually([&] { return read_text(got).find(line + "\n") != std::string::npos; },
                                        std::chrono::seconds(10));
    }
};

// The data folder of this test process: ours when none was set before.
fs::path data_folder_for_test() {
    // Static, so the folder lasts as long as the process: the override outlives each test, and
    // must not be left pointing at a folder already deleted.
    static kzo::testing::TempDir dir{"data"};
    ipc::set_data_folder_override(dir.path());
    // Asks for the folder in force instead of returning `dir`, because one set earlier may still
    // be the one used.
    return *ipc::data_folder();
}

TEST(DesktopCommands, FoldersAreMadeThenOpened) {
    FakeDesktop desktop;
    kzo::testing::TempDir downloads{"downloads"};
    MainHarness m;
    auto door = m.core.door();
    m.core.set_download_folder(downloads.path());
    m.core.change_settings([&](model::Settings& s) {
        // Two levels that do not exist yet, so opening the category has to make the parent folder
        // as well.
        s.category_dirs = {{"Music", (downloads.path() / "Music" / "New").string()}};
    });
    struct Case {
        app::Command command;
        fs::path folder;
    };
    const Case cases[] = {
        {app::Command::category(K::Browse, {model::Category::Music}), downloads.path() / "Music" / "New"},
        // A category without its own folder opens its folder under the default one.
        {app::Command::category(K::Browse, {model::Category::Video}), downloads.path() / "Video"},
        {app::Command::plain(K::OpenThemesFolder), data_folder_for_test() / "themes"},
    };
    for (const Case& c : cases) {
        run_window_command(door, m.window, c.command);
        // Waiting for the opener comes first; the folder must be there by the time the desktop has
        // been told of it.
        EXPECT_TRUE(desktop.opened(c.folder.string())) << app::describe(c.command) << read_text(desktop.got);
        EXPECT_TRUE(fs::is_directory(c.folder)) << c.folder;
    }
}

TEST(DesktopCommands, OpenFolderShowsTheSingleTargetsFolder) {
    FakeDesktop desktop;
    kzo::testing::TempDir files{"files"};
    MainHarness m;
    auto door = m.core.door();
    auto items = main_testing::every_state();
    // The item at index 3 is download 4, the one the second command names as its target. Its file
    // is really written, in a folder no other item uses.
    items[3].dest = files.path() / "song.mp3";
    std::ofstream(items[3].dest) << "x";
    m.with_items(std::move(items));
    // Two selected and no row asked about: no single target, nothing opens.
    m.select({1, 4});
    run_window_command(door, m.window, app::Command::plain(K::OpenFolder));
    // The row menu's target wins over the selection.
    run_window_command(door, m.window, app::Command::plain(K::OpenFolder), 4);
    ASSERT_TRUE(desktop.opened(files.path().string()));
    // Compares everything the opener wrote, not just one line of it: had the command without a
    // single target opened something, there would be a second line here.
    EXPECT_EQ(read_text(desktop.got), files.path().string() + "\n");
}

TEST(DesktopCommands, OpenRequestOpensOnlyAFinishedDownloadsFile) {
    // The services' file opening, as the window program's desktop services receive it.
    std::mutex mutex;
    std::vector<std::pair<fs::path, bool>> opened;
    MainHarness m;
    m.core.fake_desktop().on.open_file = [&](const fs::path& file, bool dragged_away) {
        std::lock_guard lock(mutex);
        opened.emplace_back(file, dragged_away);
    };
    auto items = main_testing::every_state();
    // The file of download 6 has been moved away by the user, which is expected back as `true` in
    // the second half of its pair.
    items[5].moved_away = true;
    m.with_items(std::move(items));
    auto door = m.core.door();
    // Asks for each download of the list in turn and for 99, which is not in it. Seven requests
    // give two openings, those of the finished downloads.
    for (std::uint64_t id : {1, 2, 3, 4, 5, 6, 99}) open_asked_download(door, m.h.ctx(), id);
    const std::vector<std::pair<fs::path, bool>> want{{"/tmp/kzo-downloads/song.mp3", false},
                                                      {"/tmp/kzo-downloads/archive.rar", true}};
    std::lock_guard lock(mutex);
    EXPECT_EQ(opened, want);
}

TEST(DesktopCommands, DrawWithClearsTheMarkersSoTheRendererIsTriedAgain) {
    const fs::path folder = data_folder_for_test();
    MainHarness m;
    auto door = m.core.door();
    // Each renderer has two marker files, one for starting and one for failed. All four are
    // written here, since choosing OpenGL must clear the Mesa driver's as well as its own.
    const auto [gl_starting, gl_failed] = app::renderer_marker_files_in(folder, app::RendererKind::OpenGl);
    const auto [mesa_starting, mesa_failed] =
        app::renderer_marker_files_in(folder, app::RendererKind::Llvmpipe);
    const std::vector<fs::path> markers{gl_starting, gl_failed, mesa_starting, mesa_failed};
    for (const fs::path& f : markers) std::ofstream(f) << "x";
    // The list's revision serves as the sign that a change was made to be saved: it has to grow
    // with a choice and stand still without one.
    const std::uint64_t before = m.core.list_revision();
    run_window_command(door, m.window, app::Command::draw_with(model::RendererKind::OpenGl));
    for (const fs::path& f : markers) EXPECT_FALSE(fs::exists(f));
    EXPECT_EQ(m.core.settings()->renderer, model::RendererKind::OpenGl);
    EXPECT_FALSE(m.core.settings()->software_renderer_asked);
    EXPECT_GT(m.core.list_revision(), before);

    // Software is chosen in its window, once the system's driver is found: the command alone changes
    // nothing.
    const std::uint64_t chosen = m.core.list_revision();
    run_window_command(door, m.window, app::Command::plain(K::SoftwareRenderer));
    EXPECT_FALSE(m.core.settings()->software_renderer_asked);
    EXPECT_EQ(m.core.list_revision(), chosen);
    // The window's choice, then OpenGL again.
    door.draw_next_start_with(model::RendererKind::OpenGl, true);
    // The renderer kind stays OpenGl in this call; it is the second argument that asks for
    // software, so the setting to look at is `software_renderer_asked`.
    EXPECT_TRUE(m.core.settings()->software_renderer_asked);
    EXPECT_GT(m.core.list_revision(), chosen);
    // A choice of OpenGL has to take back the earlier wish for software, not merely set the kind,
    // which was OpenGl all along.
    run_window_command(door, m.window, app::Command::draw_with(model::RendererKind::OpenGl));
    EXPECT_FALSE(m.core.settings()->software_renderer_asked);
}

TEST(DesktopCommands, LanguageSwitchesTheInterfaceAndIsKept) {
    MainHarness m;
    auto door = m.core.door();
    // Taken before the first switch, so that the comparison below shows the choice counted as a
    // change to the list.
    const std::uint64_t before = m.core.list_revision();
    run_window_command(door, m.window, app::Command::language("de"));
    EXPECT_EQ(i18n::active_language_code(), "de");
    EXPECT_EQ(m.core.settings()->language, std::optional<std::string>("de"));
    EXPECT_TRUE(m.core.settings()->language_asked);
    EXPECT_GT(m.core.list_revision(), before);
    // No language is a choice too: the stored code goes away, but `language_asked` stays true, so
    // it can be told apart from a user who was never asked.
    run_window_command(door, m.window, app::Command::language(std::nullopt));
    EXPECT_EQ(m.core.settings()->language, std::nullopt);
    EXPECT_TRUE(m.core.settings()->language_asked);
    // The active language belongs to the process and not to this core, so it is put back for the
    // tests that run after this one.
    i18n::apply_language_choice("en");
    EXPECT_EQ(i18n::active_language_code(), "en");
}

// The Help menu's pages are the help the program installs beside itself: a file that is there, handed to
// the desktop; the home page is the project's web address.
TEST(DesktopCommands, HelpPagesOpenTheInstalledCopy) {
    const std::string home = help_page_address("");
    EXPECT_TRUE(home.starts_with("https://")) << home;
    // Page addresses are made by adding "/blob/..." to this one, so a slash at its end would be
    // doubled.
    EXPECT_FALSE(home.ends_with("/"));
    EXPECT_EQ(help_page_address("README.md#tutorials"), home + "/blob/main/docs/README.md#tutorials");
    // The first half needs no desktop: the fake door only notes which files it is handed, so it is
    // checked in the off-screen mode too.
    testing::FakeWindowModel fake;
    for (const char* page : {"README.md#tutorials", "queues-and-scheduler.md", "video.md"})
        run_desktop_command(fake, app::Command::help_page(page), std::nullopt);
    EXPECT_TRUE(fake.web_addresses.empty());
    ASSERT_EQ(fake.help_files.size(), 3u);
    // The section has been split off: "README.md#tutorials" is handed over as the file README.md.
    EXPECT_EQ(fake.help_files[0].filename(), "README.md");
    for (const fs::path& file : fake.help_files) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(file.parent_path().filename(), "help") << file;
    }
    // Skipped only here, after the checks that need no opener, so those still count.
    if (platform::offscreen_test_mode()) GTEST_SKIP() << "the off-screen mode opens no address";
    FakeDesktop desktop;
    MainHarness m;
    auto door = m.core.door();
    run_window_command(door, m.window, app::Command::help_page("queues-and-scheduler.md"));
    // The opener may be given the bare path or its file address, so either form will do. Index 1
    // is the page asked for second above, the same one as here.
    EXPECT_TRUE(desktop.opened(fake.help_files[1].string()) ||
                desktop.opened("file://" + fake.help_files[1].string()));
    run_window_command(door, m.window, app::Command::plain(K::Support));
    EXPECT_TRUE(desktop.opened(home));
}

// A page's section reaches the desktop: the installed file's address with its "#" part whole.
TEST(DesktopCommands, AHelpPagesSectionReachesTheOpener) {
    testing::FakeWindowModel fake;
    run_desktop_command(fake, app::Command::help_page("README.md#tutorials"), std::nullopt);
    ASSERT_EQ(fake.help_files.size(), 1u);
    // The section travels beside the file and without its "#", which is put back when the address
    // is made.
    EXPECT_EQ(fake.help_fragments, std::vector<std::string>({"tutorials"}));
    if (platform::offscreen_test_mode()) GTEST_SKIP() << "the off-screen mode opens no address";
    FakeDesktop desktop;
    MainHarness m;
    auto door = m.core.door();
    run_window_command(door, m.window, app::Command::help_page("README.md#tutorials"));
    // A bare path has no room for a section, so here the argument must be the file's address: the
    // "#" has to arrive as it is and not escaped as part of the file's name.
    EXPECT_TRUE(desktop.opened(platform::file_uri(fake.help_files[0]) + "#tutorials"))
        << read_text(desktop.got);
}

// The desktop cannot open a help page: the user is told so, as a notice.
TEST(DesktopCommands, AHelpPageTheDesktopCannotOpenEndsInANotice) {
    if (platform::offscreen_test_mode()) GTEST_SKIP() << "the off-screen mode opens no address";
    // The script still writes down its argument, then complains and ends with status 3, which is
    // how the failure becomes known.
    FakeDesktop desktop("xdg-open: no method available for opening it");
    MainHarness m;
    auto door = m.core.door();
    (void)app::take_worker_notices();
    run_window_command(door, m.window, app::Command::help_page("video.md"));
    // Taking the notices empties their store, so each poll adds what it took to this list;
    // otherwise a notice seen by one poll would be lost to the checks below.
    std::vector<app::WorkerNotice> notices;
    EXPECT_TRUE(kzo::testing::eventually([&] {
        for (auto& n : app::take_worker_notices()) notices.push_back(std::move(n));
        return !notices.empty();
    }));
    // One failed opening must give exactly one notice; the assertion also guards the index that
    // follows.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "Open");
}

TEST(DesktopCommands, RefreshAddressWaitsForTheBrowserOpensThePageAndAsksForProperties) {
    // One desktop serves all the cases and its file keeps growing. Each case expects a different
    // address, so a line left by an earlier case cannot satisfy a later one.
    FakeDesktop desktop;
    using S = model::DownloadStatus;
    struct Case {
        const char* name;
        S status;
        std::optional<std::string> page, referer;
        std::string opened;  // the address the browser is given
        bool waits;
    };
    const Case cases[] = {
        {"stopped, from a page", S::Stopped, "https://example.test/files.html", "https://example.test/ref",
         "https://example.test/files.html", true},
        {"failed, a referer only", S::Error, std::nullopt, "https://example.test/ref",
         "https://example.test/ref", true},
        {"queued, nothing else", S::Queued, std::nullopt, std::nullopt, "https://example.test/a.bin", true},
        // A finished download needs no new address; its page still opens.
        {"finished", S::Complete, "https://example.test/done.html", std::nullopt,
         "https://example.test/done.html", false},
    };
    for (const Case& c : cases) {
        MainHarness m;
        auto door = m.core.door();
        auto face = std::make_shared<app::testing::RecordingFace>();
        // The face records the windows the core asks for; it has to be attached before the command
        // runs, or the request for Properties would not be in its list.
        m.core.attach_face(face);
        model::Item item = download(1, "a.bin", c.status);
        item.page = c.page;
        item.referer = c.referer;
        m.with_items({item});
        // Read after the items are put in, since filling the list may itself move the revision.
        const std::uint64_t revision = m.core.list_revision();
        run_window_command(door, m.window, app::Command::plain(K::RefreshAddress), 1);
        EXPECT_TRUE(desktop.opened(c.opened)) << c.name << ": " << read_text(desktop.got);
        const model::Item& after = *m.core.find(1);
        EXPECT_EQ(after.waits_for_address, c.waits) << c.name;
        // The revision must differ exactly when the download was set to wait: a finished one opens
        // its page and leaves the list as it was.
        EXPECT_EQ(m.core.list_revision() != revision, c.waits) << c.name << ": saved when it changed";
        const auto said = std::ranges::count_if(after.log, [](const model::LogEntry& line) {
            return line.second == "Waiting for a new address from the browser";
        });
        EXPECT_EQ(said, c.waits ? 1 : 0) << c.name;
        // Holds for the finished download as well: its Properties are asked for though it does not
        // wait.
        EXPECT_EQ(face->windows, (std::vector<app::WindowRequest>{{app::WindowKind::Properties, 1}}))
            << c.name;
        // Asked again while it waits: the log says it once.
        run_window_command(door, m.window, app::Command::plain(K::RefreshAddress), 1);
        // The count must not move on the second request: it stays 1 for a download that waits and
        // 0 for the finished one.
        EXPECT_EQ(std::ranges::count_if(m.core.find(1)->log,
                                        [](const model::LogEntry& line) {
                                            return line.second ==
                                                   "Waiting for a new address from the browser";
                                        }),
                  said)
            << c.name;
    }
}

// Every command writes one line "command <its textual form>" in the program's log, whether the window runs
// it itself (the list's view, Find, the tree) or hands it to the core.
TEST(WindowCommands, EachCommandIsLoggedOnceInItsTextualForm) {
    MainHarness m;
    auto door = m.core.door();
    m.with_items(main_testing::every_state());
    // A mixture on purpose: some of these change only the window's own view and others go on to
    // the core, and the line must be written once on either way.
    const app::Command commands[] = {
        app::Command::arrange(2),
        app::Command::arrange(std::nullopt),
        app::Command::toggle_column(4),
        app::Command::plain(K::ClearFilters),
        app::Command::plain(K::ResetColumns),
        app::Command::plain(K::Find),
        app::Command::plain(K::FindNext),
        app::Command::plain(K::ShowAll),
        app::Command::plain(K::SelectAll),
        app::Command::plain(K::Stop),
    };
    for (const app::Command& command : commands) {
        // The capture begins anew for each command, so a line from the command before cannot be
        // counted for this one.
        log::Capture log;
        run_window_command(door, m.window, command);
        const std::string line = "command " + app::describe(command);
        const auto records = log.records();
        // Text, target and level must all match in the same record, and the count is exact: a
        // command logged both by the window and by the core would give 2.
        EXPECT_EQ(std::ranges::count_if(records,
                                        [&](const log::Capture::Record& r) {
                                            return r.message == line && r.target == "kzo_app::app" &&
                                                   r.level == log::Level::Info;
                                        }),
                  1)
            << line << "\n"
            << log.text();
    }
}

// The same commands over the fake door: what the window asks of the core for each.
struct FakeDoorWindow {
    testing::FakeWindowModel door;
    MainWindow window;
    FakeDoorWindow() {
        // The address is put in through the state's edit, under the id that `add` returned, so
        // that download 1 has something to refresh.
        door.state.edit(door.add(1, model::DownloadStatus::Stopped, "a.bin").id,
                        [&](model::Item& held) { held.url = "https://example.test/a.bin"; });
        door.add(2, model::DownloadStatus::Complete, "b.bin");
    }
    void run(const app::Command& command, std::optional<std::uint64_t> target = std::nullopt) {
        run_window_command(door, window, command, target);
    }
};

TEST(DesktopCommandsOnTheDoor, AFileActionGoesToTheOneDownloadItIsAbout) {
    using A = MainDoor::FileAction;
    struct Case {
        const char* what;
        std::vector<std::uint64_t> selected;
        app::Command command;
        std::optional<std::uint64_t> target;
        std::vector<std::pair<std::uint64_t, A>> handed;
    };
    // The target decides before the selection does: with 1 and 2 selected, a row menu on 1 gives
    // download 1 alone, while no target gives nothing. A target of 9, which is not in the list,
    // also gives nothing.
    const Case cases[] = {
        {"the only selected", {2}, app::Command::plain(K::OpenWith), std::nullopt, {{2, A::OpenWith}}},
        {"the row menu's over the selection",
         {1, 2},
         app::Command::plain(K::OpenFolder),
         1,
         {{1, A::ShowInFolder}}},
        {"two selected, no row", {1, 2}, app::Command::plain(K::OpenFolder), std::nullopt, {}},
        {"gone from the list", {}, app::Command::plain(K::OpenWith), 9, {}},
    };
    for (const Case& c : cases) {
        FakeDoorWindow f;
        // The selection is written straight into the fake's state, and each case has its own door,
        // so nothing handed over earlier is compared.
        f.door.state.selection.selected = c.selected;
        f.run(c.command, c.target);
        EXPECT_EQ(f.door.files_handed, c.handed) << c.what;
        // A file action goes through its own call on the door, so it must not also turn up among
        // the commands passed on to the core.
        EXPECT_TRUE(f.door.ran.empty()) << c.what;
    }
    // The open request: the file of the download asked about, whatever is selected, opened with its window
    // followed to the front; one not finished shows its progress window instead.
    FakeDoorWindow f;
    ui::testing::Harness h({.gpu = false});
    open_asked_download(f.door, h.ctx(), 2);
    EXPECT_EQ(f.door.files_handed, (std::vector<std::pair<std::uint64_t, A>>{{2, A::FollowedOpen}}));
    // Download 1 is stopped, so the count of files handed over stays at the one from the line
    // before and its progress window is shown instead.
    open_asked_download(f.door, h.ctx(), 1);
    EXPECT_EQ(f.door.files_handed.size(), 1u);
    EXPECT_EQ(f.door.progress_shown, std::vector<std::uint64_t>{1});
}

// "Copy magnet link" puts the torrent's link on the desktop's clipboard: the row's download, else the only
// selected one; a download without a magnet link leaves the clipboard as it was.
TEST(DesktopCommandsOnTheDoor, CopyMagnetLinkPutsTheTorrentsLinkOnTheClipboard) {
    testing::FakeWindowModel door;
    door.add(1, model::DownloadStatus::Stopped, "set");
    door.add(2, model::DownloadStatus::Complete, "plain.bin");
    // Only download 1 is given a link; 2 has no entry, which makes it the download without a
    // magnet link.
    door.magnets[1] = "magnet:?xt=urn:btih:" + std::string(40, 'a') + "&dn=set";
    ui::testing::Harness h({.gpu = false});
    // The command needs a Ui to reach the clipboard, so it is run inside a frame, and the
    // clipboard is read once that frame is over.
    const auto copy = [&](std::optional<std::uint64_t> target) {
        h.run([&](Ui& ui) {
            run_clipboard_command(door, ui, app::Command::plain(K::TorrentCopyMagnet), target);
        });
        return h.platform().clipboard();
    };
    EXPECT_EQ(copy(1), door.magnets[1]);
    // Overwrites the link copied just before; if it were still there, a copy that did nothing
    // could not be told from one that worked.
    h.platform().set_clipboard_from_outside("before");
    EXPECT_EQ(copy(2), "before") << "no torrent";
    // With no target the single selected download is used, so the link has to replace the "before"
    // that the last step left in place.
    door.selection().selected = {1};
    EXPECT_EQ(copy(std::nullopt), door.magnets[1]) << "the one selected";
    // Other commands copy nothing.
    h.platform().set_clipboard_from_outside("before");
    h.run([&](Ui& ui) { run_clipboard_command(door, ui, app::Command::plain(K::TorrentFiles), 1); });
    EXPECT_EQ(h.platform().clipboard(), "before");
}

TEST(DesktopCommandsOnTheDoor, ACategorysFolderIsTheOneTheCoreSavesItTo) {
    FakeDoorWindow f;
    // Video is given the download folder itself and not a "Video" folder under it, which shows
    // that the window opens what the door answers and works out no path of its own.
    f.door.category_folders = {{{model::Category::Music}, "/music/new"},
                               {{model::Category::Video}, "/downloads"}};
    f.run(app::Command::category(K::Browse, {model::Category::Music}));
    f.run(app::Command::category(K::Browse, {model::Category::Video}));
    // The folders are compared as a list, so their order and the absence of a third one are
    // checked as well.
    EXPECT_EQ(f.door.folders_opened, (std::vector<fs::path>{"/music/new", "/downloads"}));
}

TEST(DesktopCommandsOnTheDoor, RefreshAddressAsksTheWaitThenTheProperties) {
    FakeDoorWindow f;
    f.run(app::Command::plain(K::RefreshAddress), 1);
    EXPECT_EQ(f.door.address_waits, std::vector<std::uint64_t>{1});
    // Stops the test when nothing was passed on, since the next lines read the first entry.
    ASSERT_EQ(f.door.ran.size(), 1u);
    EXPECT_EQ(f.door.ran[0].command, app::Command::plain(K::Properties));
    // The target must be passed along: nothing is selected here, so Properties without it would
    // not know which download is meant.
    EXPECT_EQ(f.door.ran[0].target, std::optional<std::uint64_t>(1));
    // Nothing to refresh: no download asked about, or one gone from the list.
    f.run(app::Command::plain(K::RefreshAddress));
    f.run(app::Command::plain(K::RefreshAddress), 9);
    // Still one wait and one command, both from the first request, so neither of the two requests
    // without a download got through.
    EXPECT_EQ(f.door.address_waits.size(), 1u);
    EXPECT_EQ(f.door.ran.size(), 1u);
}

TEST(DesktopCommandsOnTheDoor, TheRendererAndTheLanguageAreAskedOfTheDoor) {
    FakeDoorWindow f;
    f.run(app::Command::plain(K::SoftwareRenderer));
    EXPECT_EQ(f.door.windows, std::vector<app::WindowRequest>{{app::WindowKind::Renderer}})
        << "its window looks for the driver first";
    // Asking for the software renderer only opens its window; until a choice is made there,
    // nothing is set for the next start.
    EXPECT_FALSE(f.door.next_renderer);
    f.run(app::Command::draw_with(model::RendererKind::OpenGl));
    // The second half of the pair is the wish for software drawing, which a plain choice of OpenGL
    // leaves false.
    EXPECT_EQ(f.door.next_renderer, std::pair(model::RendererKind::OpenGl, false));
    f.run(app::Command::language("de"));
    EXPECT_EQ(f.door.settings()->language, std::optional<std::string>("de"));
    EXPECT_TRUE(f.door.settings()->language_asked);
    // Over the fake door too the switch takes effect at once in the whole process, and so it is
    // undone in the next line.
    EXPECT_EQ(i18n::active_language_code(), "de");
    i18n::apply_language_choice("en");
}

}  // namespace
}  // namespace kzo::window

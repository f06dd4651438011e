// The real window program under Xvfb taking drops from an XDND source of ours (which, as real sources do,
// talks to the window's XdndProxy): links holding "%20" keep their escapes (several go to the link
// grabber, one becomes a download whose saved address is as dragged), and a dropped .ef2 list is imported;
// files dragged in from Thunar, driven by xdotool: a list of addresses is imported, another file named in
// a notice.

#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/main/start/tests/x_pixels.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/headless_process.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/session_bus.hpp"
#include "ui/platform/tests/x_client.hpp"
#include "ui/platform/x11_drag_out.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

// Works on the program from outside: drops go to its window through the X server, and results are
// read back from its log, its saved list and the files under `dump`.
class DropsProgram : public WindowProgram {
  protected:
    // Drops the list in the middle of the main window.
    test_x::DropResult drop(const std::string& uri_list) {
        // front() needs a match, so a test waits for the main window before its first drop.
        const std::string id = windows_titled(kTitle, true).front();
        const WindowGeometry g = window_geometry(id).value_or(WindowGeometry{});
        // The point is in screen coordinates: a window at x 100 that is 800 wide is hit at 500.
        return test_x::drop_uri_list(display->name(), std::stoul(id), g.x + g.width / 2, g.y + g.height / 2,
                                     uri_list, 10s);
    }
    // The addresses the link grabber lists, as the test mode writes them.
    std::string grabbed() const { return platform::read_file(dump / "grabber-links.txt").value_or(""); }
    // The grabber's window shows `package` holding `addresses` (and lists nothing else).
    bool wait_for_grabber(const std::string& package, const std::string& addresses) {
        // Both conditions must hold in one poll. The addresses are compared whole, so an extra,
        // missing or reordered link fails, while the package name need only occur somewhere in the
        // window's text.
        return eventually(
            [&] { return grabbed() == addresses && access("grabber").find(package) != std::string::npos; },
            20s);
    }
    // For failure messages: the addresses, a "--" line, then the window's text.
    std::string grabber() const { return grabbed() + "--\n" + access("grabber"); }
};

// Covers both routes of a drop on the main window in one run: two links together go to the
// grabber, a single one becomes a download. The addresses are on loopback, so no request leaves
// the machine.
TEST_F(DropsProgram, DroppedLinksKeepTheirEscapes) {
    ASSERT_NO_FATAL_FAILURE(write_list(data, [] {
        model::Settings s = model::default_settings();
        s.show_start_dialog = false;  // the dropped link is added at once
        return s;
    }()));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();

    ASSERT_EQ(drop("http://127.0.0.1:9/first%20part.zip\r\nhttp://127.0.0.1:9/second%20part.zip\r\n"),
              test_x::DropResult::Finished);
    EXPECT_TRUE(wait_for_log("drop: 2 links for the link grabber", 20s)) << log_text();
    EXPECT_TRUE(wait_for_grabber(
        "Dropped links", "http://127.0.0.1:9/first%20part.zip\nhttp://127.0.0.1:9/second%20part.zip\n"))
        << grabber();
    // The name is shown decoded although the address above keeps its "%20".
    EXPECT_NE(access("grabber").find("first part.zip"), std::string::npos) << grabber();

    ASSERT_EQ(drop("http://127.0.0.1:9/one%20file.zip\r\n"), test_x::DropResult::Finished);
    EXPECT_TRUE(eventually([&] { return access().find("one file.zip") != std::string::npos; }, 20s))
        << access() << log_text();
    // Comes before the saved list is read, since a running program may still have changes to
    // write.
    exit_program(*program);
    const std::string saved = platform::read_file(data / "downloads.json").value_or("");
    EXPECT_NE(saved.find("http://127.0.0.1:9/one%20file.zip"), std::string::npos) << saved;
    // An unreadable file would give an empty string and pass here too; the check before it, which
    // needs the other address, rules that out.
    EXPECT_EQ(saved.find("first%20part"), std::string::npos)
        << "the grabber's links are not added by themselves";
}

TEST_F(DropsProgram, ADroppedListIsImported) {
    // The capitals and the space are deliberate test input: the extension must be recognised in
    // any case, and the package must carry the file's name unchanged.
    const std::filesystem::path list = home.path() / "My List.EF2";
    // Two blocks holding an address and no details. The lines end in CRLF, so the reader has to
    // trim the "\r" before "<" and ">" match.
    ASSERT_TRUE(platform::write_text_file(
        list, "<\r\nhttp://127.0.0.1:9/a%20b.zip\r\n>\r\n<\r\nhttp://127.0.0.1:9/c.zip\r\n>\r\n"));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    ASSERT_EQ(drop(x11::file_uri(list) + "\r\n"), test_x::DropResult::Finished);
    // The log line starts with "import:" where dropped links log "drop:", which shows that the
    // file was read as a list and not taken as a link.
    EXPECT_TRUE(wait_for_log("import: 2 links for the link grabber", 20s)) << log_text();
    EXPECT_TRUE(wait_for_grabber("My List.EF2", "http://127.0.0.1:9/a%20b.zip\nhttp://127.0.0.1:9/c.zip\n"))
        << grabber();
    exit_program(*program);
}

// Follows a drop to its end: the grabber lists the links, looks them up on a local server, and its
// button fetches them to disk.
TEST_F(DropsProgram, DroppedLinksShowInTheGrabberAndItsStartDownloadsThem) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    // The bodies differ in length, 204,800 and 102,400 bytes, so a truncated file or two files
    // swapped cannot pass the comparison at the end.
    const std::string one = kzo::testing::random_bytes(200 * 1024, 5);
    const std::string two = kzo::testing::random_bytes(100 * 1024, 6);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "dropped one.bin", one));
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "dropped-two.bin", two));
    model::Settings settings = model::default_settings();
    settings.show_complete = false;
    // Sends the downloads to the fixture's folder, where `landed` looks for them.
    settings.category_dirs = {{"General", downloads.string()}};
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();

    // The file with a space in its name is asked for as "%20" and must land on disk with the
    // space.
    const std::string first = nginx->url("/dropped%20one.bin"), second = nginx->url("/dropped-two.bin");
    ASSERT_EQ(drop(first + "\r\n" + second + "\r\n"), test_x::DropResult::Finished);
    ASSERT_TRUE(wait_for_window("Link grabber", true, 30s)) << log_text();
    ASSERT_TRUE(wait_for_grabber("Dropped links", first + "\n" + second + "\n")) << grabber();
    // Looked up on loopback, both ticked.
    ASSERT_TRUE(eventually(
        [&] {
            // One copy of the text serves all three checks, so they describe the same moment. With
            // one link found and the other still being looked up, "Online" is there already, but
            // so is "Checking".
            const std::string shown = access("grabber");
            return shown.find("2 of 2 selected") != std::string::npos &&
                   shown.find("Online") != std::string::npos && shown.find("Checking") == std::string::npos;
        },
        30s))
        << grabber();

    const std::string id = windows_titled("Link grabber", true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    // The button must have a place in the window before it can be clicked.
    ASSERT_TRUE(eventually([&] { return middle_of("grabber", R"(button "Start")").has_value(); }, 30s));
    const auto closed = [&] { return windows_titled("Link grabber").empty(); };
    // A click may have no effect, so up to three are made, each given 10 s to close the window.
    // Looking at closed() first keeps a further click from being aimed at a window that is gone.
    for (int attempt = 0; attempt < 3 && !closed(); ++attempt) {
        ASSERT_TRUE(click_node("grabber", id, R"(button "Start")"));
        (void)eventually(closed, 10s, 100ms);
    }
    ASSERT_TRUE(closed()) << grabber() << log_text();
    const auto landed = [&](const std::string& name, const std::string& body) {
        // A missing file reads as empty and a partial one is shorter; neither equals the body, so
        // polling goes on until the download is whole.
        return platform::read_file(downloads / name).value_or("") == body;
    };
    EXPECT_TRUE(
        eventually([&] { return landed("dropped one.bin", one) && landed("dropped-two.bin", two); }, 60s))
        << log_text();
    exit_program(*program);
}

// Where Thunar shows the files it selected: a point inside the topmost, leftmost one, found as the pixels
// that turned to the selection's blue since `before`.
std::optional<std::pair<int, int>> selected_file(const WindowPixels& before, const WindowPixels& after) {
    // The pictures are compared pixel by pixel at the same coordinates, which makes sense only at
    // equal size.
    if (before.width != after.width || before.height != after.height) return std::nullopt;
    const auto turned_blue = [&](int x, int y) {
        const std::uint32_t p = after.at(x, y);
        // Red is the whole value above bit 16, so the top byte has to be zero. A pixel 0x3584e4
        // has red 53 and blue 228 and counts, as 228 is over 150 and over 133; white has 255 for
        // both and fails the second test.
        const int r = static_cast<int>(p >> 16), b = static_cast<int>(p & 0xff);
        return p != before.at(x, y) && b > 150 && b > r + 80;
    };
    // Rows are tried from the top, so the first wide enough run belongs to the topmost file.
    for (int y = 0; y < after.height; ++y) {
        int x = 0;
        while (x < after.width && !turned_blue(x, y)) ++x;
        // Only the row's first blue run is measured. With the window at (620, 280), a run from 40
        // up to 88 in row 100 gives (684, 392): the run's middle, 12 rows further down to get off
        // the icon's upper edge, in screen coordinates as the mouse needs them.
        const int first = x;
        while (x < after.width && turned_blue(x, y)) ++x;
        // A whole row of the first icon, not a stray pixel.
        if (x - first >= 8) return std::make_pair(after.x + (first + x) / 2, after.y + y + 12);
    }
    return std::nullopt;
}

// The same kind of drop that fills the grabber from the main window must here add each link as a
// download of its own.
TEST_F(DropsProgram, LinksDroppedOnTheDropTargetWindowAreTakenOneByOne) {
    model::Settings settings = model::default_settings();
    settings.drop_target = true;
    settings.show_start_dialog = false;  // dropped links are added at once
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    const std::string title = "Kivo Download Manager drop target";
    ASSERT_TRUE(wait_for_window(title, true)) << log_text();
    const std::string id = windows_titled(title, true).front();
    const WindowGeometry g = window_geometry(id).value_or(WindowGeometry{});
    // drop() aims at the main window, so the target's own id and middle are passed here.
    ASSERT_EQ(
        test_x::drop_uri_list(display->name(), std::stoul(id), g.x + g.width / 2, g.y + g.height / 2,
                              "http://127.0.0.1:9/one%20by%20one.zip\r\nhttp://127.0.0.1:9/two.zip\r\n", 10s),
        test_x::DropResult::Finished);
    EXPECT_TRUE(eventually(
        [&] {
            return access().find("one by one.zip") != std::string::npos &&
                   access().find("two.zip") != std::string::npos;
        },
        20s))
        << access() << log_text();
    // Checked after both downloads have appeared; earlier it would pass simply because the drop
    // had not been handled yet. An absent file also reads as "", and the next line makes sure that
    // the grabber's window was never written out either.
    EXPECT_EQ(grabbed(), "") << "not the link grabber";
    EXPECT_FALSE(std::filesystem::exists(dump / "grabber.access.txt"));
    exit_program(*program);
    const std::string saved = platform::read_file(data / "downloads.json").value_or("");
    EXPECT_NE(saved.find("http://127.0.0.1:9/one%20by%20one.zip"), std::string::npos) << saved;
}

// A new interface size gives the drop target its 56 points at the new size at once, not at the next start.
TEST_F(DropsProgram, TheDropTargetTakesTheNewInterfaceSize) {
    model::Settings settings = model::default_settings();
    settings.drop_target = true;
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    const std::string title = "Kivo Download Manager drop target";
    ASSERT_TRUE(wait_for_window(title, true)) << log_text();
    const std::string id = windows_titled(title, true).front();
    const auto side = [&] { return window_geometry(id).value_or(WindowGeometry{}).width; };
    // Settles the starting size first, so that the later 84 (56 times 1.5) can only come from the
    // change.
    ASSERT_TRUE(eventually([&] { return side() == 56; }, 20s)) << side();
    // The zoom request goes through the running program's endpoint, which may come up later than
    // the first frame.
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    send_show(data / "ipc.json", "zoom:1.5");
    ASSERT_TRUE(wait_for_log("interface size 150%", 20s)) << log_text();
    // Polled, because the window may take its new size some time after the log line is written.
    EXPECT_TRUE(eventually([&] { return side() == 84; }, 20s)) << side();
    EXPECT_EQ(window_geometry(id).value_or(WindowGeometry{}).height, 84);
    exit_program(*program);
}

// Thunar beside the program, with a home of its own, on a bus of its own that starts no services.
class ThunarDrops : public DropsProgram {
  protected:
    void SetUp() override {
        DropsProgram::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone; without this
        // check the body here would go on.
        if (IsSkipped() || HasFatalFailure()) return;
        if (!kzo::testing::find_program("thunar")) KZO_SKIP_MISSING() << "thunar is not installed";
    }
    std::string thunar_log() const { return kzo::testing::read_text_file(home.path() / "thunar.log"); }

    // Thunar showing `folder`, wholly on the screen (to be read back) at (620, 280), once what it shows
    // holds still; its window.
    void start_thunar(const std::filesystem::path& folder) {
        // On a bus of its own, Thunar cannot find an instance already running in the session and
        // hand the folder over to it.
        auto started = kzo::testing::SessionBus::start();
        ASSERT_TRUE(started) << started.error();
        bus = std::move(*started);
        const std::filesystem::path own = home.path() / "thunar-home";
        std::filesystem::create_directories(own / "run");
        // The runtime directory has to be accessible to its owner alone, mode 0700.
        std::filesystem::permissions(own / "run", std::filesystem::perms::owner_all);
        // The separate home keeps the user's Thunar settings out of the test. The fixed theme
        // matters to selected_file, which finds the selection by its blue.
        const auto env = kzo::testing::desktop_free_environment(
            {"DISPLAY=" + display->name(), "DBUS_SESSION_BUS_ADDRESS=" + bus->address(),
             "HOME=" + own.string(), "XDG_CONFIG_HOME=" + (own / ".config").string(),
             "XDG_DATA_HOME=" + (own / ".local/share").string(),
             "XDG_CACHE_HOME=" + (own / ".cache").string(), "XDG_RUNTIME_DIR=" + (own / "run").string(),
             "NO_AT_BRIDGE=1", "GTK_THEME=Adwaita"});
        ASSERT_TRUE(
            thunar.start({"thunar", folder.string()}, env, home.path() / "thunar.log", std::nullopt, false));
        // A folder "shared" gives "shared - Thunar". The path must not end in a slash, or
        // filename() would be empty.
        const std::string title = folder.filename().string() + " - Thunar";
        ASSERT_TRUE(wait_for_window(title, true, 30s)) << thunar_log();
        thunar_window = windows_titled(title, true).front();
        // Leaves the screen's left side free for the drop; the test checks its drop point against
        // the same 620.
        ASSERT_TRUE(display->run("xdotool", {"windowmove", "--sync", thunar_window, "620", "280"}));
        ASSERT_TRUE(eventually(
            [&] {
                auto now = window_pixels(display->name(), std::stoul(thunar_window));
                // Needs two pictures in a row with the same place and pixels, so the first round,
                // with `shown` still empty, never succeeds. A failed grab empties `shown` and
                // starts the comparison anew.
                const bool still =
                    now && shown && now->x == shown->x && now->y == shown->y && now->rgb == shown->rgb;
                // The last picture stays as the view before anything is selected, which select_all
                // compares against.
                shown = std::move(now);
                return still;
            },
            20s, 300ms));
    }
    // Ctrl+A in Thunar; a point on the first file it selected.
    std::optional<std::pair<int, int>> select_all() {
        // Depends on start_thunar having left a picture in `shown`. Activation and key press share
        // one xdotool call, so the keys follow once the window is active.
        if (!shown || !display->run("xdotool", {"windowactivate", "--sync", thunar_window, "key", "ctrl+a"}))
            return std::nullopt;
        std::optional<std::pair<int, int>> at;
        // The result is not needed: `at` is still empty if no selection shows within 10 s, and the
        // caller tests that.
        eventually(
            [&] {
                const auto after = window_pixels(display->name(), std::stoul(thunar_window));
                if (after) at = selected_file(*shown, *after);
                return at.has_value();
            },
            10s);
        return at;
    }
    // What a user does: press, move in steps, linger a moment over the target (which reads what is
    // dragged meanwhile), let go.
    void drag(std::pair<int, int> from, std::pair<int, int> to) {
        // A failed ASSERT leaves only this lambda, so the drag carries on; the failure is caught
        // by the ASSERT_NO_FATAL_FAILURE around the call.
        const auto move = [&](int x, int y) {
            ASSERT_TRUE(display->run("xdotool", {"mousemove", std::to_string(x), std::to_string(y)}));
        };
        move(from.first, from.second);
        std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(display->run("xdotool", {"mousedown", "1"}));
        for (int i = 1; i <= 12; ++i) {
            // Multiplying before dividing makes step 12 land exactly on the target. From 684 to
            // 150, step 1 is 684 - 44 = 640 and step 12 is 684 - 534 = 150.
            move(from.first + (to.first - from.first) * i / 12,
                 from.second + (to.second - from.second) * i / 12);
            std::this_thread::sleep_for(60ms);
        }
        // Two small moves keep the pointer in motion over the target without leaving it; the
        // button is released 8 pixels right of `to`.
        for (int dx : {4, 8}) {
            std::this_thread::sleep_for(300ms);
            move(to.first + dx, to.second);
        }
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(display->run("xdotool", {"mouseup", "1"}));
    }

    // Declared before `thunar` and so destroyed after it, which keeps the bus there for as long as
    // the process object exists.
    std::unique_ptr<kzo::testing::SessionBus> bus;
    kzo::testing::ChildProcess thunar;
    std::string thunar_window;
    std::optional<WindowPixels> shown;
};

// Drags two files in one go, so a single drop has to be split: the list goes to the grabber and
// the other file to the notice.
TEST_F(ThunarDrops, FilesDraggedInFromThunar) {
    const std::filesystem::path folder = home.path() / "shared";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(platform::write_text_file(folder / "links.txt", "http://127.0.0.1:9/from%20thunar.zip\n"));
    ASSERT_TRUE(platform::write_text_file(folder / "readme.md", "not a list\n"));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    // The asserts inside start_thunar end only that function; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(start_thunar(folder));
    const auto from = select_all();
    ASSERT_TRUE(from) << "Thunar showed no selection";
    // Onto our window's left, which Thunar leaves uncovered.
    const WindowGeometry ours =
        window_geometry(windows_titled(kTitle, true).front()).value_or(WindowGeometry{});
    const std::pair<int, int> to{ours.x + 150, ours.y + ours.height / 2};
    // Thunar's window begins at 620, so a drop point at or beyond that could land on Thunar
    // itself.
    ASSERT_LT(to.first, 620);
    // No notice may exist yet, or the one read below might not come from this drop.
    ASSERT_FALSE(std::filesystem::exists(dump / "notice.access.txt"));
    ASSERT_NO_FATAL_FAILURE(drag(*from, to));
    // Tells a drag source that died from a program that ignored the drop.
    EXPECT_TRUE(thunar.running()) << thunar_log();

    EXPECT_TRUE(wait_for_grabber("links.txt", "http://127.0.0.1:9/from%20thunar.zip\n"))
        << grabber() << log_text();
    // The other file is named in the notice window, as a screen reader reads it.
    const auto notice = [&] { return access("notice"); };
    EXPECT_TRUE(eventually(
        [&] {
            // Read once per round, so the title, the label and the file name are all found in the
            // same state of the notice.
            const std::string text = notice();
            return text.starts_with("window \"Kivo Download Manager\"") &&
                   text.find("label \"Nothing to download in") != std::string::npos &&
                   text.find("readme.md") != std::string::npos;
        },
        20s))
        << notice();
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing

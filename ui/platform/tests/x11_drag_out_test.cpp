// Dragging files out: the uri-list we offer, and under Xvfb a real drag onto Thunar's window (the pointer
// and Shift driven by xdotool) that moves a download's file into the Documents folder, which the follow-up
// reports; a drag let go over no target drops nothing.

#include "ui/platform/x11_drag_out.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/eventually.hpp"
#include "testing/session_bus.hpp"
#include "testing/temp_dir.hpp"
#include "testing/xvfb_display.hpp"
#include "ui/platform/tests/x_client.hpp"

namespace kzo::ui::x11 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::XvfbDisplay;

TEST(DragOut, OffersFileAddressesWithEscapes) {
    // The slashes stay as separators, while a space, %, # and ? are escaped. Left bare, # and ?
    // would end the path part of the address, and % would start an escape.
    EXPECT_EQ(file_uri("/home/u/a b%#?.bin"), "file:///home/u/a%20b%25%23%3F.bin");
    EXPECT_EQ(file_uri("/x/-lead\\\"q\"\n"), "file:///x/-lead%5C%22q%22%0A");
    // A path is a string of bytes and need not be UTF-8: each byte is escaped by itself, so the
    // target can rebuild the name exactly.
    EXPECT_EQ(file_uri("/x/\xff\xfe"), "file:///x/%FF%FE");
    // Every address ends in CR LF, the last one too, as the uri-list format has it.
    EXPECT_EQ(uri_list({"/a", "/b c"}), "file:///a\r\nfile:///b%20c\r\n");
}

// HOME points at a folder of the test's own while it runs: the follow-up watches the user's folders there.
class HomeGuard {
  public:
    explicit HomeGuard(const fs::path& home) {
        // The values are copied because setenv may invalidate what getenv returned. An absent
        // variable is kept as nullopt, apart from an empty one, so that the destructor can unset
        // it again. The two XDG variables are cleared below, since they would take precedence over
        // the folders under HOME.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* old = std::getenv(name);
            kept_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
    }
    ~HomeGuard() {
        for (const auto& [name, value] : kept_) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }

  private:
    std::vector<std::pair<const char*, std::optional<std::string>>> kept_;
};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
// Reads the KEY=value lines of xdotool's shell output: "X=20" splits at index 1 into the key X and
// the value 20. Lines without an equals sign and other keys are passed over, and a key that does
// not appear leaves its field 0. Only a failed run gives nullopt.
std::optional<Geometry> geometry(const XvfbDisplay& display, const std::string& window) {
    const auto out = display.run("xdotool", {"getwindowgeometry", "--shell", window});
    if (!out) return std::nullopt;
    Geometry g;
    std::istringstream in(*out);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const int v = std::atoi(line.c_str() + eq + 1);
        const auto key = line.substr(0, eq);
        if (key == "X") g.x = v;
        if (key == "Y") g.y = v;
        if (key == "WIDTH") g.width = v;
        if (key == "HEIGHT") g.height = v;
    }
    return g;
}

// Each test gets its own server, home folder and environment. The members are destroyed in reverse
// order, so HOME is restored before its folder is removed, and the server goes last.
class DragOutXvfb : public ::testing::Test {
  protected:
    // Where the press starts: on the bare root window, off Thunar's window, which opens near the top left.
    static constexpr int kStartX = 1270, kStartY = 790;
    void SetUp() override {
        KZO_SKIP_WITHOUT_XVFB(false);
        // No window manager: it would hold the press on the root window itself.
        auto display = XvfbDisplay::start({.window_manager = false});
        ASSERT_TRUE(display) << display.error();
        display_ = std::make_unique<XvfbDisplay>(std::move(*display));
        home_ = std::make_unique<testing::TempDir>("kzo-drag-home");
        guard_ = std::make_unique<HomeGuard>(home_->path());
        fs::create_directories(home_->path() / ".config");
        fs::create_directories(home_->path() / "Downloads");
        fs::create_directories(home_->path() / "Documents");
        // The follow-up looks for moved files in the user's folders; this entry names Documents as
        // one of them.
        std::ofstream(home_->path() / ".config" / "user-dirs.dirs")
            << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n";
        // The reports are kept for the whole process, so what an earlier test left is discarded
        // here.
        platform::take_drag_moves();
    }
    // The pointer moves in eight steps with pauses, as a hand would, instead of one jump.
    // Multiplying before dividing makes the last step land exactly on the goal: towards x = 300
    // the first step gives 1270 - 970 / 8 = 1149, the eighth 1270 - 970 = 300.
    void drag_to(int x, int y) {
        for (int i = 1; i <= 8; ++i) {
            const int px = kStartX + (x - kStartX) * i / 8, py = kStartY + (y - kStartY) * i / 8;
            ASSERT_TRUE(display_->run("xdotool", {"mousemove", std::to_string(px), std::to_string(py)}));
            std::this_thread::sleep_for(60ms);
        }
    }
    DragOutRequest request(const fs::path& file) {
        DragOutRequest r;
        r.display = display_->name();
        r.paths = {file};
        // The id 12 ties the file to a download; the report of a move must carry the same number.
        r.target.downloads = {{12, file}};
        // The callback holds the fixture's address, so the drag has to end before the fixture
        // goes: a test waits for ended_ or calls end_drag_out().
        r.on_drag_end = [this] { ended_.store(true); };
        return r;
    }
    void begin_drag(DragOutRequest r, bool shift) {
        // The drag before this test's ended less than half a second ago, maybe.
        ASSERT_TRUE(testing::eventually([] { return !drag_out_busy(); }, 2s));
        ASSERT_TRUE(
            display_->run("xdotool", {"mousemove", std::to_string(kStartX), std::to_string(kStartY)}));
        // Shift goes down before the button, so it is held from the start of the drag. It asks the
        // target for a move instead of its default action.
        if (shift) {
            ASSERT_TRUE(display_->run("xdotool", {"keydown", "shift"}));
        }
        // The button must be down before the drag starts, since its release is what ends the drag.
        ASSERT_TRUE(display_->run("xdotool", {"mousedown", "1"}));
        ASSERT_TRUE(start_drag_out(std::move(r)));
        EXPECT_TRUE(drag_out_busy());
        std::this_thread::sleep_for(300ms);  // the drag thread takes the pointer
    }

    std::unique_ptr<XvfbDisplay> display_;
    std::unique_ptr<testing::TempDir> home_;
    std::unique_ptr<HomeGuard> guard_;
    std::atomic<bool> ended_{false};
};

TEST_F(DragOutXvfb, LettingGoOverNoTargetDropsNothing) {
    const auto file = home_->path() / "Downloads" / "a.bin";
    std::ofstream(file) << "data";
    begin_drag(request(file), false);
    drag_to(300, 300);
    ASSERT_TRUE(display_->run("xdotool", {"mouseup", "1"}));
    ASSERT_TRUE(testing::eventually([&] { return ended_.load(); }, 10s));
    // Busy outlasts the end of the drag for a short time, so the caller can ignore the release;
    // the next line checks that it then clears by itself.
    EXPECT_TRUE(drag_out_busy()) << "the release that ended the drag is no click";
    EXPECT_TRUE(testing::eventually([] { return !drag_out_busy(); }, 2s));
    EXPECT_TRUE(fs::exists(file));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(platform::take_drag_moves().empty());
}

// The window closing while the button is still down: the drag ends as Escape would end it, its thread is
// joined, and nothing is dropped.
TEST_F(DragOutXvfb, TheWindowsEndEndsADragUnderWayAndLeavesNoThread) {
    const auto file = home_->path() / "Downloads" / "held.bin";
    std::ofstream(file) << "data";
    begin_drag(request(file), false);
    drag_to(300, 300);
    EXPECT_EQ(drag_out_threads_kept(), 1u);
    end_drag_out();
    // Read without waiting: end_drag_out() returns only once the callback has run and the thread
    // is joined.
    EXPECT_TRUE(ended_.load()) << "the drag's end was told before its thread was joined";
    EXPECT_EQ(drag_out_threads_kept(), 0u);
    // The button is released only now, after the drag has ended, and that release must not drop
    // anything either.
    ASSERT_TRUE(display_->run("xdotool", {"mouseup", "1"}));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(platform::take_drag_moves().empty());
    // A later window drags again.
    EXPECT_TRUE(testing::eventually([] { return !drag_out_busy(); }, 2s));
}

TEST_F(DragOutXvfb, AMoveOntoThunarIsFollowed) {
    if (!testing::find_program("thunar")) KZO_SKIP_MISSING() << "thunar is not installed";
    // On a bus of its own, the FileManager1 that answers is the Thunar started here and not one
    // from the user's session.
    auto bus = testing::SessionBus::start();
    ASSERT_TRUE(bus) << bus.error();
    const auto env = testing::desktop_free_environment({"DISPLAY=" + display_->name(),
                                                        "DBUS_SESSION_BUS_ADDRESS=" + (*bus)->address(),
                                                        "HOME=" + home_->path().string(), "NO_AT_BRIDGE=1"});
    // The daemon, once it is FileManager1 on the bus, opens the folder's window when asked.
    const auto gdbus = [&](std::vector<std::string> args) {
        // Returns the first line of the reply, or an empty string when the call cannot start or
        // prints nothing. That equals none of the expected replies, so a polled call is simply
        // tried again.
        std::vector<std::string> argv = {"gdbus", "call", "--address", (*bus)->address()};
        argv.insert(argv.end(), args.begin(), args.end());
        testing::ChildProcess call;
        if (!call.start(argv, env, home_->path() / "gdbus.log", std::nullopt, true)) return std::string();
        return call.read_line(10000).value_or("");
    };
    testing::ChildProcess daemon;
    ASSERT_TRUE(daemon.start({"thunar", "--daemon"}, env, home_->path() / "thunar.log", std::nullopt, false));
    ASSERT_TRUE(testing::eventually(
        [&] {
            // gdbus prints a reply as a tuple, so a lone true reads "(true,)". The name is polled
            // because the daemon takes it some time after its process has started.
            return gdbus({"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                          "--method", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.FileManager1"}) ==
                   "(true,)";
        },
        20s, 100ms))
        << testing::read_text_file(home_->path() / "thunar.log");
    const auto documents = home_->path() / "Documents";
    ASSERT_EQ(gdbus({"--dest", "org.freedesktop.FileManager1", "--object-path",
                     "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowFolders",
                     "['" + file_uri(documents) + "']", "''"}),
              "()");
    std::optional<std::string> id;
    ASSERT_TRUE(testing::eventually(
        [&] {
            auto found =
                display_->run("xdotool", {"search", "--onlyvisible", "--name", "Documents - Thunar"});
            // xdotool prints one id per line and may find more than one window; the first is used.
            if (found && !found->empty()) id = found->substr(0, found->find('\n'));
            return id.has_value();
        },
        20s))
        << testing::read_text_file(home_->path() / "thunar.log");
    std::this_thread::sleep_for(1s);  // the window is drawn and takes drops
    const auto g = geometry(*display_, *id);
    ASSERT_TRUE(g);

    const auto file = home_->path() / "Downloads" / "a b.bin";
    std::ofstream(file) << "data";
    begin_drag(request(file), true);
    drag_to(g->x + g->width / 2, g->y + g->height / 2);
    // A user lingers over the folder a moment; the target reads the files' addresses meanwhile.
    for (int dx : {4, 8, 12}) {
        // The pointer moves by 4 pixels each time, since a drag tells its target of a new position
        // when the pointer moves. The pauses add up to 1.2 s.
        std::this_thread::sleep_for(400ms);
        ASSERT_TRUE(display_->run("xdotool", {"mousemove", std::to_string(g->x + g->width / 2 + dx),
                                              std::to_string(g->y + g->height / 2)}));
    }
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(display_->run("xdotool", {"mouseup", "1"}));
    // Shift is released after the button, so that the drop itself still happens with it held.
    ASSERT_TRUE(display_->run("xdotool", {"keyup", "shift"}));
    ASSERT_TRUE(testing::eventually([&] { return ended_.load(); }, 15s));

    ASSERT_TRUE(testing::eventually([&] { return fs::exists(documents / "a b.bin"); }, 15s))
        << testing::read_text_file(home_->path() / "thunar.log");
    EXPECT_FALSE(fs::exists(file));
    std::vector<platform::DragMoveReport> reports;
    // Taking the reports removes them, so each poll adds to this list and none is lost between
    // polls. The count below then shows that one move gives one report.
    ASSERT_TRUE(testing::eventually(
        [&] {
            for (auto& r : platform::take_drag_moves()) reports.push_back(r);
            return !reports.empty();
        },
        10s));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].download_id, 12u);
    EXPECT_EQ(reports[0].old_path, file);
    EXPECT_EQ(reports[0].new_path, documents / "a b.bin");
}

TEST_F(DragOutXvfb, AnOddNameReachesTheTargetAndItsMoveIsFollowed) {
    test_x::DropTarget target(display_->name(), 600, 100, true);
    ASSERT_NE(target.id(), 0u);
    // The name combines a leading dash, quotes, a line break and a byte that is not UTF-8, each of
    // which could break a command line, a list of lines or a text conversion.
    const auto file = home_->path() / "Downloads" / "-a \"q\"\n\xff.bin";
    std::ofstream(file) << "data";
    auto r = request(file);
    begin_drag(std::move(r), false);
    drag_to(700, 175);
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(display_->run("xdotool", {"mouseup", "1"}));
    ASSERT_TRUE(testing::eventually([&] { return ended_.load(); }, 10s));
    ASSERT_TRUE(testing::eventually([&] { return !target.received().empty(); }, 5s));
    EXPECT_EQ(target.received(), uri_list({file}));
    // The target said it moved the file; it lands in Documents.
    const auto moved = home_->path() / "Documents" / file.filename();
    // The test target only claims the move, so the test renames the file itself. The follow-up has
    // to find it in Documents by watching, as nobody tells it the new path.
    fs::rename(file, moved);
    std::vector<platform::DragMoveReport> reports;
    ASSERT_TRUE(testing::eventually(
        [&] {
            for (auto& rep : platform::take_drag_moves()) reports.push_back(rep);
            return !reports.empty();
        },
        10s));
    EXPECT_EQ(reports[0].new_path, moved);
}

TEST_F(DragOutXvfb, ATargetThatNeverFinishesDoesNotHoldTheDrag) {
    test_x::DropTarget target(display_->name(), 600, 100, false);
    const auto file = home_->path() / "Downloads" / "b.bin";
    std::ofstream(file) << "data";
    auto r = request(file);
    // Both limits are shortened to keep the test brief: the drag gives up on the target 500 ms
    // after the drop, and the follow-up stops looking after 1 s.
    r.options.finish_limit = 500ms;
    r.follow.unknown_limit = std::chrono::seconds(1);
    begin_drag(std::move(r), false);
    drag_to(700, 175);
    std::this_thread::sleep_for(200ms);
    // Taken before the button is released, so the time xdotool needs counts as well; the 3 s bound
    // leaves room for that above the 500 ms limit.
    const auto released = std::chrono::steady_clock::now();
    ASSERT_TRUE(display_->run("xdotool", {"mouseup", "1"}));
    ASSERT_TRUE(testing::eventually([&] { return ended_.load(); }, 10s));
    EXPECT_LT(std::chrono::steady_clock::now() - released, 3s);
    // Shows that the drop did reach the target, so the drag ended by its limit and not for want of
    // a target.
    EXPECT_TRUE(target.dropped());
    // The file stays where it was: nothing to report once the follow-up gives up.
    std::this_thread::sleep_for(1500ms);
    // The 1500 ms pause above outlasts the follow-up's limit of 1 s, so an empty list means that
    // it ended without a report and not that it is still looking.
    EXPECT_TRUE(platform::take_drag_moves().empty());
    EXPECT_TRUE(fs::exists(file));
}

}  // namespace
}  // namespace kzo::ui::x11

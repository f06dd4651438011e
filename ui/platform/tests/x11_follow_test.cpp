// Following an opened file's window on a private X display with openbox: once the windows named after the
// file were noted, a stand-in program maps (or does not map) its viewer window, and the window the user
// then sees in front is checked.

#include "ui/platform/x11_follow.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/log.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "testing/xvfb_display.hpp"

namespace kzo::ui::x11 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::XvfbDisplay;

// The viewers' processes, ended when the test goes.
class Viewers {
  public:
    Viewers(const XvfbDisplay& display, fs::path pids) : display_(display), pids_(std::move(pids)) {}
    ~Viewers() {
        std::ifstream in(pids_);
        for (long pid = 0; in >> pid;) ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
    // Another program's window with this title, on top once it shows.
    void show(const std::string& title) const {
        const std::string line = "DISPLAY=" + display_.name() + " xmessage -title '" + title + "' shown" +
                                 " </dev/null >/dev/null 2>&1 & echo $! >> '" + pids_.string() + "'";
        ASSERT_EQ(std::system(line.c_str()), 0);
        ASSERT_TRUE(testing::eventually([&] {
            return display_.run("xdotool", {"search", "--name", title}).has_value();
        }));
    }
    void activate(const std::string& title) const {
        const auto id = display_.run("xdotool", {"search", "--name", title});
        ASSERT_TRUE(id) << id.error();
        ASSERT_TRUE(display_.run("xdotool", {"windowactivate", "--sync", id->substr(0, id->find('\n'))}));
    }
    std::string active_title() const {
        const auto name = display_.run("xdotool", {"getactivewindow", "getwindowname"});
        return name ? name->substr(0, name->find('\n')) : "(none: " + name.error() + ")";
    }

  private:
    const XvfbDisplay& display_;
    fs::path pids_;
};

struct OpenLines {
    OpenLines() {
        log::set_sink([this](log::Level, std::string_view, std::string_view message) {
            std::lock_guard lock(mutex);
            if (message.starts_with("open: ")) lines.emplace_back(message);
        });
    }
    ~OpenLines() { log::set_sink({}); }
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        return lines;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

struct FollowCase {
    const char* what;
    std::vector<std::string> before;  // viewers already there, behind the notes window
    const char* opener_maps;          // the window the opened program shows; empty: none new
    std::string in_front;
    std::string logged;
};

TEST(FollowedOpen, TheOpenedProgramsWindowEndsInFront) {
    KZO_SKIP_WITHOUT_XVFB(true);
    const FollowCase cases[] = {
        {"a new viewer window",
         {"report 7.txt - old"},
         "report 7.txt - Viewer",
         "report 7.txt - Viewer",
         "open: report 7.txt - Viewer brought in front (true)"},
        {"the viewer that already shows it, by the stem",
         {"report 7 - Viewer"},
         "",
         "report 7 - Viewer",
         "open: report 7 - Viewer brought in front (true)"},
        {"no window named after the file",
         {},
         "unrelated",
         "unrelated",
         "open: no window named report 7.txt came within 1 s"},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto display = XvfbDisplay::start();
        ASSERT_TRUE(display) << display.error();
        const testing::TempDir dir;
        Viewers viewers(*display, dir.path() / "pids");
        for (const std::string& title : c.before) viewers.show(title);
        viewers.show("notes");
        viewers.activate("notes");
        if (*c.opener_maps == 0) {
            ASSERT_EQ(viewers.active_title(), "notes");
        }

        OpenLines lines;
        const std::vector<NamedWindow> before = find_windows_named(display->name(), "report 7.txt");
        EXPECT_EQ(before.size(), c.before.size());
        if (*c.opener_maps) viewers.show(c.opener_maps);  // the opened program's window
        follow_new_window(display->name(), "report 7.txt", before, {.limit = 1s});
        EXPECT_EQ(lines.taken(), std::vector<std::string>{c.logged});
        EXPECT_EQ(viewers.active_title(), c.in_front);
    }
}

}  // namespace
}  // namespace kzo::ui::x11

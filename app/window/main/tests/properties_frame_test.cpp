// The File Properties window over the real main window and a real core, with nginx on loopback as the
// server: an address changed there makes the download's next start fetch from the new one, and a header
// written in its Connection settings reaches the server with the next start.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/properties/properties_window.hpp"
#include "app/window/main/tests/core_door.hpp"
#include "app/window/main/tests/main_frame_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/request/running.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/nginx_server.hpp"
#include "ui/host/dialog_host.hpp"

namespace kzo::window {
namespace {

using app::CommandKind;

// The tests start from the list that one_download makes, and its single item has id 1: the window
// ids, commands and lookups here all rely on that number.
class PropertiesFrameTest : public main_testing::MainFrameTest {
  protected:
    // A test skipped for want of nginx never builds a core, hence the null check. Runs are ended
    // before the base class takes down what they work with.
    void TearDown() override {
        if (core) core->end_all_runs();
        MainFrameTest::TearDown();
    }
    std::filesystem::path downloads() const { return files.path() / "Downloads"; }
    // One stopped download of `url` into the test's folder.
    model::LoadedList one_download(const std::string& url) {
        std::filesystem::create_directories(downloads());
        model::LoadedList list = app::testing::empty_store();
        model::Item item;
        item.id = 1;
        item.file_name = "a.bin";
        item.url = url;
        item.dest = downloads() / "a.bin";
        // Stopped, so nothing is fetched until a test resumes it and the address can be changed
        // first.
        item.status = model::DownloadStatus::Stopped;
        list.items.push_back(std::move(item));
        // One past the id in use, so a download added later cannot get the same one.
        list.next_id = 2;
        return list;
    }
    // The id follows from the download's id alone, so it can be computed while the window is
    // closed and counted among the open ones to tell whether it is there.
    static ViewportId props() { return dialog_window_id(properties_window_key(1)); }
    static ViewportId connection() { return dialog_window_id(connection_window_key(1)); }
    void focus(ViewportId to) {
        // Focus is first taken from each open window and then given to one, so two windows never
        // hold it at once when keys are typed.
        for (ViewportId other : h.open_windows()) h.focus_window(other, false);
        h.focus_window(to, true);
        settle();
    }
    // Finds the control by its accessible role and name and clicks its middle, in the coordinates
    // of that window. A failed ASSERT leaves this helper only; the calling test carries on with
    // its next line.
    void click_in(ViewportId in, std::string_view query) {
        const AccessNode* node = h.ctx().access().query(in, query);
        ASSERT_NE(node, nullptr) << query << "\n" << h.access_dump(in);
        h.click(node->bounds.centre(), in);
        settle();
    }
    void open_properties() {
        testing::run_on_core(*core, window, app::Command::plain(CommandKind::Properties), 1);
        // The command only leaves a request for the window; the frame run here picks it up and
        // opens the dialog, which can then take the focus.
        h.run(frame());
        settle();
        focus(props());
    }
    // Started as the user starts it, and run to its end.
    void start_and_finish() {
        testing::run_on_core(*core, window, app::Command::plain(CommandKind::Resume), 1);
        ASSERT_TRUE(core->has_task(1)) << core->find(1)->error.value_or("");
        ASSERT_TRUE(core->download_snapshot(1)) << "the run is a download";
        ASSERT_TRUE(app::testing::eventually([&] {
            const std::optional<engine::Snapshot> snap = core->download_snapshot(1);
            // A missing snapshot counts as not ended yet, so the poll goes on.
            return snap && engine::has_ended(snap->state);
        }));
        const engine::Snapshot snap = *core->download_snapshot(1);
        // A run that failed has ended as well, so completion is checked separately and the error
        // is printed.
        ASSERT_EQ(snap.state, engine::RunState::Complete) << engine::run_error_log_text(snap.error);
    }
};

TEST_F(PropertiesFrameTest, ANewAddressMakesTheNextStartFetchFromIt) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    std::filesystem::create_directories(nginx->root() / "old");
    std::filesystem::create_directories(nginx->root() / "new");
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "old" / "a.bin", "the old file"));
    // 204803 bytes of one letter, unlike the old file in both length and content, so the bytes
    // saved tell which address was fetched.
    const std::string fresh(200 * 1024 + 3, 'n');
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "new" / "a.bin", fresh));
    build(one_download(nginx->url("/old/a.bin")));
    open_properties();
    ASSERT_TRUE(std::ranges::count(h.open_windows(), props()) == 1);
    EXPECT_TRUE(window.frame.windows.waiting.empty()) << "the request no longer waits";
    click_in(props(), "text-input:Address");
    // Selecting all and deleting comes first; otherwise the new address would be typed into the
    // old one.
    h.key(Key::A, {.ctrl = true}).key(Key::Backspace).type(nginx->url("/new/a.bin"));
    settle();
    click_in(props(), "button:OK");
    EXPECT_EQ(std::ranges::count(h.open_windows(), props()), 0);
    EXPECT_EQ(core->find(1)->url, nginx->url("/new/a.bin"));
    start_and_finish();
    EXPECT_EQ(platform::read_file(downloads() / "a.bin").value_or(""), fresh);
    const std::string log = nginx->access_log();
    EXPECT_NE(log.find("GET /new/a.bin"), std::string::npos) << log;
    // The server's own log shows that the old address was not requested at any point, not even by
    // opening the dialog.
    EXPECT_EQ(log.find("/old/a.bin"), std::string::npos) << log;
}

TEST_F(PropertiesFrameTest, AHeaderSetInConnectionSettingsReachesTheServer) {
    KZO_SKIP_WITHOUT_NGINX();
    const std::filesystem::path headers_log = files.path() / "headers.log";
    kzo::testing::NginxOptions options;
    // nginx offers a request header X-Build as the variable http_x_build, so each log line reads
    // as the path, a bar and the header's value.
    options.extra_http = "log_format kzo_build '$request_uri|$http_x_build';";
    // The location has an access log of its own, which keeps these lines in the format above and
    // in a file the test can read.
    options.extra_locations = "location /h/ { access_log " + headers_log.string() + " kzo_build; }";
    auto nginx = kzo::testing::NginxServer::start(options);
    ASSERT_TRUE(nginx) << nginx.error();
    std::filesystem::create_directories(nginx->root() / "h");
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "h" / "a.bin", std::string(64 * 1024, 'h')));
    build(one_download(nginx->url("/h/a.bin")));
    open_properties();
    click_in(props(), "button:Connection...");
    ASSERT_EQ(std::ranges::count(h.open_windows(), connection()), 1);
    focus(connection());
    click_in(connection(), "multiline-text-input:Request headers, one a line (Name: value)");
    h.type("X-Build: 21");
    settle();
    click_in(connection(), "button:OK");
    EXPECT_EQ(std::ranges::count(h.open_windows(), connection()), 0);
    // Connection settings was opened from Properties and closes by itself, so the focus has to go
    // back before the second OK. The item is examined after both.
    focus(props());
    click_in(props(), "button:OK");
    // The typed line is split at the colon, and the blank after it does not become part of the
    // value.
    const std::vector<std::pair<std::string, std::string>> expected{{"X-Build", "21"}};
    EXPECT_EQ(core->find(1)->own.headers, expected);
    start_and_finish();
    const std::string log = platform::read_file(headers_log).value_or("");
    EXPECT_NE(log.find("/h/a.bin|21"), std::string::npos) << log;
}

// Drives the same changes through requests by name instead of clicks. No download is started, so
// neither address is contacted and no server is needed.
TEST_F(PropertiesFrameTest, TheWindowsByNameChangeTheAddressAndOpenTheConnectionWindow) {
    build(one_download("https://old.example.test/a.bin"));
    face->request_window(app::named_window("properties-address:not an address"));
    settle();
    // Text after the colon that is not an address is refused and leaves the old one in place.
    EXPECT_EQ(core->find(1)->url, "https://old.example.test/a.bin");
    face->request_window(app::named_window("properties-address:https://mirror.example.test/a.bin"));
    settle();
    const model::Item& item = *core->find(1);
    EXPECT_EQ(item.url, "https://mirror.example.test/a.bin");
    ASSERT_FALSE(item.log.empty());
    // The change is noted in the download's log with the new host; the check that the log is not
    // empty must come first, since back() needs an entry.
    EXPECT_NE(item.log.back().second.find("mirror.example.test"), std::string::npos);
    EXPECT_EQ(std::ranges::count(h.open_windows(), props()), 0) << "the change needs no window";
    face->request_window(app::named_window("properties-connection"));
    h.run(frame(), 3);
    settle();
    // Asking for the connection window opens Properties along with it, and no request is left
    // waiting afterwards.
    EXPECT_EQ(std::ranges::count(h.open_windows(), props()), 1);
    EXPECT_EQ(std::ranges::count(h.open_windows(), connection()), 1);
    EXPECT_TRUE(window.frame.windows.waiting.empty());
}

}  // namespace
}  // namespace kzo::window

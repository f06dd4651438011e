// A console add beside an open Download File Info window goes its own way: the window the user types in
// stays open with what was typed, and its download is not taken as started.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/file_info_dialog.hpp"
#include "app/window/dialogs/download/file_info_window.hpp"
#include "app/window/frames/window_numbers.hpp"
#include "app/window/main/list/open_requests.hpp"
#include "app/window/main/tests/main_frame_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ipc/request.hpp"
#include "testing/http_test_server.hpp"
#include "ui/host/dialog_host.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;

class FileInfoBesideConsole : public main_testing::MainFrameTest {
  protected:
    void hand_in(ipc::IpcRequest request) {
        core->send_request(std::move(request));
        (void)core->take_requests();
        h.run(frame());
        settle();
    }
    static ipc::IpcRequest console_add(std::string url, bool silent) {
        ipc::IpcRequest r;
        r.url = std::move(url);
        r.silent = silent;
        r.client = std::string(ipc::kConsoleClient);
        return r;
    }
    bool open(ViewportId vp) const { return std::ranges::count(h.open_windows(), vp) > 0; }
    // The core's ticks and the window's passes until `done` holds (bounded: the engine answers on threads
    // of its own).
    template <typename Done>
    bool run_until(Done done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            std::this_thread::sleep_for(10ms);
            core->run_tick();
            h.advance(10ms);
            settle();
        }
        return done();
    }
};

TEST_F(FileInfoBesideConsole, ASilentAddLeavesTheOpenFileInfoAsItWas) {
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    // Both files come slowly: their downloads run on while the test looks.
    kzo::testing::TestReply slow = kzo::testing::reply(std::string(400'000, 'x'));
    slow.throttle_bytes_per_sec = 4000;
    (*server)->route("/typed.bin", slow);
    (*server)->route("/other.bin", slow);
    model::LoadedList list = app::testing::empty_store();
    build(std::move(list));
    core->set_download_folder(files.path());

    hand_in(console_add((*server)->url("/typed.bin"), false));
    const ViewportId info = dialog_window_id(numbered_title(1, kFileInfoBase));
    ASSERT_TRUE(open(info)) << "the first add asks in Download File Info";
    h.focus_window(info, true);
    h.click_node("text-input:Description").type("meine");
    settle();
    FileInfoState* typed = file_info_state(h.ctx(), 1);
    ASSERT_NE(typed, nullptr);
    ASSERT_EQ(typed->description, "meine");
    // Its download starts while the window is open, as the settings ask.
    ASSERT_TRUE(run_until([&] {
        return std::ranges::any_of(core->items(), [&](const model::Item& item) {
            return item.url.ends_with("/typed.bin") && (*server)->hits("/typed.bin") > 1;
        });
    }));

    hand_in(console_add((*server)->url("/other.bin"), true));
    std::uint64_t other = 0;
    ASSERT_TRUE(run_until([&] {
        for (const model::Item& item : core->items())
            if (item.url.ends_with("/other.bin")) other = item.id;
        return other != 0 && open(progress_window_id(other)) && (*server)->hits("/other.bin") > 0;
    })) << "the silent add runs with its progress window";
    // As on a desktop, the new window takes the focus from the one typed in.
    h.focus_window(info, false).focus_window(progress_window_id(other), true);
    // The progress window's own passes (its bar's glide) draw no other window.
    for (int i = 0; i < 5; ++i) {
        h.ctx().request_repaint_of(progress_window_id(other), 40ms);
        h.advance(40ms);
    }
    settle();

    EXPECT_TRUE(open(info)) << "Download File Info stays open";
    typed = file_info_state(h.ctx(), 1);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->description, "meine");
    for (const model::Item& item : core->items()) {
        if (!item.url.ends_with("/typed.bin")) continue;
        EXPECT_FALSE(open(progress_window_id(item.id))) << "its download was not started as asked";
    }
}

}  // namespace
}  // namespace kzo::window

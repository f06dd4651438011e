// Add URL and Download File Info end to end over a real core: the menu's AddUrl command opens the window, a
// .zip address on a loopback nginx is typed and confirmed, its Download File Info window shows the size the
// server gave and the category its name gives, and Start Download has the core add, start and finish it as
// any other face's link: the file lands in the category's folder with the served bytes, and the history
// keeps the address without its login. Two windows of two addresses with one file name give two files.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/add_url_dialog.hpp"
#include "app/window/dialogs/download/add_url_window.hpp"
#include "app/window/dialogs/download/file_info_dialog.hpp"
#include "app/window/dialogs/download/file_info_window.hpp"
#include "app/window/dialogs/tests/core_passes.hpp"
#include "app/window/door/window_face.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/size_text.hpp"
#include "model/download_info.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/headless_process.hpp"
#include "testing/nginx_server.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using testing::run_until;

ViewportId info_window(std::uint32_t n) {
    return dialog_window_id(n == 1 ? std::string("file-info") : "file-info-" + std::to_string(n));
}

// The size as the window shows it: spaces doubled.
std::string shown_size(std::uint64_t bytes) {
    std::string out;
    for (char c : i18n::format_size(bytes)) out += c == ' ' ? std::string("  ") : std::string(1, c);
    return out;
}

bool finished(const testing::RealCore& core, std::uint64_t id) {
    const model::Item* item = core.find(id);
    return item == nullptr || item->status == model::DownloadStatus::Complete ||
           item->status == model::DownloadStatus::Error;
}

TEST(AddUrlDownload, ATypedZipAddressIsShownThenDownloadedWithItsBytes) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string bytes = kzo::testing::random_bytes(2 * 1024 * 1024 + 5, 31);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "pack.zip", bytes));

    testing::RealCore core{app::testing::empty_store(), app::testing::CoreFace::Attached};
    // The window's face hands the core's window requests to the frame, as the main window's frame takes them.
    const auto face = std::make_shared<WindowFace>();
    core.attach_face(face);
    std::filesystem::create_directories(core.folder() / "Downloads");
    // Nothing starts before Start Download.
    core.change_settings([](model::Settings& s) { s.start_immediately = false; });
    auto door = core.door(face.get());
    WindowsState windows;
    testing::Harness h({.gpu = false});
    const auto frame = [&](Ui& root) {
        for (const app::WindowRequest& request : door.take_window_requests())
            keep_window_request(windows, request);
        add_url_step(door, windows, root);
        file_info_step(door, windows, root);
        door.file_info().carry_out_file_info_retargets();
    };

    door.run(app::Command::plain(app::CommandKind::AddUrl), std::nullopt);
    h.run(frame, 2);
    h.focus_window(dialog_window_id(kAddUrlId), true);
    h.run_until_idle(frame);
    // A login in the address goes to the server (which ignores it), never into the history.
    std::string address = nginx->url("/pack.zip");
    address.insert(address.find("//") + 2, "user:secret@");
    h.type(address);
    h.run_until_idle(frame);
    h.key(Key::Enter);
    h.run_until_idle(frame);

    EXPECT_TRUE(core.items().empty()) << "nothing is added before File Info answers";
    ASSERT_EQ(core.file_info_windows(), 1u);
    const std::string category =
        model::category_key(door.file_info().category_of_file("pack.zip"), *core.settings());
    // The server line shows where the server is once the country table has loaded.
    ASSERT_TRUE(run_until(core, h, frame, [&] {
        const std::string shown = h.access_dump(info_window(1));
        return shown.find("Size: " + shown_size(bytes.size())) != std::string::npos &&
               shown.find("label \"this computer\" value=\"about ") != std::string::npos;
    })) << h.access_dump(info_window(1));
    const std::string dump = h.access_dump(info_window(1));
    EXPECT_NE(dump.find("combo-box \"" + category + "\""), std::string::npos) << dump;

    h.focus_window(info_window(1), true);
    h.click_node("button:Start Download");
    ASSERT_TRUE(run_until(core, h, frame, [&] { return !core.items().empty(); }));
    const std::uint64_t id = core.items().front().id;
    ASSERT_TRUE(run_until(core, h, frame, [&] { return finished(core, id); }))
        << "status " << static_cast<int>(core.items().front().status) << ", " << core.items().front().url;
    const model::Item& item = *core.find(id);
    ASSERT_EQ(item.status, model::DownloadStatus::Complete);
    EXPECT_EQ(item.dest, door.main_window().category_folder(item.category) / "pack.zip");
    EXPECT_EQ(model::category_key(item.category, *core.settings()), category);
    const auto got = platform::read_file(item.dest);
    ASSERT_TRUE(got);
    EXPECT_TRUE(*got == bytes) << "the downloaded file differs from the served one";
    EXPECT_TRUE(std::ranges::any_of(
        item.log, [](const model::LogEntry& e) { return e.second == "Added with Add URL"; }));
    EXPECT_EQ(core.settings()->url_history, std::vector<std::string>{nginx->url("/pack.zip")});
    EXPECT_FALSE(std::ranges::any_of(core.settings()->url_history, [](const std::string& e) {
        return e.find("secret") != std::string::npos;
    }));
    EXPECT_EQ(core.file_info_windows(), 0u);
    core.end_all_runs();
}

// Both windows find "pack.zip" free in the folder; each Start Download lands its own server's file.
TEST(AddUrlDownload, TwoWindowsOfOneFileNameGiveTwoFiles) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string first = kzo::testing::random_bytes(300 * 1024 + 1, 5);
    const std::string second = kzo::testing::random_bytes(200 * 1024 + 7, 6);
    std::filesystem::create_directories(nginx->root() / "a");
    std::filesystem::create_directories(nginx->root() / "b");
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "a" / "pack.zip", first));
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "b" / "pack.zip", second));

    testing::RealCore core{app::testing::empty_store()};
    core.set_headless(false);
    std::filesystem::create_directories(core.folder() / "Downloads");
    auto door = core.door();
    WindowsState windows;
    testing::Harness h({.gpu = false});
    const auto frame = [&](Ui& root) {
        file_info_step(door, windows, root);
        door.file_info().carry_out_file_info_retargets();
    };
    for (const char* path : {"/a/pack.zip", "/b/pack.zip"}) {
        ipc::IpcRequest link;
        link.url = nginx->url(path);
        link.client = std::string(ipc::kBrowserClient);
        core.take_links(link);
    }
    ASSERT_EQ(core.file_info_windows(), 2u);
    ASSERT_TRUE(run_until(core, h, frame, [&] {
        for (std::uint32_t n : {1u, 2u}) {
            const FileInfoState* s = file_info_state(h.ctx(), n);
            if (s == nullptr || s->probe != ProbeState::Sized) return false;
        }
        return true;
    }));
    EXPECT_EQ(file_info_state(h.ctx(), 1)->save_as, file_info_state(h.ctx(), 2)->save_as) << "one name";
    for (std::uint32_t n : {1u, 2u}) {
        h.focus_window(info_window(n), true);
        h.run(frame);
        h.click_node("button:Start Download");
        ASSERT_TRUE(run_until(core, h, frame, [&] { return core.file_info_windows() == 2 - n; })) << n;
    }
    for (const model::Item& item : core.items())
        ASSERT_TRUE(run_until(core, h, frame, [&] { return finished(core, item.id); }));
    ASSERT_EQ(core.items().size(), 2u);
    EXPECT_NE(core.items()[0].dest, core.items()[1].dest);
    for (std::size_t i = 0; i < 2; ++i) {
        const model::Item& item = core.items()[i];
        ASSERT_EQ(item.status, model::DownloadStatus::Complete) << item.url;
        const auto got = platform::read_file(item.dest);
        ASSERT_TRUE(got) << item.dest;
        EXPECT_TRUE(*got == (item.url.ends_with("/a/pack.zip") ? first : second)) << item.dest;
    }
    core.end_all_runs();
}

}  // namespace
}  // namespace kzo::window

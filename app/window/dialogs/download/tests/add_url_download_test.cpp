// Add URL end to end over a real core: the menu's AddUrl command opens the window, a .zip address on a
// loopback nginx is typed and confirmed, and the download is added, started and finished by the core as
// any other face's link is: the file lands in the downloads folder with the served bytes, and the history
// keeps the address without its login.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/shutdown.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/tick/background_tick.hpp"
#include "app/window/dialogs/download/add_url_dialog.hpp"
#include "app/window/dialogs/download/add_url_window.hpp"
#include "app/window/door/core_window_model.hpp"
#include "platform/fs_helpers.hpp"
#include "testing/headless_process.hpp"
#include "testing/nginx_server.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using namespace std::chrono_literals;

TEST(AddUrlDownload, ATypedZipAddressIsDownloadedWithItsBytes) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string bytes = kzo::testing::random_bytes(2 * 1024 * 1024 + 5, 31);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "pack.zip", bytes));

    app::testing::CoreFixture f;
    auto core = f.build(app::testing::empty_store());
    std::filesystem::create_directories(f.dir.path() / "Downloads");
    CoreWindowModel door(*core);
    WindowsState windows;
    testing::Harness h({.gpu = false});
    const auto frame = [&](Ui& root) { add_url_step(door, windows, root); };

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

    ASSERT_EQ(core->items.size(), 1u) << "the download was added";
    const std::uint64_t id = core->items.front().id;
    ASSERT_TRUE(app::testing::eventually(
        [&] {
            app::background_tick(core->tick_context());
            const model::Item* item = core->find_item(id);
            return item == nullptr || item->status == model::DownloadStatus::Complete ||
                   item->status == model::DownloadStatus::Error;
        },
        60s, 20ms))
        << "status " << static_cast<int>(core->items.front().status) << ", running "
        << core->jobs.has_task(id) << ", " << core->items.front().url << " to " << core->items.front().dest;
    ASSERT_TRUE(core->find_item(id));
    const model::Item& item = *core->find_item(id);
    ASSERT_EQ(item.status, model::DownloadStatus::Complete);
    EXPECT_EQ(item.dest.filename(), "pack.zip");
    EXPECT_TRUE(item.dest.string().starts_with((f.dir.path() / "Downloads").string())) << item.dest;
    const auto got = platform::read_file(item.dest);
    ASSERT_TRUE(got);
    EXPECT_TRUE(*got == bytes) << "the downloaded file differs from the served one";
    EXPECT_TRUE(std::ranges::any_of(
        item.log, [](const model::LogEntry& e) { return e.second == "Added with Add URL"; }));
    EXPECT_EQ(core->settings->url_history, std::vector<std::string>{nginx->url("/pack.zip")});
    EXPECT_FALSE(std::ranges::any_of(core->settings->url_history, [](const std::string& e) {
        return e.find("secret") != std::string::npos;
    }));
    app::testing::end_all_runs(*core);
    app::drop_app_core(std::move(core));
}

}  // namespace
}  // namespace kzo::ui

// A group of three real downloads from a loopback nginx, started together: once the last file lands, one
// "Downloads complete" window opens for the group (no single windows beside it), naming the three.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/complete/group_done_window.hpp"
#include "app/window/dialogs/tests/core_passes.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/headless_process.hpp"
#include "testing/nginx_server.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using model::DownloadStatus;

// Takes three small files the whole way from a local server's root, through the core's own
// transfers, to the group's window. The items are added stopped, then joined into one group, and
// only then resumed, so the group is complete before the first byte is asked for. Core and window
// passes run until the window is open, and the items, the files on disk and the window's text are
// checked after that. One door and one windows state serve all passes, since the frame function
// refers to them. Without nginx the test is skipped.
TEST(GroupDoneDownloads, ThreeRealDownloadsOfOneGroupOpenOneWindow) {
    KZO_SKIP_WITHOUT_NGINX();
    auto server = kzo::testing::NginxServer::start({});
    ASSERT_TRUE(server) << server.error();
    testing::RealCore core{app::testing::empty_store()};
    core.change_settings([](model::Settings& s) { s.show_complete = true; });
    const std::filesystem::path folder = core.folder() / "Downloads";
    std::filesystem::create_directories(folder);
    std::vector<std::uint64_t> ids;
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "part" + std::to_string(i) + ".bin";
        // The sizes differ by a byte, 65537, 65538 and 65539, and so does the second argument, 51
        // to 53.
        ASSERT_TRUE(platform::write_text_file(server->root() / name,
                                              kzo::testing::random_bytes(64 * 1024 + i, 50 + i)));
        model::Item item;
        item.url = server->url("/" + name);
        item.file_name = name;
        item.dest = folder / name;
        item.status = DownloadStatus::Stopped;
        ids.push_back(core.add(std::move(item)));
    }
    // The first item's id doubles as the group number. It is known only once add has returned, so
    // the group is set in a second loop; the window's id below is built from the same number.
    for (std::uint64_t id : ids) core.change_item(id, [&](model::Item& item) { item.group = ids.front(); });
    CoreWindowModel door = core.door();
    WindowsState windows;
    testing::Harness h({.gpu = false});
    const auto frame = [&](Ui& root) { (void)group_done_windows(door, windows, root); };
    const ViewportId group_window = dialog_window_id("group-done-" + std::to_string(ids.front()));
    // The command names only the first id, so the selection has to be made before it to bring in
    // the other two.
    core.select(ids, ids.front());
    door.run(app::Command::plain(app::CommandKind::Resume), ids.front());
    ASSERT_TRUE(testing::run_until(core, h, frame, [&] {
        return std::ranges::count(h.open_windows(), group_window) == 1;
    })) << "no group window";
    for (std::uint64_t id : ids) {
        EXPECT_EQ(core.find(id)->status, DownloadStatus::Complete);
        EXPECT_TRUE(std::filesystem::exists(core.find(id)->dest));
    }
    EXPECT_EQ(core.completion_windows(), 0u) << "no single window beside the group's";
    h.focus_window(group_window, true);
    h.run_until_idle(frame);
    const std::string dump = h.access_dump(group_window);
    EXPECT_NE(dump.find("downloads finished"), std::string::npos) << dump;
    // The wait above stopped at the first sight of the window; this looks again after the focus
    // and the idle passes, when a second one would have had time to open.
    EXPECT_EQ(std::ranges::count(h.open_windows(), group_window), 1);
}

}  // namespace
}  // namespace kzo::window

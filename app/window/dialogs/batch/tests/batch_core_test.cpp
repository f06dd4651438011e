// The Batch download window over a real core through the program's door: a numbered series typed into the
// window lands as files from a loopback nginx, one group, after the "Download later" question starts the
// queue they joined.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/batch/batch_window.hpp"
#include "app/window/dialogs/download/queue_pick_window.hpp"
#include "app/window/dialogs/tests/core_passes.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;

// Runs the window steps on a real core without a GPU. The order of the members matters: the door
// is made from the core, so the core comes first and is destroyed last. `frame` captures `this`,
// so the object must not be copied or moved.
struct OnTheCore {
    testing::RealCore core{app::testing::empty_store()};
    CoreWindowModel door = core.door();
    WindowsState windows;
    testing::Harness h{{.gpu = false}};
    std::function<void(Ui&)> frame = [this](Ui& root) {
        queue_pick_step(door.file_info(), windows, root);
        batch_window_step(door, windows, root);
    };
    // The body of a destructor runs before the members are destroyed, so the runs end while the
    // door and the harness still exist.
    ~OnTheCore() { core.end_all_runs(); }

    void focus(std::string_view id) {
        h.focus_window(dialog_window_id(id), true);
        h.run(frame, 2);
        h.run_until_idle(frame);
    }
    // Selects the old text first, so that typing replaces what the field held instead of adding to
    // it. The frames run between the steps let each input take effect before the next one.
    void retype(std::string_view field, std::string_view text) {
        h.click_node("text-input:" + std::string(field));
        h.run_until_idle(frame);
        h.key(Key::A, {.ctrl = true});
        h.run_until_idle(frame);
        h.type(text);
        h.run_until_idle(frame);
    }
    bool open(std::string_view id) const {
        return std::ranges::count(h.open_windows(), dialog_window_id(id)) > 0;
    }
};

TEST(BatchOnTheCore, ASeriesOfThreeFromNginxLandsAsOneGroupInTheFolder) {
    KZO_SKIP_WITHOUT_NGINX();
    auto server = kzo::testing::NginxServer::start();
    ASSERT_TRUE(server) << server.error();
    // Each file has its own content, so the comparison at the end also notices a file saved under
    // another one's name.
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "img00" + std::to_string(i) + ".jpg";
        ASSERT_TRUE(platform::write_text_file(server->root() / name, "picture " + std::to_string(i)));
    }
    OnTheCore c;
    kzo::testing::TempDir dir("batch-window");
    const fs::path folder = dir.path() / "pictures";
    // The request carries no name, so it opens an empty window and does not read the clipboard.
    c.windows.waiting.push_back({app::WindowKind::Batch});
    c.h.run(c.frame, 2);
    c.focus(kBatchId);
    // Typed without a click: the window puts its first focus on the address by itself.
    c.h.type(server->url("/img*.jpg"));
    c.h.run_until_idle(c.frame);
    c.retype("From:", "1");
    c.retype("To:", "3");
    // Three digits turn 1 to 3 into img001.jpg to img003.jpg, the names written to the server's
    // root above.
    c.retype("Wildcard size", "3");
    c.retype("Save to:", folder.string());
    c.h.click_node("button:OK");
    c.h.run_until_idle(c.frame);
    EXPECT_FALSE(c.open(kBatchId));
    ASSERT_EQ(c.core.items().size(), 3u);
    // The id of the first item serves as the group of all three, the first one included.
    const std::uint64_t first = c.core.items().front().id;
    for (const model::Item& item : c.core.items()) EXPECT_EQ(item.group, first) << "one group";
    // The settings ask which queue; the main one, started now.
    ASSERT_TRUE(c.open(kQueuePickId));
    c.focus(kQueuePickId);
    c.h.click_node("check-box:Start the queue now");
    c.h.run_until_idle(c.frame);
    c.h.click_node("button:OK");
    c.h.run_until_idle(c.frame);
    // Downloads go on outside the frames, so the test keeps running both until every item is
    // complete; on failure the server's log shows which requests arrived.
    ASSERT_TRUE(testing::run_until(c.core, c.h, c.frame, [&] {
        return std::ranges::all_of(c.core.items(), [](const model::Item& item) {
            return item.status == model::DownloadStatus::Complete;
        });
    })) << server->access_log();
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "img00" + std::to_string(i) + ".jpg";
        EXPECT_EQ(platform::read_file(folder / name).value_or(""), "picture " + std::to_string(i)) << name;
    }
}

}  // namespace
}  // namespace kzo::window

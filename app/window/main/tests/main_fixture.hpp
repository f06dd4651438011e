#pragma once
// A main window over a bare core of its own (a list and settings, no threads), drawn by the harness through
// the door, and the downloads the tests put in its list: one in each state the list and the menus tell apart.

#include <memory>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/main_window.hpp"
#include "app/window/main/main_window_layout.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "testing/environment.hpp"
#include "testing/temp_dir.hpp"
#include "ui/core/images/image_cache.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window::main_testing {

inline model::Item download(std::uint64_t id, std::string name, model::DownloadStatus status,
                            std::optional<std::uint64_t> size = 1000, std::uint64_t done = 0) {
    model::Item item;
    item.id = id;
    item.url = "https://example.test/" + name;
    item.file_name = std::move(name);
    item.dest = "/tmp/kzo-downloads/" + item.file_name;
    item.status = status;
    item.size = size;
    item.downloaded = done;
    item.added = "Mar 07 14:05:09 2025";
    return item;
}

// Waiting, downloading at 40 %, stopped, complete, failed, complete and damaged, a torrent being moved.
inline std::vector<model::Item> every_state() {
    using S = model::DownloadStatus;
    std::vector<model::Item> items{download(1, "setup.exe", S::Queued),
                                   download(2, "movie.mkv", S::Downloading, 1000, 400),
                                   download(3, "notes.pdf", S::Stopped, std::nullopt, 0),
                                   download(4, "song.mp3", S::Complete, 1000, 1000),
                                   download(5, "broken.zip", S::Error, 1000, 10),
                                   download(6, "archive.rar", S::Complete, 1000, 1000),
                                   download(7, "linux.iso", S::Complete, 1000, 1000)};
    items[4].error = "The server answered 404";
    items[5].damaged = true;
    items[6].torrent = model::TorrentSpec{};
    items[6].move_from = "/tmp/old/linux.iso";
    return items;
}

struct MainHarness {
    // Only the built-in file icons: the desktop's come in their own time.
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    testing::Harness h;
    testing::RealCore core{app::testing::CoreUnderWindow::Bare{}};
    MainWindow window;
    // A real start always has a download folder; links added without one go there.
    kzo::testing::TempDir downloads{"main-harness"};

    explicit MainHarness(testing::HarnessOptions options = {.root_size = {1000, 600}}) : h(options) {
        core.set_download_folder(downloads.path());
        // Dates and times in one fixed form, whatever the locale the tests run under.
        core.change_settings([](model::Settings& s) {
            s.regional = {true, model::DateOrder::Mdy, false, 0};
        });
    }

    // The layout over the harness's core through the door, as the program's frame draws it.
    void layout(Ui& ui) {
        auto door = core.door();
        main_window_layout(door, window, ui, ui.max_rect());
    }
    std::function<void(Ui&)> ui() {
        return [this](Ui& ui) { layout(ui); };
    }
    void run(int passes = 1) { h.run(ui(), passes); }
    // Passes until nothing waits, the pictures decoded on the images thread included.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            h.run_until_idle(ui());
            if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
        }
        h.run_until_idle(ui());
    }
    void with_items(std::vector<model::Item> items) {
        const std::uint64_t next_id = items.size() + 1;
        core.replace_items(std::move(items), next_id);
    }
    void select(std::vector<std::uint64_t> ids) {
        const std::optional<std::uint64_t> focus =
            ids.empty() ? std::nullopt : std::optional<std::uint64_t>(ids.front());
        core.select(std::move(ids), focus);
    }
    std::optional<app::CommandKind> pending() const {
        if (!window.layout.pending) return std::nullopt;
        return window.layout.pending->command.kind;
    }
};

}  // namespace kzo::window::main_testing

// What the window asks of the core beside the commands: a file handed to the desktop, a download set to
// wait for a new address, a progress window made or shown again.

#include "app/core/desktop/window_asks.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/tests/fakes/fake_ports.hpp"

namespace kzo::app {
namespace {

using testing::CommandCore;
using S = model::DownloadStatus;

// Matches the whole text of the log line, so it has to be kept equal to the untranslated message
// that wait_for_new_address writes.
long waiting_lines(const model::Item& item) {
    return std::ranges::count_if(item.log, [](const model::LogEntry& line) {
        return line.second == "Waiting for a new address from the browser";
    });
}

TEST(WindowAsks, OnlyAnIdleUnfinishedDownloadWaitsForANewAddressAndSaysItOnce) {
    struct Case {
        const char* what;
        S status;
        bool running, waits;
    };
    const Case cases[] = {
        {"stopped", S::Stopped, false, true},    {"failed", S::Error, false, true},
        {"queued", S::Queued, false, true},      {"running", S::Downloading, true, false},
        {"finished", S::Complete, false, false},
    };
    for (const Case& c : cases) {
        // A new core for each case, so neither log lines nor the revision carry over.
        CommandCore core;
        core.add(1, c.status);
        if (c.running) core.run(1);
        // Read after the setup, so that only the two calls below can move it.
        const std::uint64_t revision = core.core->list_revision();
        wait_for_new_address(*core.core, core.core->jobs, 1);
        // The second call meets a download that already waits and must not log the line again.
        wait_for_new_address(*core.core, core.core->jobs, 1);
        const model::Item& item = *core.core->find_item(1);
        EXPECT_EQ(item.waits_for_address, c.waits) << c.what;
        EXPECT_EQ(waiting_lines(item), c.waits ? 1 : 0) << c.what;
        EXPECT_EQ(core.core->list_revision() != revision, c.waits) << c.what << ": saved when it changed";
    }
    CommandCore none;
    // The list is empty, so id 9 finds no item and the revision stays at 0.
    wait_for_new_address(*none.core, none.core->jobs, 9);  // gone from the list: nothing, and no crash
    EXPECT_EQ(none.core->list_revision(), 0u);
}

TEST(WindowAsks, AProgressWindowIsMadeOnceShownAgainWhenHiddenAndElseBroughtForward) {
    CommandCore c;
    c.add(1, S::Downloading);
    // The settings are shared as const, so a changed copy replaces the whole object.
    c.core->settings = std::make_shared<const model::Settings>([] {
        model::Settings s = model::default_settings();
        s.show_complete = false;
        return s;
    }());
    auto& windows = c.core->commands.starting.progress_windows;
    // The result is true only when the window was already visible; making one gives false.
    EXPECT_FALSE(show_progress_window(*c.core, c.core->commands.starting, *c.core->settings, 1)) << "made";
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].id, 1u);
    EXPECT_FALSE(windows[0].show_complete) << "the settings' choice at the time";
    EXPECT_TRUE(show_progress_window(*c.core, c.core->commands.starting, *c.core->settings, 1))
        << "showing already: to the front";
    // Set by hand to stand for a hidden window. The next call clears the flag on the same entry
    // instead of adding a second.
    windows[0].hidden = true;
    EXPECT_FALSE(show_progress_window(*c.core, c.core->commands.starting, *c.core->settings, 1))
        << "shown again";
    EXPECT_FALSE(windows[0].hidden);
    EXPECT_EQ(windows.size(), 1u);
    // Id 9 was never added, so no window may be made for it.
    EXPECT_FALSE(show_progress_window(*c.core, c.core->commands.starting, *c.core->settings, 9));
    EXPECT_EQ(windows.size(), 1u) << "none for a download gone from the list";
}

TEST(WindowAsks, OpenHandsOnlyAFinishedDownloadsFileToTheServices) {
    CommandCore c;
    auto services = std::make_shared<testing::FakePorts>();
    std::vector<std::pair<std::filesystem::path, bool>> opened;
    // Records each call with its flag, so the test sees both which file was handed over and
    // whether it counted as moved away.
    services->desktop().on.open_file = [&](const std::filesystem::path& file, bool away) {
        opened.emplace_back(file, away);
    };
    use_services(*c.core, services);
    // The stopped download gets a path too, so its status is the only reason left for not opening
    // it.
    c.core->edit(c.add(1, S::Stopped).id, [&](model::Item& held) { held.dest = "/d/one.bin"; });
    const model::Item& done = c.add(2, S::Complete);
    c.core->edit(done.id, [&](model::Item& held) {
        held.dest = "/d/two.bin";
        held.moved_away = true;
    });
    // One stopped, one finished and one unknown id: only 2 reaches the port, with its moved_away
    // flag intact.
    for (const std::uint64_t id : {1, 2, 9})
        open_download_file(*c.core, *c.core->ports.desktop, c.core->jobs, id, FileAction::Open);
    EXPECT_EQ(opened, (std::vector<std::pair<std::filesystem::path, bool>>{{"/d/two.bin", true}}));
}

}  // namespace
}  // namespace kzo::app

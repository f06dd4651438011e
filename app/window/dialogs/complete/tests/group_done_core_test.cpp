// The group's window on the real core through the program's door: a group of three finished downloads
// opens one "Downloads complete" window; "For 30 minutes" closes it, keeps the snooze in the settings and
// holds the next group's window back, counting its downloads, until the half hour is over.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/complete/group_done_window.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using model::DownloadStatus;

// Drives group_done_windows against a real core whose clock is a fake one, so half an hour passes
// by moving the clock and not by waiting. Items enter the core already complete, and one tick then
// hands over all their ids together. Every pass asks the core for a new door, while the windows'
// state lives in the fixture and carries over from pass to pass. The steps of the test depend on
// each other: the snooze picked in the first group's window is what the second group meets, and
// the third comes after it has run out.
struct OnTheCore {
    platform::FakeClock clock;
    // The core is given the clock's address, so the clock is declared before it: members are built
    // in this order and destroyed in reverse, and the clock outlives the core.
    testing::RealCore core{app::testing::empty_store(), app::testing::CoreFace::Recording, &clock};
    WindowsState state;

    OnTheCore() {
        core.change_settings([](model::Settings& s) { s.show_complete = true; });
    }
    // A group whose downloads all finished in one tick.
    void finish_group(std::uint64_t group, std::vector<std::uint64_t> ids) {
        for (std::uint64_t id : ids) {
            model::Item item;
            item.id = id;
            item.url = "https://example.test/f" + std::to_string(id);
            item.file_name = "f" + std::to_string(id) + ".bin";
            item.dest = core.folder() / item.file_name;
            item.status = DownloadStatus::Complete;
            item.group = group;
            item.size = 1000;
            core.append(item);
        }
        core.tick_finished(ids);
    }
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) {
            auto door = core.door();
            (void)group_done_windows(door, state, root);
        };
    }
    // Whole seconds on the fake clock, the unit complete_snoozed_until is compared in.
    std::int64_t unix_now() const {
        return std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch())
            .count();
    }
};

// Counts only the groups this test finishes, because open_windows() lists the main window and an
// open menu too. A further group number has to be added here, or its window goes uncounted.
std::size_t group_windows(const testing::Harness& h) {
    const auto open = h.open_windows();
    return static_cast<std::size_t>(std::ranges::count_if(open, [](ViewportId vp) {
        return vp == dialog_window_id("group-done-7") || vp == dialog_window_id("group-done-8") ||
               vp == dialog_window_id("group-done-9");
    }));
}

TEST(GroupDoneOnTheCore, OneWindowForThreeThenASnoozeHoldsTheNextGroupBack) {
    OnTheCore c;
    testing::Harness h({.gpu = false});
    c.finish_group(7, {1, 2, 3});
    ASSERT_EQ(c.core.completion_reports(), 1u);
    EXPECT_EQ(c.core.completion_windows(), 0u) << "no single window beside the group's";
    h.run(c.frame(), 2);
    EXPECT_EQ(group_windows(h), 1u);
    h.focus_window(dialog_window_id("group-done-7"), true);
    h.run_until_idle(c.frame());
    EXPECT_NE(h.access_dump(dialog_window_id("group-done-7")).find("downloads finished"), std::string::npos);

    h.click_node("button:Snooze");
    h.run_until_idle(c.frame());
    h.click_node("menu-item:For 30 minutes");
    h.run_until_idle(c.frame());
    EXPECT_EQ(group_windows(h), 0u);
    EXPECT_EQ(c.core.completion_reports(), 0u);
    // 30 minutes are 1800 seconds. The exact comparison works because the clock is not moved
    // between the click and this line.
    EXPECT_EQ(c.core.settings()->complete_snoozed_until, std::optional<std::int64_t>(c.unix_now() + 1800));

    c.finish_group(8, {4, 5});
    h.run_until_idle(c.frame());
    EXPECT_EQ(c.core.completion_reports(), 0u) << "held back while snoozed";
    EXPECT_EQ(group_windows(h), 0u);
    // Downloads are counted, not groups: ids 4 and 5 make 2, and the three of group 7 finished
    // before the snooze began.
    EXPECT_EQ(c.core.door().tray().finished_while_snoozed(), 2u);

    // One minute more than the snooze, so the result does not hang on the exact second it ends.
    c.clock.advance(31min);
    c.core.tick_snooze();
    c.finish_group(9, {6, 7});
    h.run(c.frame(), 2);
    // The count covers all three groups, so 1 also means that group 8, held back earlier, gets no
    // late window beside this one.
    EXPECT_EQ(group_windows(h), 1u) << "after the half hour the next group has its window";
}

}  // namespace
}  // namespace kzo::window

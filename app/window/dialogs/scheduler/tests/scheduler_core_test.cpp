// The Scheduler over a real core through the program's door: a queue started from the window runs its
// downloads from a loopback nginx to the end, a schedule applied lands in the list file, and Apply stops a
// running queue deleted in the window while the other running queue keeps running.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/confirm/confirm_window.hpp"
#include "app/window/dialogs/scheduler/scheduler_window.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/nginx_server.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;

// Drives the Scheduler window without a GPU against a real core, so that a test clicks in the
// window and then looks at the door's list or at the file. OnTheCore ties together the core, its
// door, the windows' state and a frame function that runs scheduler_step over them. A test fills
// the core first, opens the window with a request, then clicks and lets the frames go idle before
// it reads a result. Downloads and saving also need ticks of the core, which run_until gives. The
// last test calls app::tree_after_queues_replaced directly and opens no window.
struct OnTheCore {
    testing::RealCore core{app::testing::empty_store()};
    CoreWindowModel door = core.door();
    WindowsState windows;
    testing::Harness h{{.gpu = false}};
    // The function keeps `this`, so the object must stay where it was made: a copy's frame would
    // still step the first one's door and windows.
    std::function<void(Ui&)> frame = [this](Ui& root) { (void)scheduler_step(door, windows, root); };

    // The request is only put in the waiting list here. Frames must run before the window it asks
    // for is there to take the focus, and the idle run then lets its layout settle before the
    // first click.
    void open(app::WindowRequest r) {
        windows.waiting.push_back(std::move(r));
        h.run(frame, 2);
        h.focus_window(dialog_window_id(kSchedulerId), true);
        h.run_until_idle(frame);
    }
    // Each try ticks the core before it draws, so that the frame and then `done` see what the core
    // has just finished. The result must be asserted, since false means that the time ran out.
    bool run_until(const std::function<bool()>& done) {
        return app::testing::eventually(
            [&] {
                core.run_tick();
                h.run(frame);
                return done();
            },
            60s, 20ms);
    }
    // A name that is not there gives the number of queues, so check the result against the size
    // before using it as an index.
    std::size_t queue_named(const std::string& name) const {
        const auto& qs = door.list().queues();
        return static_cast<std::size_t>(std::ranges::find(qs, name, &model::Queue::name) - qs.begin());
    }
};

TEST(SchedulerOnTheCore, StartNowRunsTheQueuesDownloadsFromNginx) {
    KZO_SKIP_WITHOUT_NGINX();
    auto server = kzo::testing::NginxServer::start();
    ASSERT_TRUE(server) << server.error();
    OnTheCore c;
    const std::filesystem::path folder = c.core.folder() / "Downloads";
    std::filesystem::create_directories(folder);
    std::vector<std::uint64_t> ids;
    for (const std::string name : {"one.bin", "two.bin"}) {
        ASSERT_TRUE(platform::write_text_file(server->root() / name, "bytes of " + name));
        model::Item item;
        item.url = server->url("/" + name);
        item.file_name = name;
        item.dest = folder / name;
        // Both downloads go in stopped, so it is the queue's start that brings them to Complete.
        item.status = model::DownloadStatus::Stopped;
        ids.push_back(c.core.add(std::move(item)));
    }
    model::Queue night;
    night.name = "Night";
    // Four is unlike the 1 typed below, so the later check can tell that the edit was applied
    // before the start.
    night.files_at_once = 4;
    night.items = ids;
    c.core.add_queue(night);
    // The two built-in queues hold places 0 and 1, so the added queue is number 2.
    c.open({app::WindowKind::Scheduler, 2, "files"});
    // Files at once 1, then Start now: applied first, then started.
    c.h.click_node("text-input:Download files at the same time");
    c.h.key(Key::A, {.ctrl = true}).key(Key::Backspace).type("1");
    c.h.run_until_idle(c.frame);
    c.h.click_node("button:Start now");
    c.h.run_until_idle(c.frame);
    const std::size_t q = c.queue_named("Night");
    ASSERT_LT(q, c.door.list().queues().size());
    EXPECT_EQ(c.door.list().queues()[q].files_at_once, 1u);
    ASSERT_TRUE(c.run_until([&] {
        return std::ranges::all_of(ids, [&](std::uint64_t id) {
            return c.core.find(id)->status == model::DownloadStatus::Complete;
        });
    })) << server->access_log();
    for (const std::string name : {"one.bin", "two.bin"})
        EXPECT_EQ(platform::read_file(folder / name).value_or(""), "bytes of " + name);
}

TEST(SchedulerOnTheCore, AnAppliedScheduleIsInTheListFile) {
    OnTheCore c;
    c.open({app::WindowKind::Scheduler, 0, "schedule"});
    c.h.click_node("check-box:Start download at");
    c.h.run_until_idle(c.frame);
    c.h.click_node("check-box:Hang up modem when done");
    c.h.run_until_idle(c.frame);
    c.h.click_node("button:Close");
    c.h.run_until_idle(c.frame);
    ASSERT_TRUE(c.door.list().queues()[0].schedule.start_at);
    // No time is typed in this test: 23:00:00 is what ticking the box alone gives the queue.
    EXPECT_EQ(*c.door.list().queues()[0].schedule.start_at, (model::TimeOfDay{23, 0, 0}));
    EXPECT_TRUE(c.door.list().queues()[0].schedule.hang_up);
    ASSERT_TRUE(c.core.save_list());
    // The file is read again after each tick until the text is there, so the test does not depend
    // on the save being done when save_list returns.
    ASSERT_TRUE(c.run_until([&] {
        const std::string text = platform::read_file(c.core.list_file()).value_or("");
        return text.find("\"hang_up\": true") != std::string::npos;
    })) << platform::read_file(c.core.list_file()).value_or("");
}

TEST(SchedulerOnTheCore, ApplyStopsARunningQueueDeletedInTheWindowOnly) {
    OnTheCore c;
    for (const std::string name : {"Night", "Day"}) {
        model::Queue q;
        q.name = name;
        q.files_at_once = 4;
        c.core.add_queue(q);
    }
    // One flag for each queue in list order: the two built-in ones, Night, Day. Deleting Night
    // takes its flag out too, so {true, false, true, true} becomes {true, false, true} and Day
    // moves from place 3 to 2.
    c.core.set_queues({true, false, true, true});
    c.open({app::WindowKind::Scheduler, 2, "schedule"});
    c.h.click_node("button:Delete");
    c.h.run_until_idle(c.frame);
    c.h.click_node("button:Yes");
    c.h.run_until_idle(c.frame);
    c.h.click_node("button:Apply");
    c.h.run_until_idle(c.frame);
    const auto& queues = c.door.list().queues();
    ASSERT_EQ(queues.size(), 3u);
    EXPECT_EQ(queues[2].name, "Day");
    EXPECT_EQ(c.door.list().queue_running, (std::vector<bool>{true, false, true}))
        << "the others keep running by name";
}

TEST(SchedulerOnTheCore, TheMainTreeFollowsAMovedQueueByName) {
    const std::vector<std::string> before{"Main download queue", "Synchronization queue", "Night", "Day"};
    std::vector<model::Queue> after(3);
    after[0].name = "Main download queue";
    after[1].name = "Synchronization queue";
    after[2].name = "Day";
    app::TreeChoice chosen;
    chosen.kind = app::TreeChoice::Kind::Queue;
    chosen.queue = 3;
    // Place 3 was Day in `before`, and Day is at place 2 in `after`, so the choice moves with the
    // name.
    EXPECT_EQ(app::tree_after_queues_replaced(chosen, before, after).queue, 2u);
    chosen.queue = 2;
    // Place 2 was Night, which `after` no longer has, so the choice falls back to All although
    // another queue now stands at that place.
    EXPECT_EQ(app::tree_after_queues_replaced(chosen, before, after).kind, app::TreeChoice::Kind::All);
}

}  // namespace
}  // namespace kzo::window

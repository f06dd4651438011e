// The main window's update over the fake door: its steps ask the door in the window table's order (the head,
// the queue pick before Add URL, Download File Info before the certificate question and its re-targets, the
// completion windows last); popups held while the screen is locked come out one at a time once it has been
// unlocked for a second, 250 ms apart, in the order they first asked; a popup showing when the screen locks
// stays open.

#include "app/window/main/window_update.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/core/jobs/archive_tests.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/complete/download_complete_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using testing::Harness;

// Notes the first ask of each step's question in a frame.
class OrderDoor : public testing::FakeWindowModel {
  public:
    mutable std::vector<std::string> asked;

    std::optional<app::ProgramRelease> take_update_offer() override {
        note("updates");
        return FakeWindowModel::take_update_offer();
    }
    std::vector<app::DuplicatePrompt> take_duplicate_prompts() override {
        note("duplicate");
        return FakeWindowModel::take_duplicate_prompts();
    }
    const app::PendingQueuePick* queue_pick_question() const override {
        note("queue-pick");
        return FakeWindowModel::queue_pick_question();
    }
    const app::CnlSitePrompt* cnl_site_prompt() const override {
        note("cnl-site");
        return FakeWindowModel::cnl_site_prompt();
    }
    std::optional<std::string> seven_zip_needed() const override {
        note("needs-7zip");
        return FakeWindowModel::seven_zip_needed();
    }
    const app::DamagedRequest* damaged_archive_question() const override {
        note("damaged-archive");
        return FakeWindowModel::damaged_archive_question();
    }
    const app::PasswordWait* archive_password_question() const override {
        note("archive-password");
        return FakeWindowModel::archive_password_question();
    }
    const app::DeleteCategoryConfirmation* delete_category_question() const override {
        note("delete-category");
        return FakeWindowModel::delete_category_question();
    }
    const app::DeleteConfirmation* delete_question() const override {
        note("confirm-delete");
        return FakeWindowModel::delete_question();
    }
    const app::LimitNotice* limit_notice() const override {
        note("limit-notice");
        return FakeWindowModel::limit_notice();
    }
    const app::TurnOffCountdown* turn_off_countdown() const override {
        note("turn-off");
        return FakeWindowModel::turn_off_countdown();
    }
    std::optional<app::Notice> take_posted_notice() override {
        note("notice");
        return FakeWindowModel::take_posted_notice();
    }
    const std::vector<app::WaitingLink>& file_info_links() const override {
        note("file-info");
        return FakeWindowModel::file_info_links();
    }
    const app::CertQuestion* cert_question() const override {
        note("cert-warning");
        return FakeWindowModel::cert_question();
    }
    void carry_out_file_info_retargets() override {
        note("re-targets");
        FakeWindowModel::carry_out_file_info_retargets();
    }
    std::vector<app::ProgressWindowState>& progress_windows() override {
        note("progress");
        return FakeWindowModel::progress_windows();
    }
    std::vector<app::CompleteWindowState>& complete_windows() override {
        note("complete");
        return FakeWindowModel::complete_windows();
    }
    std::vector<app::CompleteSummaryState>& finished_groups() override {
        note("group-done");
        return FakeWindowModel::finished_groups();
    }

    // The frame's window requests: the Add URL step asks the door nothing of its own, so it is noted at the
    // first ask after its request has left them.
    const WindowsState* frame_windows = nullptr;
    mutable bool add_url_taken = false;

  private:
    void note(const char* step) const {
        const auto add_url = [](const app::WindowRequest& r) { return r.kind == app::WindowKind::AddUrl; };
        if (frame_windows && !add_url_taken && std::ranges::none_of(frame_windows->waiting, add_url)) {
            add_url_taken = true;
            asked.emplace_back("add-url");
        }
        if (std::ranges::find(asked, step) == asked.end()) asked.emplace_back(step);
    }
};

TEST(WindowUpdate, StepsAskInTheWindowTablesOrder) {
    const std::vector<std::string> table{
        "updates",           // the head: the Help menu's windows, then the queued hand-offs
        "duplicate",         //
        "queue-pick",        // 1
        "cnl-site",          // 3
        "needs-7zip",        // 4
        "damaged-archive",   // 5
        "archive-password",  // 6
        "delete-category",   // 7
        "add-url",           // 8
        "confirm-delete",    // 9
        "limit-notice",      // 11
        "turn-off",          // 12
        "notice",            // 15
        "file-info",         // after 27: Download File Info, the certificate question, the re-targets
        "cert-warning",      //
        "re-targets",        //
        "progress",          // 28
        "complete",          // 29
        "group-done",        // 30
    };
    OrderDoor door;
    // Waiting in the same frame: the queue pick and Add URL, a File Info window and a certificate question.
    door.queue_pick = app::PendingQueuePick{{4}, {"Main queue"}, {"folder"}, 0, false};
    door.open_info(1, "https://files.example.org/pack.zip");
    door.cert_questions.push_back(app::CertQuestion{});
    WindowsState windows;
    door.frame_windows = &windows;
    Harness h({.gpu = false});
    windows.clock = &h.clock();
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        door.asked.clear();
        door.add_url_taken = false;
        windows.waiting.push_back({app::WindowKind::AddUrl});
        h.run([&](Ui& root) { (void)main_window_update(door, windows, root); });
        EXPECT_EQ(door.asked, table);
    }
}

bool shown(const Harness& h, std::string_view id) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, dialog_window_id(id)) != open.end();
}

app::CompleteWindowState finished(std::uint64_t id) {
    app::CompleteWindowState s;
    s.id = id;
    s.address = "https://files.example.test/pack-" + std::to_string(id) + ".zip";
    s.path = "/home/user/Downloads/pack-" + std::to_string(id) + ".zip";
    s.size = 1024 * 1024;
    return s;
}

struct HeldPopups {
    testing::FakeWindowModel door;
    WindowsState windows;
    Harness h{{.gpu = false}};

    HeldPopups() {
        door.change_settings([](model::Settings& s) { s.hold_popups = true; });
        windows.clock = &h.clock();
    }
    void frame() {
        h.run([&](Ui& root) { (void)main_window_update(door, windows, root); });
    }
    // The three popups, by their window ids, that show now.
    std::string showing() const {
        std::string out;
        for (const char* id : {"damaged-archive", "limit-notice", "complete-7"})
            if (shown(h, id)) out += std::string(out.empty() ? "" : " ") + id;
        return out;
    }
    void ask(std::string_view which) {
        if (which == "damaged-archive") door.damaged = app::DamagedRequest{{3}, "pack.zip"};
        if (which == "limit-notice") door.limit = app::LimitNotice{"cap", "resume"};
        if (which == "complete-7") door.completes.push_back(finished(7));
    }
};

// Unlocked at t: nothing for a whole second, then one popup per 250 ms. Asked in one frame they queue in the
// table's order; asked one frame after the other, in the order they asked.
TEST(WindowUpdate, HeldPopupsComeOutOneAtATimeOnceTheScreenIsUnlocked) {
    struct Case {
        const char* name;
        bool one_frame;
        std::vector<std::string> asks;
        std::vector<std::string> out;  // what shows after each release
    };
    const Case cases[] = {
        {"asked in one frame",
         true,
         {"complete-7", "limit-notice", "damaged-archive"},
         {"damaged-archive", "damaged-archive limit-notice", "damaged-archive limit-notice complete-7"}},
        {"asked one a frame",
         false,
         {"complete-7", "limit-notice", "damaged-archive"},
         {"complete-7", "limit-notice complete-7", "damaged-archive limit-notice complete-7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldPopups p;
        p.windows.screen_locked = true;
        p.frame();
        for (const std::string& which : c.asks) {
            p.ask(which);
            if (!c.one_frame) p.frame();
        }
        for (int i = 0; i < 4; ++i) {
            p.frame();
            p.h.clock().advance(400ms);
        }
        EXPECT_EQ(p.showing(), "") << "held while the screen is locked";
        ASSERT_EQ(p.windows.hold.held.size(), 3u);
        p.windows.screen_locked = false;
        p.frame();
        EXPECT_EQ(p.showing(), "") << "the moment it is unlocked";
        p.h.clock().advance(900ms);
        p.frame();
        EXPECT_EQ(p.showing(), "") << "within the first second";
        p.h.clock().advance(100ms);
        p.frame();
        EXPECT_EQ(p.showing(), c.out[0]) << "a whole second after";
        p.h.clock().advance(200ms);
        p.frame();
        EXPECT_EQ(p.showing(), c.out[0]) << "200 ms after the first";
        p.h.clock().advance(50ms);
        p.frame();
        EXPECT_EQ(p.showing(), c.out[1]);
        p.frame();
        EXPECT_EQ(p.showing(), c.out[1]) << "another frame at the same time";
        p.h.clock().advance(250ms);
        p.frame();
        EXPECT_EQ(p.showing(), c.out[2]);
        EXPECT_TRUE(p.windows.hold.held.empty());
    }
}

TEST(WindowUpdate, APopupShowingWhenTheScreenLocksStaysOpen) {
    HeldPopups p;
    p.ask("damaged-archive");
    p.frame();
    ASSERT_EQ(p.showing(), "damaged-archive");
    p.windows.screen_locked = true;
    p.ask("limit-notice");
    for (int i = 0; i < 4; ++i) {
        p.frame();
        EXPECT_EQ(p.showing(), "damaged-archive") << "frame " << i;
        p.h.clock().advance(600ms);
    }
    EXPECT_EQ(p.windows.hold.held, (std::vector<PopupKey>{{3, 0}}));
}

}  // namespace
}  // namespace kzo::window

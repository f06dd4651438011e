// The duplicate window over a real application object: it asks about links and videos, answers through the
// door and waits while the screen is locked; windows of one kind take the smallest free number and open
// apart.

#include "app/window/frames/secondary_windows.hpp"
#include "app/window/frames/tests/frames_update.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "app/core/intake/upkeep/worker_notices.hpp"
#include "app/core/ports/service_callbacks.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/tests/fakes/fake_ports.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/open_windows.hpp"
#include "app/window/frames/popup_hold.hpp"
#include "app/window/frames/window_numbers.hpp"
#include "app/window/messages/download/message_windows.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "i18n/message_format.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/eventually.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using testing::Harness;

// The duplicate window over a core holding the download asked for again.
class DuplicateWindowTest : public ::testing::Test {
  protected:
    void TearDown() override { core.reset(); }

    std::function<void(Ui&)> frame() {
        return [this](Ui& root) {
            auto door = core->door();
            testing::frames_update(door, state, root);
        };
    }
    static ViewportId window() { return dialog_window_id("duplicate"); }
    bool shown(Harness& h) const {
        const std::vector<ViewportId> open = h.ctx().open_windows();
        return std::ranges::find(open, window()) != open.end();
    }
    // Made anew for each case of a table.
    std::unique_ptr<testing::RealCore> core;
    WindowsState state;
};

// A link handed in again while its download is listed: the duplicate window asks, and each answer does
// what its option says.
class DuplicateWindow : public DuplicateWindowTest {
  protected:
    void SetUp() override {
        core = std::make_unique<testing::RealCore>(app::testing::empty_store());
        model::Item old;
        old.url = kUrl;
        old.file_name = "report.pdf";
        old.dest = core->folder() / "report.pdf";
        old.status = model::DownloadStatus::Stopped;
        core->add(std::move(old));
    }
    // The link handed in from the command line, and the window it opens.
    void hand_in(Harness& h) {
        ipc::IpcRequest request;
        request.url = kUrl;
        request.later = true;
        core->take_links(std::move(request));
        h.run(frame(), 2);
        h.focus_window(window(), true);
        h.run_until_idle(frame());
    }
    static constexpr const char* kUrl = "http://127.0.0.1:9/report.pdf";
};

TEST_F(DuplicateWindow, AsksWithTheListedNameAndTheFirstOptionChosen) {
    Harness h({.gpu = false});
    hand_in(h);
    ASSERT_TRUE(shown(h));
    const std::string dump = h.access_dump(window());
    EXPECT_NE(dump.find("window \"Duplicate download link\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("radio-button \"Add the duplicate with a numbered file name\" checked"),
              std::string::npos)
        << dump;
    EXPECT_NE(h.shape_dump(window()).find("This address is already in the list of downloads:"),
              std::string::npos);
    EXPECT_NE(h.shape_dump(window()).find("report.pdf"), std::string::npos);
    EXPECT_NE(dump.find("label \"This address is already in the list of downloads:\""), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("label \"report.pdf\""), std::string::npos) << dump;
    EXPECT_EQ(core->items().size(), 1u) << "nothing is added while it asks";
}

// A choice longer than the window goes on over a second line: in German each is painted whole, none is
// shortened, and the buttons stay below them.
TEST_F(DuplicateWindow, EveryChoiceIsShownWholeInGerman) {
    const std::size_t before = i18n::language_index();
    const auto& table = i18n::language_table();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table.code_of(i) == "de") i18n::set_active_language(i);
    Harness h({.gpu = false});
    hand_in(h);
    ASSERT_TRUE(shown(h));
    const std::string shapes = h.shape_dump(window());
    i18n::set_active_language(before);
    EXPECT_EQ(shapes.find("...\""), std::string::npos) << shapes;
    EXPECT_NE(shapes.find("sonst fortsetzen.\""), std::string::npos) << shapes;
    EXPECT_NE(shapes.find("\"Abbrechen\""), std::string::npos) << shapes;
}

TEST_F(DuplicateWindow, EachAnswerDoesWhatItSays) {
    struct Case {
        const char* name;
        std::optional<std::string> radio;  // clicked before OK; none: Cancel
        std::size_t items;                 // listed afterwards
        bool old_kept;
        bool resumed;  // the old download was started again
    };
    const Case cases[] = {
        {"cancel skips", std::nullopt, 1, true, false},
        {"numbered adds again", "radio-button:Add the duplicate with a numbered file name", 2, true, false},
        {"overwrite replaces", "radio-button:Add the duplicate and overwrite the existing file", 1, false,
         false},
        {"resume the old one",
         "radio-button:If existing file is complete, show download complete dialog; otherwise resume it.", 1,
         true, true},
    };
    for (const Case& c : cases) {
        TearDown();
        state = WindowsState{};
        SetUp();
        const std::uint64_t old = core->items().front().id;
        Harness h({.gpu = false});
        hand_in(h);
        ASSERT_TRUE(shown(h)) << c.name;
        if (c.radio) {
            h.click_node(*c.radio);
            h.run_until_idle(frame());
            h.click_node("button:OK");
        } else {
            h.click_node("button:Cancel");
        }
        h.run_until_idle(frame());
        EXPECT_FALSE(shown(h)) << c.name;
        EXPECT_FALSE(state.duplicate_prompt) << c.name;
        EXPECT_EQ(core->items().size(), c.items) << c.name;
        EXPECT_EQ(core->find(old) != nullptr, c.old_kept) << c.name;
        const model::Item* kept = core->find(old);
        EXPECT_EQ(kept && kept->status != model::DownloadStatus::Stopped, c.resumed) << c.name;
        for (const model::Item& item : core->items()) EXPECT_EQ(item.url, kUrl) << c.name;
    }
}

TEST_F(DuplicateWindow, AWaitingLinkWhoseDownloadWentIsAddedWithoutAsking) {
    Harness h({.gpu = false});
    hand_in(h);
    ASSERT_TRUE(shown(h));
    // A second copy waits behind the first question.
    ipc::IpcRequest again;
    again.url = kUrl;
    again.later = true;
    core->take_links(std::move(again));
    h.run(frame());
    EXPECT_EQ(state.handoffs.size(), 1u);
    // OK with "overwrite": the old download goes, the first link is added, and the waiting one finds the
    // new download listed under its address and asks again.
    h.click_node("radio-button:Add the duplicate and overwrite the existing file");
    h.run_until_idle(frame());
    h.click_node("button:OK");
    h.run_until_idle(frame());
    ASSERT_EQ(core->items().size(), 1u);
    EXPECT_TRUE(state.duplicate_prompt);
    EXPECT_EQ(state.duplicate_prompt->existing, core->items().front().id);
    // Cancel, then the listed download is removed while a third copy waits: it is added without asking.
    h.click_node("button:Cancel");
    h.run_until_idle(frame());
    ipc::IpcRequest third;
    third.url = kUrl;
    third.later = true;
    core->take_links(std::move(third));
    ASSERT_EQ(core->duplicate_prompts(), 1u);
    const std::uint64_t gone = core->items().front().id;
    core->remove(gone);
    h.run(frame(), 2);
    EXPECT_FALSE(state.duplicate_prompt);
    ASSERT_EQ(core->items().size(), 1u);
    EXPECT_NE(core->items().front().id, gone);
}

// A second question that waited behind the first gets a window of its own: the answered one closes first,
// so the next opens afresh (placed anew, its own first option chosen).
TEST_F(DuplicateWindow, TheQuestionThatWaitedOpensAWindowOfItsOwn) {
    Harness h({.gpu = false});
    hand_in(h);
    ASSERT_TRUE(shown(h));
    ipc::IpcRequest again;
    again.url = kUrl;
    again.later = true;
    core->take_links(std::move(again));
    h.run(frame());
    ASSERT_EQ(state.handoffs.size(), 1u);
    h.click_node("radio-button:Add the duplicate and overwrite the existing file");
    h.run_until_idle(frame());
    h.click_node("button:Cancel");
    bool closed_between = false;
    for (int pass = 0; pass < 6; ++pass) {
        h.run(frame());
        closed_between = closed_between || !shown(h);
    }
    EXPECT_TRUE(closed_between) << "the answered window stays and only its question changes";
    EXPECT_TRUE(shown(h));
    ASSERT_TRUE(state.duplicate_prompt);
    EXPECT_TRUE(state.handoffs.empty());
    const std::string dump = h.access_dump(window());
    EXPECT_NE(dump.find("radio-button \"Add the duplicate with a numbered file name\" checked"),
              std::string::npos)
        << dump;
}

TEST_F(DuplicateWindow, AFinishedDownloadsFileIsLookedAtFirst) {
    struct Case {
        const char* name;
        bool file_there;
        bool asks;          // the window opens
        bool old_kept;      // the finished download stays listed
        std::size_t items;  // listed afterwards
    };
    const Case cases[] = {
        {"file there: asks", true, true, true, 1},
        {"file deleted: the old download is replaced", false, false, false, 1},
    };
    for (const Case& c : cases) {
        TearDown();
        state = WindowsState{};
        SetUp();
        const model::Item& old = core->items().front();
        const std::uint64_t id = old.id;
        core->set_status(id, model::DownloadStatus::Complete);
        std::error_code ec;
        std::filesystem::remove(old.dest, ec);
        if (c.file_there) {
            ASSERT_TRUE(platform::write_text_file(old.dest, "done"));
        }
        Harness h({.gpu = false});
        ipc::IpcRequest request;
        request.url = kUrl;
        request.later = true;
        core->take_links(std::move(request));
        EXPECT_EQ(core->items().size(), 1u) << c.name << ": nothing happens before the look answers";
        EXPECT_EQ(core->file_looks(), 1u) << c.name;
        ASSERT_TRUE(kzo::testing::eventually(
            [&] {
                // The program's pass takes the look's answer before the windows' update.
                core->take_file_look_answers();
                h.run(frame());
                return core->file_looks() == 0;
            },
            10s))
            << c.name;
        h.run(frame(), 2);
        EXPECT_EQ(shown(h), c.asks) << c.name;
        EXPECT_EQ(core->find(id) != nullptr, c.old_kept) << c.name;
        EXPECT_EQ(core->items().size(), c.items) << c.name;
        ASSERT_TRUE(core->last_look_found_gone()) << c.name;
        EXPECT_EQ(*core->last_look_found_gone(), !c.file_there) << c.name;
    }
}

}  // namespace
}  // namespace kzo::window

namespace kzo::window {
namespace {

// A video asked for again while its download is listed: the same window asks, and the pick resumes the old
// download, adds the new one beside it or drops it.
class DuplicateVideoWindow : public DuplicateWindowTest {
  protected:
    void SetUp() override {
        core = std::make_unique<testing::RealCore>(app::testing::empty_store());
        core->fake_helpers().on.start_video = [this](std::uint64_t id, bool) { started.push_back(id); };
        model::Item old;
        old.url = kVideo;
        old.file_name = "Talk.mp4";
        old.dest = core->folder() / "Talk.mp4";
        old.status = model::DownloadStatus::Stopped;
        old.video = model::VideoSpec{};
        old.video->selector = "best";
        old_id = core->add(std::move(old));
    }
    app::VideoTake ask_for_video() {
        app::VideoDownloadRequest r;
        r.address = *net::Url::parse(kVideo);
        r.selector = "best";
        r.path = core->folder() / "Talk.mp4";
        return core->take_video(std::move(r));
    }
    static constexpr const char* kVideo = "https://videos.example/media/talk.mp4";
    std::vector<std::uint64_t> started;
    std::uint64_t old_id = 0;
};

TEST_F(DuplicateVideoWindow, AsksAndThePickDecides) {
    struct Case {
        const char* name;
        std::optional<std::string> radio;  // clicked before OK; none: Cancel
        std::size_t items;                 // listed afterwards
        bool old_kept;
        bool old_started;
    };
    const Case cases[] = {
        {"cancel adds nothing", std::nullopt, 1, true, false},
        {"numbered adds beside it", "radio-button:Add the duplicate with a numbered file name", 2, true,
         false},
        {"overwrite replaces it", "radio-button:Add the duplicate and overwrite the existing file", 1, false,
         false},
        {"resume starts the old one",
         "radio-button:If existing file is complete, show download complete dialog; otherwise resume it.", 1,
         true, true},
    };
    for (const Case& c : cases) {
        TearDown();
        state = WindowsState{};
        started.clear();
        SetUp();
        Harness h({.gpu = false});
        ASSERT_EQ(ask_for_video(), app::VideoTake::Asked) << c.name;
        h.run(frame(), 2);
        h.focus_window(window(), true);
        h.run_until_idle(frame());
        ASSERT_TRUE(shown(h)) << c.name;
        EXPECT_NE(h.access_dump(window()).find("label \"Talk.mp4\""), std::string::npos) << c.name;
        EXPECT_EQ(core->items().size(), 1u) << c.name << ": nothing is added or started while it asks";
        EXPECT_TRUE(started.empty()) << c.name;
        if (c.radio) {
            h.click_node(*c.radio);
            h.run_until_idle(frame());
            h.click_node("button:OK");
        } else {
            h.click_node("button:Cancel");
        }
        h.run_until_idle(frame());
        EXPECT_FALSE(shown(h)) << c.name;
        EXPECT_EQ(core->items().size(), c.items) << c.name;
        EXPECT_EQ(core->find(old_id) != nullptr, c.old_kept) << c.name;
        EXPECT_EQ(std::ranges::find(started, old_id) != started.end(), c.old_started) << c.name;
        for (const model::Item& item : core->items()) {
            EXPECT_EQ(item.url, kVideo) << c.name;
            ASSERT_TRUE(item.video) << c.name;
            EXPECT_EQ(item.video->selector, "best") << c.name;
        }
    }
}

// While the session's screen is locked the question waits; it comes once the screen is unlocked.
TEST_F(DuplicateVideoWindow, HeldWhileTheScreenIsLockedAndShownAfterTheUnlock) {
    Harness h({.gpu = false});
    // The hold has just looked: the lock that follows is taken at once, not at the next second.
    h.run(frame());
    state.screen_locked = true;
    ASSERT_EQ(ask_for_video(), app::VideoTake::Asked);
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < until) {
        h.run(frame());
        ASSERT_FALSE(shown(h)) << "the question came while the screen was locked";
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(state.duplicate_prompt) << "it still waits";
    EXPECT_EQ(state.hold.held.size(), 1u);
    state.screen_locked = false;
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            h.run(frame());
            return shown(h);
        },
        10s));
    EXPECT_TRUE(state.hold.held.empty());
    // Shown, it stays through a new lock.
    state.screen_locked = true;
    std::this_thread::sleep_for(1100ms);
    h.run(frame(), 2);
    EXPECT_TRUE(shown(h));
}

// The same windows on the fake door: what the intake asks and posts comes through the door, and the answer
// goes back through it.
class WindowsOnTheDoor : public ::testing::Test {
  protected:
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { testing::frames_update(door, state, root); };
    }
    static ViewportId duplicate() { return dialog_window_id("duplicate"); }
    static ViewportId notice() { return dialog_window_id("notice"); }
    static bool shown(Harness& h, ViewportId window) {
        const std::vector<ViewportId> open = h.ctx().open_windows();
        return std::ranges::find(open, window) != open.end();
    }
    void open(Harness& h, ViewportId window) {
        h.run(frame(), 2);
        h.focus_window(window, true);
        h.run_until_idle(frame());
    }
    static app::DuplicatePrompt prompt(std::uint64_t existing, std::string name) {
        ipc::IpcRequest request;
        request.url = "http://127.0.0.1:9/" + name;
        return {request, existing, std::move(name)};
    }
    static std::string url_of(const app::Handoff& handoff) {
        return std::get<ipc::IpcRequest>(handoff).url.value_or("");
    }
    testing::FakeWindowModel door;
    WindowsState state;
};

TEST_F(WindowsOnTheDoor, TheDuplicateQuestionsAnswerGoesBackThroughTheDoor) {
    struct Case {
        const char* name;
        std::optional<std::string> radio;    // clicked before OK; none: Cancel
        std::optional<std::uint8_t> choice;  // the answer the door is given; none: nothing
    };
    const Case cases[] = {
        {"cancel answers nothing", std::nullopt, std::nullopt},
        {"numbered", "radio-button:Add the duplicate with a numbered file name", 1},
        {"overwrite", "radio-button:Add the duplicate and overwrite the existing file", 2},
        {"resume",
         "radio-button:If existing file is complete, show download complete dialog; otherwise resume it.", 3},
    };
    for (const Case& c : cases) {
        door = testing::FakeWindowModel{};
        state = WindowsState{};
        door.add(4, model::DownloadStatus::Stopped, "report.pdf");
        door.duplicate_prompts.push_back(prompt(4, "report.pdf"));
        Harness h({.gpu = false});
        open(h, duplicate());
        ASSERT_TRUE(shown(h, duplicate())) << c.name;
        EXPECT_NE(h.access_dump(duplicate()).find("label \"report.pdf\""), std::string::npos) << c.name;
        EXPECT_TRUE(door.duplicate_answers.empty()) << c.name << ": nothing is answered while it asks";
        if (c.radio) {
            h.click_node(*c.radio);
            h.run_until_idle(frame());
            h.click_node("button:OK");
        } else {
            h.click_node("button:Cancel");
        }
        h.run_until_idle(frame());
        EXPECT_FALSE(shown(h, duplicate())) << c.name;
        EXPECT_TRUE(door.retaken.empty()) << c.name;
        if (!c.choice) {
            EXPECT_TRUE(door.duplicate_answers.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(door.duplicate_answers.size(), 1u) << c.name;
        EXPECT_EQ(door.duplicate_answers[0].existing, 4u) << c.name;
        EXPECT_EQ(door.duplicate_answers[0].choice, *c.choice) << c.name;
        EXPECT_EQ(url_of(door.duplicate_answers[0].request), "http://127.0.0.1:9/report.pdf") << c.name;
    }
}

// A question whose listed download has gone is not asked: the door takes the hand-off again as new, and the
// next one waiting is asked.
TEST_F(WindowsOnTheDoor, AQuestionWhoseDownloadWentIsHandedBackAndTheNextIsAsked) {
    door.add(8, model::DownloadStatus::Complete, "kept.zip");
    door.duplicate_prompts = {prompt(6, "gone.zip"), prompt(8, "kept.zip")};
    Harness h({.gpu = false});
    open(h, duplicate());
    ASSERT_EQ(door.retaken.size(), 1u);
    EXPECT_EQ(url_of(door.retaken[0]), "http://127.0.0.1:9/gone.zip");
    ASSERT_TRUE(shown(h, duplicate()));
    EXPECT_NE(h.access_dump(duplicate()).find("label \"kept.zip\""), std::string::npos);
    EXPECT_TRUE(state.handoffs.empty());
}

// The posted notice shows at once; the intake's wait behind it and come in turn, none lost.
TEST_F(WindowsOnTheDoor, ThePostedNoticeShowsAndTheIntakesWaitTheirTurn) {
    door.posted_notice = app::Notice{"Export", "first"};
    Harness h({.gpu = false});
    open(h, notice());
    door.intake_notice = app::Notice{"Open folder", "second"};
    h.run(frame());
    door.intake_notice = app::Notice{"Delete", "third"};
    h.run(frame());
    EXPECT_EQ(state.waiting_notices.size(), 2u);
    for (const char* title : {"Export", "Open folder", "Delete"}) {
        SCOPED_TRACE(title);
        open(h, notice());
        const std::string access = h.access_dump(notice());
        EXPECT_NE(access.find(std::string("window \"") + title + "\""), std::string::npos) << access;
        h.click_node("button:OK");
        h.run_until_idle(frame());
    }
    EXPECT_FALSE(state.pending_notice.has_value());
    EXPECT_FALSE(shown(h, notice()));
}

// The window loop's busy reading: asked with the lock, and only with hold_popups on; a full-screen program in
// front holds an archive test's result until it goes.
TEST_F(WindowsOnTheDoor, AFullScreenProgramInFrontHoldsTheNoticeUntilItGoes) {
    std::vector<bool> asked;
    std::optional<HoldReason> busy = HoldReason::FullScreenApp;
    state.busy = [&](bool locked) {
        asked.push_back(locked);
        return busy;
    };
    door.change_settings([](model::Settings& s) { s.hold_popups = false; });
    Harness h({.gpu = false});
    h.run(frame(), 3);
    EXPECT_TRUE(asked.empty()) << "read with hold_popups off";
    door.change_settings([](model::Settings& s) { s.hold_popups = true; });
    h.run(frame(), 3);
    ASSERT_FALSE(asked.empty());
    EXPECT_FALSE(asked.front());
    // Only an archive test's result waits at the hold (the archive step hands it over so marked).
    state.pending_notice = app::Notice{"Test archive", "held"};
    state.notice_is_test_result = true;
    h.run(frame(), 3);
    EXPECT_FALSE(shown(h, notice())) << "the notice came over the full-screen program";
    state.screen_locked = true;
    h.run(frame());
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(asked.back()) << "the lock is not handed to the reading";
    state.screen_locked = false;
    busy.reset();
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            h.run(frame());
            return shown(h, notice());
        },
        10s));
}

// Two windows of a kind that can be several: "kind" and "kind-2", the second one step on from the first,
// and a closed number is taken again by the next window.
TEST(NumberedWindows, TakeTheSmallestFreeNumberAndOpenApart) {
    testing::RealCore core{app::testing::empty_store()};
    WindowsState state;
    std::vector<std::uint32_t> open{state.numbers.take("kind"), state.numbers.take("kind")};
    EXPECT_EQ(open, (std::vector<std::uint32_t>{1, 2}));
    auto step = [&](Ui& root) {
        for (std::uint32_t n : open) {
            const std::string id = numbered_title(n, "kind");
            const SecondaryWindow w{id, "Kind", {300, 120}, false, cascade_step(n)};
            (void)run_secondary_window(
                root, state, w,
                [&](Ui& ui, float cw, float x, float y) {
                    return ok_dialog(ui, OkView{id, cw, id, 0}, Rect::from_size({x, y}, {cw, 120}));
                },
                [](OkAnswer a) { return a == OkAnswer::Dismissed; });
        }
    };
    Harness h({.gpu = false});
    h.run(step, 2);
    const ViewportInfo* first = h.ctx().info(dialog_window_id("kind"));
    const ViewportInfo* second = h.ctx().info(dialog_window_id("kind-2"));
    ASSERT_TRUE(first && first->outer && second && second->outer);
    EXPECT_EQ(second->outer->min - first->outer->min, (Vec2{28, 28}));
    const Rect main = *h.ctx().info(Context::root())->outer;
    EXPECT_EQ(first->outer->centre(), main.centre()) << "the first is centred over the main window";
    // The first closes; the next window of the kind is "kind" again, then "kind-3".
    state.numbers.release("kind", 1);
    EXPECT_EQ(state.numbers.take("kind"), 1u);
    EXPECT_EQ(state.numbers.take("kind"), 3u);
    EXPECT_EQ(numbered_title(3, "kind"), "kind-3");
    EXPECT_EQ(cascade_step(3), 2);
}

// The address form beside the file form: three choices, the existing download's name; at 1 and 1.25.
void check_address_form_look(float ppp) {
    testing::FakeWindowModel door;
    WindowsState state;
    door.add(4, model::DownloadStatus::Stopped, "report.pdf");
    ipc::IpcRequest request;
    request.url = "http://127.0.0.1:9/report.pdf";
    door.duplicate_prompts.push_back({request, 4, "report.pdf"});
    const auto frame = [&](Ui& root) { testing::frames_update(door, state, root); };
    const ViewportId window = dialog_window_id("duplicate");
    Harness h({.native_ppp = ppp});
    h.run(frame, 2);
    h.focus_window(window, true);
    h.run_until_idle(frame);
    const std::string name = std::string("dialogs/duplicate_address") + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    testing::expect_golden_text(h.access_dump(window), name + "_access.txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(window), name + ".png");
}

TEST(DuplicateAddressFormLook, AtOnePixelPerPointAndAtOneAndAQuarter) {
    check_address_form_look(1);
    check_address_form_look(1.25f);
}

TEST(NumberedWindows, SmallestFreeNumber) {
    struct Case {
        std::set<std::uint32_t> taken;
        std::uint32_t want;
    };
    const Case cases[] = {{{}, 1}, {{1}, 2}, {{2, 3}, 1}, {{1, 2, 4}, 3}, {{0, 1, 2}, 3}};
    for (const Case& c : cases) EXPECT_EQ(smallest_free_number(c.taken), c.want);
}

}  // namespace
}  // namespace kzo::window

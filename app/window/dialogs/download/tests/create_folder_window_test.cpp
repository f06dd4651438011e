// The create-folder question pass by pass: it names the missing folder (a long one cut, whole on hover),
// Yes and Enter ask the door to make it once while it is being made, a failure shows why and Yes tries
// again, the folder made answers Created; No, Escape and the close box answer No. Over the real core a
// folder with missing parents is made on disk, and one that appeared meanwhile counts as made. How it
// looks at 1 and 1.25.

#include "app/window/dialogs/download/create_folder_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>

#include "app/core/shutdown.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::Harness;

// Drives the create-folder window through a test harness and checks its access dump, the folders
// asked of the door and the outcome. FolderFixture carries the state between passes: each pass
// hands its request and door to the window and keeps the first outcome other than Keep. With the
// fake door a test plays the worker itself, calling answer on the slot recorded in folders_asked
// and then running passes so the window reads it. One test goes through the real core to the disk,
// and the look tests compare with golden files.
bool holds(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Fits only a request numbered 0 or 1, whose id has no suffix. A test with a higher number has to
// build its own id.
ViewportId window() {
    return dialog_window_id("create-folder");
}

// The function from frame() captures this, so the fixture must stay in place for as long as passes
// run with it.
struct FolderFixture {
    WindowsState windows;
    CreateFolderRequest request;
    std::optional<CreateFolderOutcome> got;
    // Not owned, and dereferenced unchecked in each pass that draws the window, so a test sets it
    // before the first one.
    WindowModel* door = nullptr;

    std::function<void(Ui&)> frame() {
        return [this](Ui& root) {
            // Once there is an outcome the window is no longer called, so later passes cannot
            // overwrite it.
            if (got) return;
            const CreateFolderOutcome o = create_folder_window(*door, root, windows, request);
            if (o != CreateFolderOutcome::Keep) got = o;
        };
    }
    // The window has to exist before it can take the focus, hence the two passes first. The tests
    // that press Enter or Escape rely on this focus.
    void open(Harness& h) {
        h.run(frame(), 2);
        h.focus_window(window(), true);
        h.run_until_idle(frame());
    }
};

// The door's worker has answered: none for made, else the system's failure in these words.
void answer(const std::shared_ptr<FileInfoDoor::FolderSlot>& slot, const std::filesystem::path& folder,
            const std::optional<std::string>& failed) {
    // The slot is shared with the window's side. Key, answer and busy change under one lock, so a
    // reader holding it never sees busy cleared beside an old answer.
    std::lock_guard lock(slot->mutex);
    slot->key = folder;
    // An empty answer means the folder was made. The reset also clears a failure left in the slot
    // by an earlier try, which would otherwise be read again after a success.
    slot->answer.reset();
    if (failed)
        slot->answer =
            app::FolderNotMade{platform::IoError::make(platform::IoErrorKind::PermissionDenied, *failed)};
    slot->busy = false;
}

TEST(CreateFolderWindow, YesAsksOnceAFailureShowsWhyAndTheFolderMadeAnswersCreated) {
    testing::FakeWindowModel door;
    FolderFixture f;
    f.door = &door;
    f.request.folder = "/srv/downloads/new/deeper";
    Harness h({.gpu = false});
    f.open(h);
    std::string dump = h.access_dump(window());
    EXPECT_TRUE(holds(dump, "window \"Create folder\"")) << dump;
    EXPECT_TRUE(holds(dump, "This folder does not exist:")) << dump;
    EXPECT_TRUE(holds(dump, "/srv/downloads/new/deeper")) << dump;
    EXPECT_TRUE(holds(dump, "button \"Yes\"")) << dump;

    h.click_node("button:Yes");
    h.run_until_idle(f.frame());
    // Nobody has answered the slot yet, so this Enter reaches a window that is still waiting and
    // must not add a second entry to folders_asked.
    h.key(Key::Enter);
    h.run_until_idle(f.frame());
    ASSERT_EQ(door.folders_asked.size(), 1u) << "once while it is being made";
    EXPECT_EQ(door.folders_asked[0].second, f.request.folder);

    answer(door.folders_asked[0].first, f.request.folder, "Permission denied");
    // The answer arrives through the slot and not as input, so two passes are run outright to let
    // the window read it before it settles.
    h.run(f.frame(), 2);
    h.run_until_idle(f.frame());
    // A failure is no outcome: the window goes on returning Keep, which leaves it open for another
    // try.
    EXPECT_FALSE(f.got);
    dump = h.access_dump(window());
    EXPECT_TRUE(holds(dump, "The folder could not be created: Permission denied")) << dump;

    // The same key that was ignored during the wait asks again now, because the failure has ended
    // that wait.
    h.key(Key::Enter);
    h.run_until_idle(f.frame());
    ASSERT_EQ(door.folders_asked.size(), 2u) << "Yes tries again";
    answer(door.folders_asked[1].first, f.request.folder, std::nullopt);
    h.run(f.frame(), 2);
    h.run_until_idle(f.frame());
    EXPECT_EQ(f.got, std::optional<CreateFolderOutcome>(CreateFolderOutcome::Created));
}

// The failure is worded as the window draws it: a change of language while it is shown follows at once.
TEST(CreateFolderWindow, AFailureShownFollowsAChangeOfLanguage) {
    testing::FakeWindowModel door;
    FolderFixture f;
    f.door = &door;
    f.request.folder = "/srv/downloads/new";
    Harness h({.gpu = false});
    f.open(h);
    h.click_node("button:Yes");
    h.run_until_idle(f.frame());
    ASSERT_EQ(door.folders_asked.size(), 1u);
    answer(door.folders_asked[0].first, f.request.folder, "Permission denied");
    h.run(f.frame(), 2);
    h.run_until_idle(f.frame());
    std::string dump = h.access_dump(window());
    EXPECT_TRUE(holds(dump, "The folder could not be created: Permission denied")) << dump;
    {
        // The scope covers this block only; after it the earlier language is back, which the last
        // check relies on.
        kit_testing::LanguageScope german("de");
        // No new answer is given here, so the German sentence can only come from wording the
        // stored failure anew. The system's own words, "Permission denied", stay as they are.
        h.run(f.frame(), 2);
        h.run_until_idle(f.frame());
        dump = h.access_dump(window());
        EXPECT_TRUE(holds(dump, "Der Ordner konnte nicht erstellt werden: Permission denied")) << dump;
    }
    h.run(f.frame(), 2);
    h.run_until_idle(f.frame());
    dump = h.access_dump(window());
    EXPECT_TRUE(holds(dump, "The folder could not be created: Permission denied")) << dump;
}

// The window of File Info window n has its own id and a numbered title from the second on.
TEST(CreateFolderWindow, IdsAndTitlesPerWindowNumber) {
    struct Case {
        std::uint32_t number;
        const char* id;
        const char* title;
    } cases[] = {
        {0, "create-folder", "Create folder"},
        {1, "create-folder", "Create folder"},
        {2, "create-folder-2", "Create folder (2)"},
        {6, "create-folder-6", "Create folder (6)"},
    };
    // Numbers 0 and 1 share the plain id and title; from 2 on the number is added, as "-2" to the
    // id and "(2)" to the title.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(create_folder_id(c.number), c.id);
        EXPECT_EQ(create_folder_title(c.number), c.title);
    }
    testing::FakeWindowModel door;
    FolderFixture f;
    f.door = &door;
    f.request.folder = "/srv/downloads/new";
    f.request.number = 2;
    Harness h({.gpu = false});
    // FolderFixture::open is not used here, since it focuses the unnumbered window and this
    // request opens "create-folder-2".
    h.run(f.frame(), 2);
    const ViewportId second = dialog_window_id("create-folder-2");
    ASSERT_TRUE(std::ranges::count(h.open_windows(), second) == 1);
    EXPECT_TRUE(holds(h.access_dump(second), "window \"Create folder (2)\"")) << h.access_dump(second);
}

// A folder whose name is no UTF-8 is shown with U+FFFD for the bad bytes; the folder asked to be made is the
// exact path.
TEST(CreateFolderWindow, AFolderNameThatIsNoTextIsShownReadableAndMadeExactly) {
    testing::FakeWindowModel door;
    FolderFixture f;
    f.door = &door;
    // The bytes FF and FE never occur in UTF-8, so each is shown as one U+FFFD. The second escape
    // ends before the "n", which is no hex digit.
    f.request.folder = std::filesystem::path("/srv/downloads/bad\xff\xfename");
    Harness h({.gpu = false});
    f.open(h);
    const std::string dump = h.access_dump(window());
    EXPECT_TRUE(holds(dump, "/srv/downloads/bad\uFFFD\uFFFDname")) << dump;
    EXPECT_FALSE(holds(dump, "\xff")) << dump;
    h.click_node("button:Yes");
    h.run_until_idle(f.frame());
    ASSERT_EQ(door.folders_asked.size(), 1u);
    // Compared byte for byte: the replacement characters belong to the display and must not reach
    // the path that is made.
    EXPECT_EQ(door.folders_asked[0].second.string(), "/srv/downloads/bad\xff\xfename");
}

TEST(CreateFolderWindow, NoEscapeAndTheCloseBoxAnswerNo) {
    struct Case {
        const char* what;
        std::function<void(Harness&)> act;
    } cases[] = {
        {"No", [](Harness& h) { h.click_node("button:No"); }},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }},
        {"close box", [](Harness& h) { h.close_window(window()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each way of closing needs a fresh door and fixture, because a fixture that holds an
        // outcome draws no window any more.
        testing::FakeWindowModel door;
        FolderFixture f;
        f.door = &door;
        f.request.folder = "/srv/downloads/new";
        Harness h({.gpu = false});
        f.open(h);
        c.act(h);
        h.run_until_idle(f.frame());
        EXPECT_EQ(f.got, std::optional<CreateFolderOutcome>(CreateFolderOutcome::No));
        EXPECT_TRUE(door.folders_asked.empty());
    }
}

TEST(CreateFolderWindow, TheRealCoreMakesTheFolderWithItsParents) {
    app::testing::CoreFixture core_fixture;
    auto core = core_fixture.build(app::testing::empty_store());
    // The door works on this core by reference, so it must not be used once the core is dropped at
    // the end of the test.
    CoreWindowModel door(*core);
    kzo::testing::TempDir dir{"create-folder"};
    for (const bool appeared : {false, true}) {
        SCOPED_TRACE(appeared ? "appeared meanwhile" : "missing with its parents");
        FolderFixture f;
        f.door = &door;
        // Only the temporary folder exists at first, so "a/b/c" lacks three levels and one Yes
        // must make them all. The two rounds use different first names so that the second does not
        // find the first one's folders.
        f.request.folder = dir.path() / (appeared ? "there" : "a") / "b" / "c";
        Harness h({.gpu = false});
        f.open(h);
        // Made after the window opened and before Yes, so the question is already on screen when
        // the folder turns up.
        if (appeared) std::filesystem::create_directories(f.request.folder);
        h.click_node("button:Yes");
        // The real answer comes in its own time, so passes are repeated until the window has read
        // it.
        ASSERT_TRUE(app::testing::eventually([&] {
            h.run(f.frame());
            return f.got.has_value();
        }));
        EXPECT_EQ(f.got, std::optional<CreateFolderOutcome>(CreateFolderOutcome::Created));
        EXPECT_TRUE(std::filesystem::is_directory(f.request.folder));
    }
    app::drop_app_core(std::move(core));
}

// Any scale other than 1 is given the "_ppp1.25" names, so a third scale would need a name of its
// own here.
void check_look(float ppp) {
    testing::FakeWindowModel door;
    FolderFixture f;
    f.door = &door;
    f.request.folder = "/srv/downloads/a folder with a rather long name/and another folder inside it/last";
    // Starting the request with an error shows the failure line at once, without a Yes or an
    // answer from the door.
    f.request.error = platform::IoError::make(platform::IoErrorKind::PermissionDenied, "Permission denied");
    Harness h({.native_ppp = ppp});
    f.open(h);
    const std::string name = std::string("dialogs/create_folder") + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    // The text is compared before the GPU check, so it is still tested on a machine where the
    // screenshot is skipped.
    testing::expect_golden_text(h.access_dump(window()), name + "_access.txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(window()), name + ".png");
}

TEST(CreateFolderWindowLook, AtOnePixelPerPoint) {
    check_look(1);
}
TEST(CreateFolderWindowLook, AtOneAndAQuarter) {
    check_look(1.25f);
}

}  // namespace
}  // namespace kzo::window

// The "Download a gallery" window over the fake door, pass by pass: how it looks (access tree, shapes and
// pictures, left to right and in Arabic), when it asks gallery-dl about the address (http and https only,
// one check at a time, a failed one again only for a new address or after its pause), the install offer
// while gallery-dl is missing, the files-at-most field's digits, and what its keys, buttons and close box
// hand to the door.

// The window's header comes first: the jobs' names would shadow names of the door's headers.
#include "app/window/dialogs/gallery/gallery_window.hpp"
#include "app/window/dialogs/helpers/helpers_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/core/helpers/jobs.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using kit_testing::LanguageScope;
using testing::FakeWindowModel;
using testing::Harness;

constexpr std::string_view kPage = "https://www.example.com/photos/summer_trip";

struct Window {
    kzo::testing::TempDir downloads{"gallery-window"};
    FakeWindowModel door;
    WindowsState state;
    Window() {
        door.gallery_dl = "/usr/bin/gallery-dl";
        door.download_folder = downloads.path();
    }
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { gallery_window_step(door, state, root); };
    }
    void open(Harness& h, std::string_view address = kPage) {
        state.waiting.push_back(app::named_window("gallery:" + std::string(address)));
        h.run(frame(), 2);
        h.focus_window(vp(), true);
        settle(h);
    }
    void settle(Harness& h) { h.run_until_idle(frame()); }
    // The newest check answered.
    void answer(Harness& h, std::expected<bool, app::GalleryCheckFailure> outcome) {
        ASSERT_FALSE(door.gallery_checks.empty());
        door.gallery_checks.back().slot->put(std::move(outcome));
        // The slot's wake is the fake door's repaint, which draws nothing by itself.
        h.run(frame(), 2);
        settle(h);
    }
    // Passes until the save folder's check on its thread let the gallery through (or the window closed).
    void until_added(Harness& h) {
        for (int i = 0; i < 400 && door.galleries_added.empty() && Window::is_open(h); ++i) {
            h.run(frame());
            std::this_thread::sleep_for(5ms);
        }
        settle(h);
    }
    // Passes until `window` is shown.
    void until_shown(Harness& h, ViewportId window) {
        for (int i = 0; i < 400 && !std::ranges::count(h.open_windows(), window); ++i) {
            h.run(frame());
            std::this_thread::sleep_for(5ms);
        }
    }
    static ViewportId vp() { return dialog_window_id(kGalleryId); }
    static bool is_open(const Harness& h) {
        const std::vector<ViewportId> open = h.open_windows();
        return std::ranges::find(open, vp()) != open.end();
    }
};

// gallery-dl's run failed as `kind` says.
std::unexpected<app::GalleryCheckFailure> run_failed(tools::ProcErrorKind kind, std::string message = {}) {
    return std::unexpected(
        app::GalleryCheckFailure(tools::ProcError{kind, "gallery-dl", std::move(message)}));
}

bool shows(Harness& h, std::string_view text) {
    return h.access_dump(Window::vp()).find(text) != std::string::npos;
}

void retype(Harness& h, std::string_view field, std::string_view text) {
    h.click_node("text-input:" + std::string(field));
    h.key(Key::A, {.ctrl = true});
    if (text.empty())
        h.key(Key::Backspace);
    else
        h.type(text);
}

void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.door.download_folder = "/downloads";  // the same in every picture
    w.open(h);
    w.answer(h, true);
    const std::string name = testing::look_name("dialogs/gallery", ppp, arabic);
    testing::expect_look(h, Window::vp(), name);
}

// gallery-dl is looked for off the window thread when the window opens: its frames never look for it, and
// a scan that answers late still reaches the window, which then checks the address with it.
TEST(GalleryWindow, GalleryDlComesFromTheScanStartedAtTheOpening) {
    Harness h({.gpu = false});
    Window w;
    w.door.helpers_held = true;
    w.open(h);
    EXPECT_EQ(w.door.helpers_probes, 1);
    EXPECT_TRUE(w.door.gallery_checks.empty());
    EXPECT_FALSE(shows(h, "button \"Install gallery-dl\"")) << "not offered before the scan answers";
    w.door.helpers_held = false;
    h.advance(50ms);
    w.settle(h);
    ASSERT_EQ(w.door.gallery_checks.size(), 1u) << "gallery-dl came with the scan";
    EXPECT_EQ(w.door.gallery_checks[0].page, kPage);
    EXPECT_EQ(w.door.helpers_probes, 1);
    EXPECT_EQ(w.door.helpers_looked_up, 0) << "no look-up in the window's frames";
}

TEST(GalleryWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(GalleryWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(GalleryWindow, ArabicIsMirrored) {
    check_look(1, true);
}

TEST(GalleryWindow, TheAddressIsCheckedOnceAndAgainWhenItChanges) {
    Harness h({.gpu = false});
    Window w;
    w.open(h, "  https://www.example.com/photos/summer_trip ");
    ASSERT_EQ(w.door.gallery_checks.size(), 1u);
    EXPECT_EQ(w.door.gallery_checks[0].page, kPage) << "the address is checked trimmed";
    EXPECT_TRUE(shows(h, "Checking the address with gallery-dl..."));
    EXPECT_TRUE(shows(h, "button \"Download Now\" disabled"));
    w.answer(h, true);
    EXPECT_TRUE(shows(h, "gallery-dl can download this gallery's files."));
    EXPECT_FALSE(shows(h, "button \"Download Now\" disabled"));
    EXPECT_EQ(w.door.gallery_checks.size(), 1u) << "a checked address is not asked about again";
    retype(h, "Page address", "https://pics.example/board/cats");
    w.settle(h);
    ASSERT_GE(w.door.gallery_checks.size(), 2u);
    EXPECT_EQ(w.door.gallery_checks.back().page, "https://pics.example/board/cats");
    EXPECT_TRUE(shows(h, "Checking the address with gallery-dl..."));
    EXPECT_TRUE(shows(h, "button \"Later\" disabled")) << "nothing is added while a check runs";
    w.answer(h, false);
    EXPECT_TRUE(shows(h, "gallery-dl can't read this address. Add it as a file instead (Add URL)."));
    EXPECT_TRUE(shows(h, "button \"Download Now\" disabled"));
}

TEST(GalleryWindow, OnlyWebAddressesAreChecked) {
    for (std::string_view address :
         {"ftp://files.example/pics/", "not an address", "", "file:///home/me/pics"}) {
        SCOPED_TRACE(address);
        Harness h({.gpu = false});
        Window w;
        w.open(h, address);
        EXPECT_TRUE(w.door.gallery_checks.empty());
        EXPECT_FALSE(shows(h, "gallery-dl can")) << "the status row stays empty";
        EXPECT_TRUE(shows(h, "button \"Download Now\" disabled"));
        h.key(Key::Enter);
        w.settle(h);
        EXPECT_TRUE(Window::is_open(h)) << "Enter adds nothing while the window is not ready";
        EXPECT_TRUE(w.door.galleries_added.empty());
    }
}

TEST(GalleryWindow, AFailedCheckIsTriedAgainOnlyAfterItsPauseOrForANewAddress) {
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    w.answer(h, run_failed(tools::ProcErrorKind::Timeout));
    EXPECT_TRUE(shows(h, "gallery-dl took too long and was stopped"));
    h.advance(9s);
    w.settle(h);
    EXPECT_EQ(w.door.gallery_checks.size(), 1u) << "the same address waits";
    EXPECT_TRUE(shows(h, "gallery-dl took too long and was stopped")) << "the error stays shown meanwhile";
    h.advance(1s);
    w.settle(h);
    ASSERT_EQ(w.door.gallery_checks.size(), 2u) << "ten seconds on it is checked again";
    EXPECT_FALSE(shows(h, "took too long")) << "a new check clears the error";
    w.answer(h, run_failed(tools::ProcErrorKind::Start, "not found"));
    retype(h, "Page address", "https://pics.example/board/dogs");
    w.settle(h);
    ASSERT_EQ(w.door.gallery_checks.size(), 3u) << "a changed address is checked at once";
    EXPECT_EQ(w.door.gallery_checks.back().page, "https://pics.example/board/dogs");
}

TEST(GalleryWindow, WithoutGalleryDlItOffersTheInstallAndChecksAfterIt) {
    Harness h({.gpu = false});
    Window w;
    w.door.gallery_dl.reset();
    w.open(h);
    EXPECT_TRUE(w.door.gallery_checks.empty());
    EXPECT_TRUE(shows(h, "Galleries use gallery-dl (about 23 MB, checked against its signature)."));
    // A failed install says so and offers it again.
    h.click_node("button:Install gallery-dl");
    w.settle(h);
    ASSERT_EQ(w.door.gallery_install_slots.size(), 1u);
    EXPECT_TRUE(shows(h, "Downloading and verifying gallery-dl..."));
    w.door.gallery_install_slots[0]->put(std::unexpected(
        app::InstallFailure{tools::InstallError::http("the signature does not match"), "gallery-dl", {}}));
    h.run(w.frame(), 2);
    w.settle(h);
    EXPECT_TRUE(shows(h, "gallery-dl could not be installed: the signature does not match"));
    EXPECT_TRUE(shows(h, "button \"Install gallery-dl\""));
    // A good one makes the window look for gallery-dl again, which then checks the address.
    h.click_node("button:Install gallery-dl");
    w.settle(h);
    ASSERT_EQ(w.door.gallery_install_slots.size(), 2u);
    EXPECT_FALSE(shows(h, "could not be installed")) << "a new install clears the error";
    w.door.gallery_dl = "/tools/gallery-dl";
    w.door.gallery_install_slots[1]->put(tools::Installed{"1.29.0", "/tools/gallery-dl"});
    h.run(w.frame(), 2);
    w.settle(h);
    ASSERT_EQ(w.door.gallery_checks.size(), 1u);
    EXPECT_EQ(w.door.gallery_checks[0].page, kPage);
}

// The error row keeps the install's failure, not a text: taken while the interface spoke English, it reads
// German once it speaks German, and English again after.
TEST(GalleryWindow, TheErrorRowIsSaidInTheLanguageTheWindowSpeaksNow) {
    Harness h({.gpu = false});
    Window w;
    w.door.gallery_dl.reset();
    w.open(h);
    h.click_node("button:Install gallery-dl");
    w.settle(h);
    ASSERT_EQ(w.door.gallery_install_slots.size(), 1u);
    w.door.gallery_install_slots[0]->put(std::unexpected(
        app::InstallFailure{tools::InstallError::http("the signature does not match"), "gallery-dl", {}}));
    h.run(w.frame(), 2);
    w.settle(h);
    constexpr std::string_view kEnglish = "gallery-dl could not be installed: the signature does not match";
    EXPECT_TRUE(shows(h, kEnglish));
    {
        LanguageScope german("de");
        h.run(w.frame(), 2);
        w.settle(h);
        EXPECT_TRUE(shows(h, "gallery-dl konnte nicht installiert werden")) << h.access_dump(Window::vp());
        EXPECT_FALSE(shows(h, kEnglish));
    }
    h.run(w.frame(), 2);
    w.settle(h);
    EXPECT_TRUE(shows(h, kEnglish));
}

TEST(GalleryWindow, AnInstallThatCannotStartLeavesTheOffer) {
    Harness h({.gpu = false});
    Window w;
    w.door.gallery_dl.reset();
    w.door.gallery_installs = false;
    w.open(h);
    h.click_node("button:Install gallery-dl");
    w.settle(h);
    EXPECT_FALSE(shows(h, "Downloading and verifying gallery-dl..."));
    EXPECT_TRUE(shows(h, "button \"Install gallery-dl\""));
}

TEST(GalleryWindow, KeysButtonsAndTheCloseBoxAnswer) {
    std::vector<testing::StartAnswer> cases = testing::download_now_or_later_answers<Window>();
    cases.insert(cases.begin(), {"Enter answers Download Now", [](Harness& h) { h.key(Key::Enter); }, true});
    for (const testing::StartAnswer& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        w.answer(h, true);
        c.act(h);
        w.until_added(h);
        EXPECT_FALSE(Window::is_open(h));
        ASSERT_EQ(w.door.galleries_added.size(), c.started ? 1u : 0u);
        if (!c.started) continue;
        const app::GalleryDecision& added = w.door.galleries_added[0];
        EXPECT_EQ(added.start_now, *c.started);
        EXPECT_EQ(added.address.serialize(), kPage);
        EXPECT_EQ(added.folder_name, "example.com - summer trip");
        EXPECT_EQ(added.folder, w.downloads.path() / "example.com - summer trip");
        EXPECT_EQ(added.limit, std::nullopt) << "an empty field downloads all";
    }
}

TEST(GalleryWindow, EscapeClosesAlsoWhileACheckRuns) {
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    h.key(Key::Escape);
    w.settle(h);
    EXPECT_FALSE(Window::is_open(h));
    // The check's late answer lands in a slot nobody reads any more.
    w.door.gallery_checks[0].slot->put(true);
    h.run(w.frame(), 2);
    EXPECT_FALSE(Window::is_open(h));
    EXPECT_TRUE(w.door.galleries_added.empty());
}

TEST(GalleryWindow, FilesAtMostKeepsOnlyDigits) {
    struct Case {
        std::string typed;
        std::string shown;
        std::optional<std::uint64_t> limit;
    } cases[] = {{"2x5", "25", 25},
                 {"abc", "", std::nullopt},
                 {"0", "0", std::nullopt},
                 {"99999999999999999999", "99999999999999999999", std::nullopt},
                 {"-7", "7", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        w.answer(h, true);
        retype(h, "Files at most", c.typed);
        w.settle(h);
        const std::string dump = h.access_dump(Window::vp());
        const std::string value = c.shown.empty() ? "" : " value=\"" + c.shown + "\"";
        const std::string expected = "text-input \"Files at most\"" + value + " focused";
        EXPECT_NE(dump.find(expected), std::string::npos) << dump;
        h.click_node("button:Download Now");
        w.until_added(h);
        ASSERT_EQ(w.door.galleries_added.size(), 1u);
        EXPECT_EQ(w.door.galleries_added[0].limit, c.limit);
    }
}

// "Helpers..." asks for the helper programs window by its name, once a click, and leaves the window open.
TEST(GalleryWindow, HelpersAsksForTheHelperProgramsWindow) {
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    EXPECT_TRUE(w.door.windows.empty());
    h.click_node("button:Helpers...");
    w.settle(h);
    EXPECT_EQ(w.door.windows, std::vector<app::WindowRequest>{app::named_window("gallery-helpers")});
    EXPECT_TRUE(Window::is_open(h));
}

// gallery-dl installed in its own helpers window: once that window closes, the page looks for it again and
// no longer offers the install.
TEST(GalleryWindow, ItsHelpersWindowClosingLooksForGalleryDlAgain) {
    Harness h({.gpu = false});
    Window w;
    w.door.gallery_dl.reset();
    w.open(h);
    ASSERT_NE(h.access_dump(Window::vp()).find("Install gallery-dl"), std::string::npos);
    const auto both = [&](Ui& root) {
        gallery_window_step(w.door, w.state, root);
        helpers_windows_step(w.door, w.state, root);
    };
    w.state.waiting.push_back(app::named_window("gallery-helpers"));
    h.run(both, 2);
    const ViewportId helpers = dialog_window_id(kGalleryHelpersId);
    ASSERT_TRUE(std::ranges::count(h.open_windows(), helpers));
    w.door.gallery_dl = "/usr/bin/gallery-dl";
    h.close_window(helpers);
    h.run(both, 3);
    h.run_until_idle(both);
    EXPECT_FALSE(std::ranges::count(h.open_windows(), helpers));
    EXPECT_EQ(h.access_dump(Window::vp()).find("Install gallery-dl"), std::string::npos)
        << h.access_dump(Window::vp());
    EXPECT_FALSE(w.door.gallery_checks.empty()) << "the address is checked with the program found";
}

TEST(GalleryWindow, TheNamedRequestOpensItOnASampleAddress) {
    Harness h({.gpu = false});
    Window w;
    w.state.waiting.push_back(app::named_window("gallery"));
    h.run(w.frame(), 2);
    w.settle(h);
    ASSERT_TRUE(Window::is_open(h));
    EXPECT_TRUE(w.state.waiting.empty()) << "the request is taken";
    ASSERT_EQ(w.door.gallery_checks.size(), 1u);
    EXPECT_TRUE(w.door.gallery_checks[0].page.starts_with("https://")) << w.door.gallery_checks[0].page;
}

// A save folder that is missing is asked about before anything is added: Yes has the door make it (its
// worker is played here) and the gallery is added into it; No closes the window with nothing added. While it
// is asked, pressing Download Now again asks nothing more.
TEST(GalleryWindow, AMissingSaveFolderIsOfferedToBeMadeBeforeTheAdd) {
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        Harness h({.gpu = false});
        Window w;
        const std::filesystem::path folder = w.downloads.path() / "new" / "place";
        w.door.download_folder = folder;
        w.open(h);
        w.answer(h, true);
        h.click_node("button:Download Now");
        const ViewportId asked = dialog_window_id("create-folder");
        w.until_shown(h, asked);
        ASSERT_TRUE(std::ranges::count(h.open_windows(), asked)) << "Create folder is asked";
        EXPECT_NE(h.access_dump(asked).find(folder.string()), std::string::npos) << h.access_dump(asked);
        EXPECT_TRUE(w.door.galleries_added.empty()) << "nothing before the answer";
        h.click_node("button:Download Now");
        w.settle(h);
        EXPECT_TRUE(Window::is_open(h)) << "the gallery window waits for the answer";
        h.focus_window(asked, true);
        w.settle(h);
        h.click_node(yes ? "button:Yes" : "button:No");
        w.settle(h);
        if (yes) {
            ASSERT_EQ(w.door.folders_asked.size(), 1u) << "one question, however often it was pressed";
            const auto& [slot, path] = w.door.folders_asked.front();
            EXPECT_EQ(path, folder);
            std::filesystem::create_directories(path);
            std::lock_guard lock(slot->mutex);
            slot->key = path;
            slot->answer = std::nullopt;
            slot->busy = false;
        }
        w.until_added(h);
        EXPECT_FALSE(Window::is_open(h));
        EXPECT_FALSE(std::ranges::count(h.open_windows(), asked)) << "the question is gone";
        ASSERT_EQ(w.door.galleries_added.size(), yes ? 1u : 0u);
        if (yes) {
            EXPECT_EQ(w.door.galleries_added[0].folder, folder / "example.com - summer trip");
        }
    }
}

// Escape while the folder is asked about stops the question and closes both windows with nothing added.
TEST(GalleryWindow, EscapeWhileTheFolderIsAskedAboutAddsNothing) {
    Harness h({.gpu = false});
    Window w;
    w.door.download_folder = w.downloads.path() / "missing";
    w.open(h);
    w.answer(h, true);
    h.click_node("button:Later");
    const ViewportId asked = dialog_window_id("create-folder");
    w.until_shown(h, asked);
    ASSERT_TRUE(std::ranges::count(h.open_windows(), asked));
    h.focus_window(Window::vp(), true);
    h.key(Key::Escape);
    w.settle(h);
    EXPECT_FALSE(Window::is_open(h));
    EXPECT_FALSE(std::ranges::count(h.open_windows(), asked));
    EXPECT_TRUE(w.door.galleries_added.empty());
    EXPECT_FALSE(std::filesystem::exists(w.downloads.path() / "missing"));
}

}  // namespace
}  // namespace kzo::window

// The folder fields of the batch, gallery, add torrent, link grabber and video windows ask the chooser (a
// stand-in here that notes its arguments, as zenity gets them, and cancels) with no title, starting at the
// folder the field names, also one not made yet, and at the system's own place when the field is blank; the
// cancel leaves the field as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/links.hpp"
#include "app/core/view/video.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/batch/batch_window.hpp"
#include "app/window/dialogs/gallery/gallery_window.hpp"
#include "app/window/dialogs/grabber/grabber_window.hpp"
#include "app/window/dialogs/torrent/add_torrent_window.hpp"
#include "app/window/dialogs/video/video_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "model/settings.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;
using testing::FakeWindowModel;
using testing::Harness;

// A window with a folder field: how it is asked for, its step, the field's label and the caption of the
// button after it.
struct FieldWindow {
    // Names the window in the trace of a failed check, together with the text that was typed.
    const char* what;
    // Runs once before the first pass and leaves the request, or the opened grabber, for step to
    // pick up.
    std::function<void(FakeWindowModel&, WindowsState&)> ask;
    // Runs in every pass and draws the window, so it also has to run for the chooser's answer to
    // arrive.
    std::function<void(FakeWindowModel&, WindowsState&, Ui&)> step;
    std::string_view id;
    std::string field;
    std::string button;
};

// To cover another window with a folder field, add a row here; the test runs each row with all of
// its texts.
std::vector<FieldWindow> field_windows() {
    // The inner function keeps its own copy of the request, because it is called long after this
    // one has returned.
    const auto request = [](app::WindowRequest r) {
        return [r](FakeWindowModel&, WindowsState& state) { state.waiting.push_back(r); };
    };
    // The grabber does not go through state.waiting: it is opened directly in the door's state,
    // with one found link to list.
    const auto grabber = [](FakeWindowModel& door, WindowsState&) {
        std::vector<model::Item> items;
        app::FoundLink found;
        found.address = "https://example.com/files/manual.pdf";
        app::GrabberInputs in{
            items, std::make_shared<const model::Settings>(model::default_settings()), "/downloads", 0, {}};
        app::open_link_grabber(door.grabber_state, in, {found}, "Links from the browser");
    };
    return {
        {"batch", request({app::WindowKind::Batch}), &batch_window_step, kBatchId, "Save to:", "..."},
        {"gallery", request(app::named_window("gallery:https://www.example.com/photos/summer_trip")),
         &gallery_window_step, kGalleryId, "Save to", "..."},
        {"add torrent",
         request({app::WindowKind::AddTorrent, std::nullopt,
                  "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"}),
         &add_torrent_step, kAddTorrentId, "Save to", "..."},
        {"link grabber", grabber,
         [](FakeWindowModel& door, WindowsState& state, Ui& root) {
             // This step takes the door's scheduler instead of the door, so it is wrapped to fit
             // the shared signature.
             grabber_window_step(door.scheduler(), state, root);
         },
         kGrabberId, "Save to:", "Browse"},
        {"video", request({app::WindowKind::VideoPage}), &video_window_step, kVideoPageId, "Save to", "..."},
    };
}

// A click on the first button captioned `caption` after the field labelled `field` (a window may have
// another "..." before it).
void click_button_after(Harness& h, ViewportId vp, std::string_view field, std::string_view caption) {
    // A click needs a position, so the dump with places is read here: each matching line ends in
    // left, top, right and bottom, at scale 1.
    std::istringstream places(h.ctx().access().dump_places(vp, 1.0f));
    const std::string field_line = "text-input \"" + std::string(field) + "\" ";
    const std::string button_line = "button \"" + std::string(caption) + "\" ";
    bool after = false;
    for (std::string line; std::getline(places, line);) {
        // Once the field's line is seen the flag stays set, so a button with the same caption
        // earlier in the dump is passed over.
        if (line.starts_with(field_line)) after = true;
        if (!after || !line.starts_with(button_line)) continue;
        std::istringstream box(line.substr(button_line.size()));
        float left = 0, top = 0, right = 0, bottom = 0;
        box >> left >> top >> right >> bottom;
        // The click lands in the middle: a box from 100, 20 to 140, 40 is clicked at 120, 30.
        h.click({(left + right) / 2, (top + bottom) / 2}, vp);
        return;
    }
    // Reached only when no button matched. It records the failure but does not end the test, so
    // the caller goes on to wait for a chooser that was not asked.
    ADD_FAILURE() << "no " << caption << " after " << field << "\n" << h.access_dump(vp);
}

// The lines the chooser stand-in was started with.
std::vector<std::string> lines_of(const fs::path& file) {
    // A file that cannot be read gives no lines, so a comparison with the expected arguments fails
    // instead of the read.
    std::istringstream in(platform::read_file(file).value_or(""));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Five windows times four texts make twenty runs, each asking the chooser once.
TEST(FolderFields, TheChooserStartsAtTheFieldsFolderWithoutATitle) {
    kzo::testing::TempDir dir{"folder-fields"};
    const fs::path home = dir.path() / "home", there = dir.path() / "there";
    fs::create_directories(home);
    fs::create_directories(there);
    const fs::path script = dir.path() / "chooser.sh", asked = dir.path() / "asked";
    // The script writes one argument per line to a side file and then renames it, so "asked" never
    // exists half written when the test sees it. Exit code 1 is the cancel. The stream is a
    // temporary that closes at the end of the statement, so the script is complete before it is
    // run.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << asked.string() << ".new'\nmv '"
                          << asked.string() << ".new' '" << asked.string() << "'\nexit 1\n";
    fs::permissions(script, fs::perms::owner_all);
    const kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", "1"};
    const kzo::testing::ScopedVariable chooser{"KZO_TEST_FILE_CHOOSER", script.string()};
    // With HOME set to the test's folder, "~/Videos" has a known expansion and the user's own home
    // plays no part.
    const kzo::testing::ScopedVariable home_variable{"HOME", home.string()};
    // A blank field must give exactly these two arguments; a title or a start folder would add a
    // line and fail the comparison.
    const std::vector<std::string> asks{"--file-selection", "--directory"};
    struct Text {
        const char* what;
        std::string typed;
        std::vector<std::string> args;
    };
    // The trailing slash makes zenity open inside the folder rather than in its parent with the
    // name chosen. Neither "later" nor "Videos" is created, so both show that a missing folder is
    // passed on as typed, with ~ expanded.
    const std::vector<Text> texts{
        {"a blank field", "  ", asks},
        {"a folder that is there", there.string(), {asks[0], asks[1], "--filename=" + there.string() + "/"}},
        {"a folder not made yet",
         (there / "later").string(),
         {asks[0], asks[1], "--filename=" + (there / "later").string() + "/"}},
        {"a folder under the home folder",
         "~/Videos",
         {asks[0], asks[1], "--filename=" + home.string() + "/Videos/"}},
    };
    for (const FieldWindow& w : field_windows()) {
        for (const Text& t : texts) {
            SCOPED_TRACE(std::string(w.what) + ", " + t.what);
            // The answer of the previous run must go, or the wait below would end at once and
            // compare old arguments. On the first run there is no file, which remove accepts.
            fs::remove(asked);
            // Harness, door and state are new for each pair, so no open window or typed text
            // carries over.
            Harness h({.gpu = false});
            FakeWindowModel door;
            door.download_folder = dir.path() / "downloads";
            WindowsState state;
            const auto frame = [&](Ui& root) { w.step(door, state, root); };
            w.ask(door, state);
            h.run(frame, 2);
            const ViewportId vp = dialog_window_id(w.id);
            h.focus_window(vp, true);
            h.run_until_idle(frame);
            h.click_node("text-input:" + w.field);
            h.run_until_idle(frame);
            // The field may already hold a folder, so all of it is selected and deleted first;
            // otherwise the typed text would be joined to it.
            h.key(Key::A, {.ctrl = true});
            h.run_until_idle(frame);
            h.key(Key::Backspace).type(t.typed);
            h.run_until_idle(frame);
            click_button_after(h, vp, w.field, w.button);
            // The chooser is a process of its own and answers in its own time, so the test keeps
            // running passes until its file appears, for up to 20 seconds.
            ASSERT_TRUE(kzo::testing::eventually(
                [&] {
                    h.run(frame);
                    return fs::exists(asked);
                },
                std::chrono::seconds(20)))
                << h.access_dump(vp);
            EXPECT_EQ(lines_of(asked), t.args);
            // These passes let the window take in the cancel before the field is read.
            h.run_until_idle(frame);
            // The quotes are part of the search, so the field must hold the typed text and nothing
            // more, the two blanks included.
            EXPECT_NE(h.access_dump(vp).find("\"" + t.typed + "\""), std::string::npos)
                << "a cancel keeps the field\n"
                << h.access_dump(vp);
        }
    }
}

}  // namespace
}  // namespace kzo::window

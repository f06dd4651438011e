// The list's Status cell over the fake door: each download's status text as assistive technology reads the
// row, from what its run shows (a check, merging, a service fetching it) and its state, in the interface
// language.

#include <gtest/gtest.h>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/main_window.hpp"
#include "app/window/main/main_window_layout.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/active_language.hpp"
#include "testing/environment.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using S = model::DownloadStatus;
using engine::RunState;

// Sets up the main window over a fake model holding seven downloads in different situations, and
// reads each row back as text from the accessibility dump. The constructor fills the model through
// add(), and running() supplies the facts of a live run where the status depends on one. row_of()
// draws until the window is idle and then cuts one row out of the dump. The tests look for the
// expected status in that row, first in English and then in German.
struct StatusCells {
    using RunFacts = app::RunFacts;
    // Declared first so that the variable is set before the harness and the window are made, and
    // put back only after both are gone.
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    ui::testing::Harness h{{.root_size = {1200, 600}}};
    window::testing::FakeWindowModel door;
    MainWindow window;

    StatusCells() {
        add(1, S::Downloading, "movie.mkv", 400);
        add(2, S::Downloading, "disk.iso", 1000).facts = running(RunState::Verifying, 0.43);
        add(3, S::Downloading, "parts.mp4", 1000).facts = running(RunState::Merging, std::nullopt);
        door.state.edit(add(4, S::Complete, "report.pdf", 1000).item.id,
                        [](model::Item& held) { held.checksum_warning = model::HashAlgo::Sha1; });
        add(5, S::Queued, "later.zip", 0);
        add(6, S::Stopped, "half.zip", 500);
        RunFacts& debrid = add(7, S::Downloading, "film.mkv", 0).facts;
        debrid = running(RunState::Downloading, std::nullopt);
        debrid.snapshot->service = "Real-Debrid";
        // Nothing is downloaded yet and the run has no fraction of its own, so the 25.00% in this
        // row can only come from the service's 0.25.
        debrid.snapshot->service_fraction = 0.25;
    }
    // `facts` refers to the door's own entry, so assigning to it changes what the window draws.
    // The item is read-only here; a later change goes through door.state.edit, as for the checksum
    // warning.
    struct Added {
        const model::Item& item;
        RunFacts& facts;
    };
    Added add(std::uint64_t id, S status, std::string name, std::uint64_t downloaded) {
        const model::Item& item = door.add(id, status, std::move(name), [&](model::Item& shaped) {
            // One size for all keeps the percentages easy to check: 400 of 1000 reads 40.00%, 500
            // of 1000 reads 50.00%.
            shaped.size = 1000;
            shaped.downloaded = downloaded;
        });
        return {item, door.facts[id]};
    }
    static RunFacts running(RunState state, std::optional<double> fraction) {
        RunFacts run;
        run.live_run = true;
        run.snapshot =
            app::SnapshotFacts{state, fraction, 1000, 1000, std::nullopt, std::nullopt, std::nullopt};
        return run;
    }
    std::function<void(Ui&)> frame() {
        return [this](Ui& ui) { main_window_layout(door, window, ui, ui.max_rect()); };
    }
    // The row of the file as read out: its cells joined.
    std::string row_of(std::string_view file) {
        h.run_until_idle(frame());
        const std::string dump = h.access_dump();
        // The comma keeps a longer name with the same beginning from matching. The row then runs
        // up to the closing quote of its label; when the file isn't found, the whole dump is
        // returned so that a failed check prints it.
        const std::size_t at = dump.find(std::string(file) + ",");
        if (at == std::string::npos) return dump;
        return dump.substr(at, dump.find('"', at) - at);
    }
};

TEST(StatusCell, ShowsWhatEachDownloadIsDoing) {
    StatusCells cells;
    struct Case {
        std::string_view file;
        std::string_view status;
    };
    for (const Case& c : {
             Case{"movie.mkv", "1000 Bytes, 40.00%"},
             // Read out in full: the short text ("Checking 43%", "Merging ...") is for the eye.
             Case{"disk.iso", "1000 Bytes, Verifying... (43%)"},
             Case{"parts.mp4", "1000 Bytes, Merging..."},
             Case{"report.pdf",
                  "1000 Bytes, Downloaded, but the server's SHA-1 checksum didn't match; the file "
                  "may still be fine. Check it if it matters"},
             Case{"later.zip", "1000 Bytes, Waiting"},
             Case{"half.zip", "1000 Bytes, 50.00%"},
             Case{"film.mkv", "1000 Bytes, 25.00% at Real-Debrid"},
         }) {
        // The expected text begins with the size cell, which ties the status to its place right
        // after it.
        EXPECT_NE(cells.row_of(c.file).find(c.status), std::string::npos)
            << c.file << ": " << cells.row_of(c.file);
    }
}

TEST(StatusCell, SpeaksTheInterfaceLanguage) {
    StatusCells cells;
    i18n::apply_language_choice("de");
    const std::string checking = cells.row_of("disk.iso");
    const std::string waiting = cells.row_of("later.zip");
    const std::string service = cells.row_of("film.mkv");
    // English is set again once all three rows are read and before they are checked, so later
    // tests don't run in German.
    i18n::set_active_language(i18n::kEnglishIndex);
    // German puts a no-break space before the percent sign and, in the service's row, a comma in
    // the number: 0.25 reads 25,00.
    EXPECT_NE(checking.find("Wird überprüft... (43\u00A0%)"), std::string::npos) << checking;
    EXPECT_NE(waiting.find("Wartet"), std::string::npos) << waiting;
    EXPECT_NE(service.find("25,00\u00A0% bei Real-Debrid"), std::string::npos) << service;
}

}  // namespace
}  // namespace kzo::window

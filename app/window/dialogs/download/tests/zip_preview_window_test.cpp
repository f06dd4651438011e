// Inside a remote ZIP from a Download File Info window, pass by pass over the fake door: the look starts
// once the probe answered, once per address, only for a ".zip" Save As on an http or https address;
// Preview opens "Zip preview" from the look's listing without reading again, or reads the table itself
// when the look has none (its failure shown, OK off, Escape closes); OK keeps the ticked rows as the pick
// and Start Download hands them on, Cancel and a reopened preview keep the pick, a Save As renamed to
// ".rar" drops pick and look; a ZIP preview asked for by name opens for the window whose look has its
// listing, with the asked number of rows ticked; and how the preview looks (1, 1.25, Arabic).

#include "app/window/dialogs/download/zip_preview_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/file_info_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/failure/download_failure.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;
using kit_testing::LanguageScope;
using testing::Harness;

// The packed size is made up as a third, rounded down: 2048 gives 682. Method 8 is deflate, the
// usual one in a ZIP.
extract::ZipEntry entry(std::string name, std::uint64_t size) {
    extract::ZipEntry e;
    e.name = std::move(name);
    e.size = size;
    e.compressed_size = size / 3;
    e.method = 8;
    // A ZIP keeps the date in 16 bits: years since 1980, then month, then day. 5 March 2024 is
    // 44·512 + 3·32 + 5 = 22629. Day and month differ, so a swapped order would show.
    e.date = static_cast<std::uint16_t>(((2024 - 1980) << 9) | (3 << 5) | 5);
    // Hour, minute and seconds halved: 9·2048 + 41·32 + 3 = 19747 is 09:41:06.
    e.time = static_cast<std::uint16_t>((9 << 11) | (41 << 5) | 3);
    return e;
}

// Seven entries, of which five can be ticked: the folder is no file of its own, and the encrypted
// one is counted as not takeable. The tests' rows of ticks follow this order without those two.
extract::ZipListing five_files() {
    extract::ZipListing l;
    extract::ZipEntry folder = entry("docs/", 0);
    folder.is_dir = true;
    extract::ZipEntry locked = entry("secret.txt", 10);
    locked.encrypted = true;
    l.entries = {folder,
                 entry("docs/readme.txt", 2048),
                 entry("data.bin", 1048576),
                 entry("notes.txt", 512),
                 entry("image.png", 40960),
                 entry("video.mp4", 5242880),
                 locked};
    // The same size the probe reports in open(), and the one a pick carries on to Start Download.
    l.archive_size = 9000000;
    return l;
}

bool holds(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// A Download File Info window over a fake door, whose answers the test fills in by hand. The order
// is open(), which answers the probe, then list(), which answers the look that the probe's answer
// started, then press_preview().
struct ZipFixture {
    testing::FakeWindowModel door;
    WindowsState windows;

    ZipFixture() { door.categories[".zip"] = {model::Category::Compressed, 0}; }
    // This one step draws the info window and the preview opened from it. The function keeps a
    // pointer to the fixture, so the fixture must outlive the passes.
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { file_info_step(door, windows, root); };
    }
    static ViewportId info_window() { return dialog_window_id("file-info"); }
    static ViewportId preview_window() { return dialog_window_id("zip-preview"); }
    // With answer false the probe is left waiting. Calling it again with the same address then
    // answers that first probe, which is how a test sees the window before and after.
    void open(Harness& h, std::string url, bool answer = true) {
        door.open_info(1, std::move(url));
        h.run(frame(), 2);
        h.focus_window(info_window(), true);
        h.run_until_idle(frame());
        if (!answer) return;
        engine::FirstAnswer a;
        a.url = door.probes.at(0).address;
        a.status = 200;
        a.size = 9000000;
        {
            // The slot is filled under its mutex, as a worker would do it, and the lock is let go
            // before settle(), whose passes look into the slot themselves.
            std::lock_guard lock(door.probes.at(0).slot->mutex);
            door.probes.at(0).slot->outcome = std::move(a);
        }
        settle(h);
    }
    // An empty listing means that the look ended without a failure but did not find the table. The
    // newest look is the one answered.
    void list(Harness& h, std::optional<extract::ZipListing> listing = five_files()) {
        ASSERT_FALSE(door.zip_looks.empty());
        {
            std::lock_guard lock(door.zip_looks.back().second->mutex);
            door.zip_looks.back().second->answer = std::move(listing);
        }
        settle(h);
    }
    // The fake door asks for no repaint when a slot fills: passes as the program's repaint would run them.
    void settle(Harness& h) {
        // The two passes are forced: with no repaint asked for, run_until_idle alone could find
        // nothing to do and leave the filled slot unread.
        h.run(frame(), 2);
        h.run_until_idle(frame());
    }
    // Needs the window with id 1 to be there, since the pointer is not checked. Tests fetch the
    // state anew after a window closed or opened.
    FileInfoState& state(Harness& h) { return *file_info_state(h.ctx(), 1); }
    bool shown(const Harness& h, ViewportId window) const {
        const std::vector<ViewportId> open = h.open_windows();
        return std::ranges::find(open, window) != open.end();
    }
    // The focus moves to the preview so that the clicks and keys that follow go to it and not to
    // the info window behind.
    void press_preview(Harness& h) {
        h.click_node("button:Preview");
        h.run_until_idle(frame());
        h.focus_window(preview_window(), true);
        h.run_until_idle(frame());
    }
};

TEST(ZipLookHost, TheLookStartsOnceTheProbeAnsweredAndOncePerAddress) {
    struct Case {
        const char* address;
        bool looks;
    } cases[] = {
        {"https://files.example.org/Archive.ZIP", true},
        {"http://files.example.org/pack.zip", true},
        {"ftp://files.example.org/pack.zip", false},
        {"https://files.example.org/pack.rar", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        ZipFixture f;
        Harness h({.gpu = false});
        f.open(h, c.address, false);
        EXPECT_TRUE(f.door.zip_looks.empty()) << "none while the probe waits";
        // Known from the name and the kind of address alone, before the server has answered; only
        // the look itself waits for the probe.
        EXPECT_EQ(f.state(h).zip_status.applies, c.looks);
        f.open(h, c.address);
        // Three passes more than needed: a look started again on each pass would show up in the
        // count.
        h.run(f.frame(), 3);
        ASSERT_EQ(f.door.zip_looks.size(), c.looks ? 1u : 0u);
        EXPECT_EQ(f.state(h).zip_status.line,
                  c.looks ? std::optional<std::string>("Looking inside the ZIP...") : std::nullopt);
        if (!c.looks) continue;
        EXPECT_EQ(f.door.zip_looks[0].first.address, c.address);
        // The look is given the size the probe found, so it depends on the probe's answer and not
        // just on the address.
        EXPECT_EQ(f.door.zip_looks[0].first.size, std::optional<std::uint64_t>(9000000));
        f.list(h);
        // Applies, with no line to show: this is how a look that has its listing reads.
        EXPECT_EQ(f.state(h).zip_status, (app::ZipLookStatus{true, std::nullopt}));
        EXPECT_EQ(f.door.zip_looks.size(), 1u) << "an unchanged address keeps its look";
    }
}

// A refused certificate, with facts to ask about (then Cancel) or without, starts no look.
TEST(ZipLookHost, NoLookStartsThroughARefusedCertificate) {
    ZipFixture f;
    Harness h({.gpu = false});
    f.open(h, "https://files.example.org/pack.zip", false);
    {
        std::lock_guard lock(f.door.probes.at(0).slot->mutex);
        // The refusal and the failure are set under one lock, so no pass can see the failure
        // without knowing that a certificate caused it.
        f.door.probes.at(0).slot->certificate_refused = true;
        f.door.probes.at(0).slot->outcome =
            std::unexpected(app::JobFailure(app::PlainText{"the server's certificate is not trusted"}));
    }
    f.settle(h);
    h.run(f.frame(), 3);
    EXPECT_TRUE(f.door.zip_looks.empty());
    // Shows that the passes did take in the refusal; otherwise an empty list of looks would prove
    // nothing.
    EXPECT_TRUE(f.state(h).cert_refused);
}

TEST(ZipLookHost, AFailedLookIsTheStatusLineAndStartTakesTheWholeArchive) {
    ZipFixture f;
    Harness h({.gpu = false});
    f.open(h, "https://files.example.org/pack.zip");
    {
        std::lock_guard lock(f.door.zip_looks.back().second->mutex);
        f.door.zip_looks.back().second->answer = std::unexpected(
            engine::DownloadFailure(engine::fail::Zip{extract::zip_fault(engine::ZipFaultKind::NoRanges)}));
    }
    f.settle(h);
    ASSERT_TRUE(f.state(h).zip_status.line);
    EXPECT_NE(*f.state(h).zip_status.line, "Looking inside the ZIP...");
    // A click on a button that is off must change nothing, and the failed look has left no listing
    // to open.
    h.click_node("button:Preview");
    f.settle(h);
    EXPECT_FALSE(f.shown(h, ZipFixture::preview_window())) << "Preview stays off";
    h.click_node("button:Start Download");
    // The save folder's check answers from a thread.
    (void)kzo::testing::eventually([&] {
        // Each try runs passes, because the thread's answer is taken in only when a pass looks for
        // it. Whether it came in time is judged by the count below.
        f.settle(h);
        return !f.door.decisions.empty();
    });
    ASSERT_EQ(f.door.decisions.size(), 1u);
    // No pick means the whole archive is downloaded.
    EXPECT_EQ(f.door.decisions[0].zip, std::nullopt);
}

TEST(ZipPreviewWindow, OkKeepsTheTickedFilesAndStartHandsThemOn) {
    ZipFixture f;
    Harness h({.gpu = false});
    f.open(h, "https://files.example.org/pack.zip");
    f.list(h);
    f.press_preview(h);
    ASSERT_TRUE(f.shown(h, ZipFixture::preview_window()));
    EXPECT_TRUE(f.door.zip_reads.empty()) << "the look's listing is read again by nobody";
    const std::string dump = h.access_dump(ZipFixture::preview_window());
    EXPECT_TRUE(holds(dump, "window \"Zip preview\"")) << dump;
    EXPECT_TRUE(holds(dump, "pack.zip")) << dump;
    EXPECT_TRUE(holds(dump, "data.bin")) << dump;
    EXPECT_FALSE(holds(dump, "secret.txt")) << dump;
    // Refers into the window's state, so it is used only until OK closes the preview. The reopened
    // one is fetched again.
    ZipPreviewState& p = *f.state(h).zip_preview;
    ASSERT_EQ(p.view, ZipPreviewView::Listed);
    EXPECT_EQ(p.rows.names.size(), 5u);
    EXPECT_EQ(p.rows.not_takeable, 1u);
    for (std::string_view name : {"docs/readme.txt", "notes.txt", "video.mp4"}) {
        h.click_node("check-box:" + std::string(name));
        f.settle(h);
    }
    // The rows are readme, data, notes, image, video, and the first, third and fifth were ticked.
    EXPECT_EQ(p.rows.ticks, (std::vector<std::uint8_t>{1, 0, 1, 0, 1}));
    h.click_node("button:OK");
    f.settle(h);
    EXPECT_FALSE(f.shown(h, ZipFixture::preview_window()));
    ASSERT_TRUE(f.state(h).zip_pick);
    EXPECT_EQ(f.state(h).zip_pick->names,
              (std::vector<std::string>{"docs/readme.txt", "notes.txt", "video.mp4"}));
    // The pick adds up the unpacked sizes, 5245440 bytes here, not the packed ones.
    EXPECT_EQ(f.state(h).zip_pick->total, 2048u + 512u + 5242880u);
    // The number is wrapped in isolate characters, so the closing one stands between the 3 and the
    // word.
    EXPECT_TRUE(holds(h.access_dump(ZipFixture::info_window()), "3\u2069 files"))
        << h.access_dump(ZipFixture::info_window());

    // Reopened: the pick is ticked again; Cancel and Escape keep it.
    f.press_preview(h);
    EXPECT_EQ(f.state(h).zip_preview->rows.ticks, (std::vector<std::uint8_t>{1, 0, 1, 0, 1}));
    // A fourth tick that Escape must throw away: ticks become the pick only through OK, so it
    // still has three names.
    h.click_node("check-box:data.bin");
    f.settle(h);
    h.key(Key::Escape);
    f.settle(h);
    EXPECT_FALSE(f.shown(h, ZipFixture::preview_window()));
    EXPECT_EQ(f.state(h).zip_pick->names.size(), 3u);

    // The focus is still with the closed preview's place; the info window needs it back before its
    // button is clicked.
    h.focus_window(ZipFixture::info_window(), true);
    h.click_node("button:Start Download");
    // The save folder's check answers from a thread.
    (void)kzo::testing::eventually([&] {
        f.settle(h);
        return !f.door.decisions.empty();
    });
    ASSERT_EQ(f.door.decisions.size(), 1u);
    ASSERT_TRUE(f.door.decisions[0].zip);
    EXPECT_EQ(f.door.decisions[0].zip->names.size(), 3u);
    EXPECT_EQ(f.door.decisions[0].zip->archive_size, 9000000u);
}

TEST(ZipPreviewWindow, RenamingToAnotherTypeDropsThePickAndTheLook) {
    ZipFixture f;
    Harness h({.gpu = false});
    f.open(h, "https://files.example.org/pack.zip");
    f.list(h);
    // Put in by hand, as OK would leave it: the names, their unpacked size and the archive's size.
    f.state(h).zip_pick = app::ZipPickChoice{{"data.bin"}, 1048576, 9000000};
    show_save_as(f.state(h), save_as_path(f.state(h)).replace_extension(".rar"));
    f.settle(h);
    EXPECT_EQ(f.state(h).zip_pick, std::nullopt);
    EXPECT_EQ(f.state(h).zip_look, nullptr);
    // Back to the default, which says that no look applies, and not merely to an empty line.
    EXPECT_EQ(f.state(h).zip_status, app::ZipLookStatus{});
}

TEST(ZipPreviewWindow, WithoutTheLooksListingThePreviewReadsTheTable) {
    ZipFixture f;
    Harness h({.gpu = false});
    f.open(h, "https://files.example.org/pack.zip");
    f.list(h, std::nullopt);  // the table lay beyond the look's bytes
    f.press_preview(h);
    // Exactly one read, asked for by the preview itself, since the look brought no listing it
    // could show.
    ASSERT_EQ(f.door.zip_reads.size(), 1u);
    EXPECT_EQ(f.door.zip_reads[0].first.address, "https://files.example.org/pack.zip");
    EXPECT_TRUE(holds(h.access_dump(ZipFixture::preview_window()), "Reading the ZIP's list of files..."));
    {
        std::lock_guard lock(f.door.zip_reads[0].second->mutex);
        f.door.zip_reads[0].second->answer =
            std::unexpected(app::JobFailure(app::PlainText{"The server doesn't send parts of files."}));
    }
    f.settle(h);
    const std::string dump = h.access_dump(ZipFixture::preview_window());
    EXPECT_TRUE(holds(dump, "The server doesn't send parts of files.")) << dump;
    // Enter would press OK if it were on. The window staying open shows that a failed read cannot
    // be taken for a pick.
    h.key(Key::Enter);
    f.settle(h);
    EXPECT_TRUE(f.shown(h, ZipFixture::preview_window())) << "OK and Enter are off";
    h.key(Key::Escape);
    f.settle(h);
    EXPECT_FALSE(f.shown(h, ZipFixture::preview_window()));
    EXPECT_EQ(f.state(h).zip_pick, std::nullopt);
}

// The read keeps its failure: the preview says it in the language the window speaks as it draws.
TEST(ZipPreviewWindow, AFailedReadIsSaidInTheLanguageOfTheMoment) {
    ZipFixture f;
    Harness h({.gpu = false});
    f.open(h, "https://files.example.org/pack.zip");
    f.list(h, std::nullopt);
    f.press_preview(h);
    ASSERT_EQ(f.door.zip_reads.size(), 1u);
    {
        std::lock_guard lock(f.door.zip_reads[0].second->mutex);
        // Kept as a kind of failure and not as a finished sentence, which is what lets one stored
        // answer be said in two languages.
        f.door.zip_reads[0].second->answer =
            std::unexpected(app::JobFailure(engine::DownloadFailure(engine::fail::FileChanged{})));
    }
    f.settle(h);
    EXPECT_TRUE(holds(h.access_dump(ZipFixture::preview_window()), "the file changed on the server"));
    {
        LanguageScope german("de");
        f.settle(h);
        const std::string dump = h.access_dump(ZipFixture::preview_window());
        EXPECT_TRUE(holds(dump, "die Datei hat sich auf dem Server geändert")) << dump;
    }
    // The dump shows the last pass, so without new passes after the German scope ended it would
    // still hold the German text.
    f.settle(h);
    EXPECT_TRUE(holds(h.access_dump(ZipFixture::preview_window()), "the file changed on the server"));
}

TEST(ZipPreviewWindow, APreviewAskedByNameWaitsForAListingThenTicksTheAskedRows) {
    ZipFixture f;
    Harness h({.gpu = false});
    // The request stands in the queue before there is any window for it. The 2 is the number of
    // rows to tick.
    f.windows.waiting.push_back(app::WindowRequest{app::WindowKind::ZipPreview, 2});
    f.open(h, "https://files.example.org/pack.zip");
    EXPECT_FALSE(f.shown(h, ZipFixture::preview_window()));
    EXPECT_EQ(f.windows.waiting.size(), 1u) << "still looking: the request waits";
    f.list(h);
    f.settle(h);
    EXPECT_TRUE(f.shown(h, ZipFixture::preview_window()));
    EXPECT_TRUE(f.windows.waiting.empty());
    // The first two rows in the listing's order, the folder not counted.
    EXPECT_EQ(f.state(h).zip_preview->rows.ticks, (std::vector<std::uint8_t>{1, 1, 0, 0, 0}));
}

void check_look(float ppp, bool arabic) {
    // Set before the fixture and the harness exist, so the pictures do not depend on the icons
    // installed on the machine.
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    const testing::ArabicScope language(arabic);
    ZipFixture f;
    // The user's own formats, the same on every machine: day-month-year on a 12-hour clock.
    f.door.change_settings([](model::Settings& s) {
        s.regional = {.custom = true, .order = model::DateOrder::Dmy, .clock24 = false, .week_start = 1};
    });
    Harness h({.native_ppp = ppp});
    // Opens the preview by request and not by a click, which also ticks two rows, so the look
    // shows ticked and unticked ones.
    f.windows.waiting.push_back(app::WindowRequest{app::WindowKind::ZipPreview, 2});
    f.open(h, "https://files.example.org/pack.zip");
    f.list(h);
    h.focus_window(ZipFixture::preview_window(), true);
    // File icons may come in after the first pass, and drawing them may ask for more, hence
    // several rounds before the comparison.
    for (int i = 0; i < 4; ++i) {
        f.settle(h);
        if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
    }
    f.settle(h);
    const std::string name = testing::look_name("dialogs/zip_preview", ppp, arabic);
    // The text is compared before the skip, so a machine without a GPU still checks the labels and
    // values and leaves out only the picture.
    testing::expect_golden_text(h.access_dump(ZipFixture::preview_window()), name + "_access.txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(ZipFixture::preview_window()), name + ".png");
}

TEST(ZipPreviewLook, AtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(ZipPreviewLook, AtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(ZipPreviewLook, ArabicIsMirrored) {
    check_look(1, true);
}

}  // namespace
}  // namespace kzo::window

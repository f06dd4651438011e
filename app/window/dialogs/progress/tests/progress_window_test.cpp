// The progress window over the fake door, pass by pass (its buttons, keys, pages and rename on the fake
// clock), and its pure parts: the title, the finishing test, the run button, the glide, the limit boxes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/progress/progress_parts.hpp"
#include "app/window/dialogs/progress/progress_texts.hpp"
#include "app/window/dialogs/progress/progress_window.hpp"
#include "app/window/dialogs/tests/catalogue_watch.hpp"
#include "app/window/dialogs/tests/text_fit.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/request/send_request.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/menu_entry.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using app::ProgressActionKind;
using model::DownloadStatus;
using testing::FakeWindowModel;
using testing::Harness;
using K = ProgressActionKind;

// The scene most tests here share: a fake door, what the windows keep between frames, and one
// download's id. Call add first, then set facts in the door, then open; after each input, settle
// runs the passes it causes.
struct Window {
    FakeWindowModel door;
    WindowsState state;
    std::uint64_t id = 1;
    ProgressHostFacts host;

    // Adds the download's record and, under the same id, the state of its progress window. The
    // defaults put 250 of 1000 bytes in, which is the 25 % the titles and rows show.
    const model::Item& add(DownloadStatus status, std::optional<std::uint64_t> size = 1000,
                           std::uint64_t downloaded = 250) {
        model::Item item;
        item.id = id;
        item.file_name = "file.iso";
        item.url = "http://example.test/file.iso";
        item.status = status;
        item.size = size;
        item.downloaded = downloaded;
        door.state.add_item(item);
        app::ProgressWindowState w;
        w.id = id;
        door.progress_states.push_back(w);
        return door.state.items().back();
    }
    std::function<void(Ui&)> frame() {
        // The function holds a pointer to this object, so the Window must stay where it is while
        // the harness uses it. The door and the host facts are read anew in each pass; tests
        // change them between passes.
        return [this](Ui& root) { progress_windows_step(door, state, root, host); };
    }
    // The first two passes bring the window up, since only a window that exists can be given the
    // focus. Keys sent afterwards reach it.
    void open(Harness& h) {
        h.run(frame(), 2);
        h.focus_window(vp(), true);
        h.run_until_idle(frame());
    }
    void settle(Harness& h) { h.run_until_idle(frame()); }
    // Worked out from the download's id alone, so it can be asked for before the window is drawn
    // and after it has closed.
    ViewportId vp() const { return dialog_window_id(progress_window_name(id)); }
    // The kinds of action asked for so far, oldest first, without the window ids. The list is not
    // emptied between steps, so a test compares everything since its start.
    std::vector<K> kinds() const {
        std::vector<K> out;
        for (const auto& [wid, a] : door.progress_actions) out.push_back(a.kind);
        return out;
    }
    // The window's state in the door, or null once the window has closed. The pointer leads into
    // the door's own list, so ask again after a pass rather than keep it.
    app::ProgressWindowState* record() {
        auto it = std::ranges::find(door.progress_states, id, &app::ProgressWindowState::id);
        return it == door.progress_states.end() ? nullptr : &*it;
    }
};

using testing::receiving;

TEST(ProgressWindow, APausedDownloadShowsPausedAndResumes) {
    Harness h({.gpu = false});
    Window w;
    // With no facts in the door there is neither a run nor a snapshot, so the window goes by the
    // record alone.
    w.add(DownloadStatus::Stopped);
    w.open(h);
    const std::string dump = h.access_dump(w.vp());
    EXPECT_NE(dump.find("Status: Paused"), std::string::npos) << dump;
    // The quote directly after the caption ends the text in the dump, which shows that no figure
    // follows it.
    EXPECT_NE(dump.find("Transfer rate\""), std::string::npos) << "no rate while paused\n" << dump;
    h.click_node("button:Resume");
    w.settle(h);
    // Comparing the whole list also proves that the click asked for nothing else.
    EXPECT_EQ(w.kinds(), std::vector<K>{K::Resume});
    EXPECT_NE(w.record(), nullptr) << "the window stays";
}

// A window the program opened for an add from outside comes up without taking the keyboard focus; one the
// user's own act opened takes it as any window does.
TEST(ProgressWindow, OnlyAWindowTheUserAskedForTakesTheFocusWhenShown) {
    const struct {
        bool unasked;
        bool activates;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        Harness h({.gpu = false});
        Window w;
        w.add(DownloadStatus::Downloading);
        // Set before the first pass, because whether the window takes the focus is part of how it
        // is created.
        w.record()->unasked = c.unasked;
        // The passes are run directly and not through open, which would hand the window the focus
        // itself.
        h.run(w.frame(), 2);
        const auto* native = h.platform().window(w.vp());
        ASSERT_NE(native, nullptr) << c.unasked;
        // A builder that says nothing about activation counts as one that takes the focus.
        EXPECT_EQ(native->builder.activate.value_or(true), c.activates) << c.unasked;
    }
}

// In German every text of the window is German (each has its row in every shipped language) and none is
// cut at 100 %: its pages, a running download with its connections.
TEST(ProgressWindow, InGermanEveryTextIsTranslatedAndFits) {
    // The language holds until the end of the test and is set before the first pass, so every
    // caption is laid out in German from the start.
    kit_testing::LanguageScope german("de");
    testing::CatalogueWatch watch;
    Harness h({.gpu = false});
    Window w;
    w.add(DownloadStatus::Downloading, 1000);
    app::ProgressFacts facts;
    facts.live_run = true;
    facts.snapshot = receiving(1000, 250);
    facts.running = 1;
    w.door.progress_by_id[w.id] = facts;
    w.open(h);
    // Gathers the cut texts of all pages, so that one failure names every scene and text and does
    // not stop at the first page.
    std::string cut;
    auto look = [&](const char* scene) {
        w.settle(h);
        const std::string c = testing::cut_texts(h, w.vp());
        if (!c.empty()) cut += std::string(scene) + ":\n" + c;
    };
    look("status");
    const std::string dump = h.access_dump(w.vp());
    // One caption known to be German shows that the language took effect; without it a window left
    // in English could pass the check for cut texts.
    EXPECT_NE(dump.find("Dateigröße"), std::string::npos) << dump;
    // What is painted, not only what a screen reader is told.
    const std::string painted = h.shape_dump(w.vp());
    for (const char* caption : {"\"<< Weniger\"", "\"Abbrechen\"", "\"Bestätigen\"", "\"Downloadstatus\""})
        EXPECT_NE(painted.find(caption), std::string::npos) << caption;
    // The status page was looked at above. The other two are reached by their translated names, so
    // a tab left untranslated would not be found.
    for (const char* tab : {"tab:Tempolimit", "tab:Nach Abschluss"}) {
        h.click_node(tab);
        look(tab);
    }
    EXPECT_EQ(cut, "");
    // Buttons given a translated caption ask the catalogue again for it when they describe themselves.
    EXPECT_EQ(watch.missing({"file.iso", "http://example.test/file.iso", "Registerkarte ausblenden",
                             "<< Weniger", "Abbrechen", "Bestätigen"}),
              "");
}

// The line of the window's access dump that names `caption`; empty when there is none.
std::string dump_line(const std::string& dump, std::string_view caption) {
    // When the caption stands in the first line, rfind gives npos and adding 1 wraps it to 0, the
    // start of the dump. When no line break follows, the length is far too large and substr stops
    // at the end.
    const std::size_t at = dump.find(caption);
    if (at == std::string::npos) return {};
    const std::size_t start = dump.rfind('\n', at) + 1;
    return dump.substr(start, dump.find('\n', at) - start);
}

// The bar's fill in the window's access dump, in percent; -1 when there is none.
double bar_percent(const std::string& dump) {
    // Takes the first " num=" of the dump. The mark is 5 characters long, so the number starts 5
    // further on, and atof stops reading where it ends.
    const std::size_t at = dump.find(" num=");
    return at == std::string::npos ? -1 : std::atof(dump.c_str() + at + 5);
}

// The run's figures change a few times a second and the bar glides between them over several frames: the
// Downloaded row shows the new figure at once and keeps it through the glide, so the glide's frames
// change the bar alone.
TEST(ProgressWindow, TheDownloadedRowShowsTheRunsFigureWhileTheBarGlides) {
    Harness h({.gpu = false});
    Window w;
    w.add(DownloadStatus::Downloading, 1000);
    app::ProgressFacts facts;
    facts.live_run = true;
    facts.snapshot = receiving(1000, 250);
    facts.running = 1;
    w.door.progress_by_id[w.id] = facts;
    w.open(h);
    // Makes sure the window has settled on 250 of 1000 before the figure changes, so that the
    // glide below has a known start.
    ASSERT_NE(h.access_dump(w.vp()).find("25.00 %"), std::string::npos) << h.access_dump(w.vp());
    // 750 of 1000 bytes is the 75.00 % the row must show from the very next pass.
    w.door.progress_by_id[w.id].snapshot->bytes_done = 750;
    std::vector<double> bar;
    // One pass at a time with 40 ms between them, so that the frames inside the glide can be
    // looked at. Running until idle would show only its end.
    for (int frame = 0; frame < 4; ++frame) {
        h.run(w.frame(), 1);
        h.advance(std::chrono::milliseconds(40));
        const std::string dump = h.access_dump(w.vp());
        // Looks at the Downloaded line alone, so a percentage elsewhere in the window cannot
        // satisfy the check.
        EXPECT_NE(dump_line(dump, "Downloaded").find("( 75.00 % )"), std::string::npos) << frame << "\n"
                                                                                        << dump;
        bar.push_back(bar_percent(dump));
    }
    // The bar starts from the 25 it showed before; the 0.1 below that leaves room for rounding.
    EXPECT_GT(bar.front(), 24.9);
    EXPECT_LT(bar.front(), 75) << "the bar glides";
    EXPECT_GT(bar.back(), bar.front());
}

// A video that yt-dlp fetches itself shows why in the Server row's place, and no server; each reason has
// its own words.
TEST(ProgressWindow, AVideoThatYtDlpFetchesItselfSaysWhyInsteadOfAServer) {
    using Why = app::HelperFetch::Why;
    struct Case {
        app::HelperFetch fetch;
        std::string_view shown;
    };
    const Case cases[] = {
        {{Why::Live, {}}, "yt-dlp downloads it itself: a live stream"},
        {{Why::InPieces, {}}, "yt-dlp downloads it itself: a stream in pieces"},
        {{Why::Protocol, "rtmp"}, "yt-dlp downloads it itself: rtmp"},
        {{Why::Protected, {}}, "yt-dlp downloads it itself: protected (DRM)"},
        {{Why::Other, {}}, "yt-dlp downloads it itself"},
    };
    // The words are checked on the text function first; the window is then drawn for one of the
    // reasons only.
    for (const Case& c : cases) EXPECT_EQ(helper_fetch_text(c.fetch), c.shown);

    Harness h({.gpu = false});
    Window w;
    // Built by hand because add offers no way to set a video or server facts. No size is set, as
    // the total of a live stream is not known.
    model::Item item;
    item.id = w.id;
    item.file_name = "live.ts";
    item.url = "https://video.example.test/watch";
    item.status = DownloadStatus::Downloading;
    item.video = model::VideoSpec{};
    item.server = model::ServerFacts{};  // facts that would otherwise show a place
    w.door.state.add_item(item);
    app::ProgressWindowState state;
    state.id = w.id;
    w.door.progress_states.push_back(state);
    app::ProgressFacts facts;
    facts.live_run = true;
    facts.snapshot = receiving(std::nullopt, 10);
    facts.running = 1;
    facts.video = app::VideoStopState{0, false, app::HelperFetch{Why::Live, {}}};
    w.door.progress_by_id[w.id] = facts;
    w.open(h);
    const std::string shapes = h.shape_dump(w.vp());
    EXPECT_NE(shapes.find("yt-dlp downloads it itself: a live stream"), std::string::npos) << shapes;
    // Looks through everything painted in the window, so no other text in this scene may hold the
    // word "Server" either.
    EXPECT_EQ(shapes.find("Server"), std::string::npos) << "no server row beside it\n" << shapes;
}

// A window with nothing new to show draws no frame: a paused download's runs no pass at all, and a running
// one's passes (the tick's, four a second) change no pixel while its figures stand still or its bar grows by
// less than a pixel, so none is drawn. Growth of a visible step is drawn.
TEST(ProgressWindow, AnIdleWindowDrawsNoFrames) {
    // 25 of 100 GiB. Even if the bar filled the window's whole 548 points, one point would stand
    // for about 187 MiB, so small gains cannot move it by a pixel at this scale.
    constexpr std::uint64_t kSize = 100ull << 30, kDone = 25ull << 30;
    struct Case {
        std::string name;
        DownloadStatus status;
        bool live;
        std::uint64_t step;  // bytes the run gains each tick
    };
    // The last case gains 16 KiB a tick: 320 KiB over 20 ticks, about 0.0003 % of the size, so the
    // percentage with its two decimals stands still as well.
    for (const Case& c : std::vector<Case>{{"paused", DownloadStatus::Stopped, false, 0},
                                           {"stalled", DownloadStatus::Downloading, true, 0},
                                           {"under a pixel", DownloadStatus::Downloading, true, 16 << 10}}) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.add(c.status, kSize, kDone);
        // The segment map and the connections are shown too, so they are held to the same rule as
        // the bar.
        w.door.progress_states.back().details_shown = true;
        app::ProgressFacts facts;
        facts.live_run = c.live;
        if (c.live) facts.snapshot = receiving(kSize, kDone);
        facts.running = c.live ? 1 : 0;
        w.door.progress_by_id[w.id] = facts;
        w.open(h);
        // The icons' pictures come from a thread: each one arriving is a frame of its own.
        for (int i = 0; i < 4 && h.ctx().images().wait_idle(std::chrono::seconds(5)); ++i) w.settle(h);
        // Two seconds on the fake clock let whatever still moves come to rest before the counts
        // are taken.
        for (int i = 0; i < 8; ++i) h.advance(std::chrono::milliseconds(250));
        const HeadlessPlatform::Window* shown = h.platform().window(w.vp());
        ASSERT_NE(shown, nullptr);
        // The counts to compare with. They are read only now because opening the window and
        // loading its icons draw frames of their own.
        const int presents = shown->presents, passes = h.passes_run();
        const auto tick = [&](std::uint64_t step) {
            // For a live run the test itself adds the bytes and runs the pass. For a paused
            // download only the clock moves, so any pass must have been asked for by the window.
            if (c.live) {
                w.door.progress_by_id[w.id].snapshot->bytes_done += step;
                h.run(w.frame(), 1);
            }
            h.advance(std::chrono::milliseconds(250));
        };
        for (int i = 0; i < 20; ++i) tick(c.step);
        EXPECT_EQ(h.platform().window(w.vp())->presents, presents) << h.access_dump(w.vp());
        if (!c.live) {
            // Only the paused case can check this: the ticks of a live run have run passes
            // themselves.
            EXPECT_EQ(h.passes_run(), passes) << "nothing asks for a pass";
            continue;
        }
        // One hundredth of the size is 1 GiB, about five pixels of the bar, so this time a frame
        // must be drawn.
        tick(kSize / 100);
        EXPECT_GT(h.platform().window(w.vp())->presents, presents) << "a visible step is drawn";
    }
}

TEST(ProgressWindow, EscapeClosesButAButtonPressedInTheSameFrameWins) {
    struct Case {
        std::string name;
        bool with_button;
        K expected;
    } cases[] = {{"Escape alone", false, K::Closed}, {"Escape with Cancel", true, K::Cancel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.add(DownloadStatus::Stopped);
        w.open(h);
        // Nothing is settled between the click and the key, so both are there for the same frame.
        if (c.with_button) h.click_node("button:Cancel");
        h.key(Key::Escape);
        w.settle(h);
        ASSERT_FALSE(w.kinds().empty());
        // Looks at the first action: for Escape with Cancel it must be the button's, not the
        // closing.
        EXPECT_EQ(w.kinds().front(), c.expected);
        // Both ways end with the window gone: Cancel takes the state away just as closing does.
        EXPECT_EQ(w.record(), nullptr) << "the record goes";
    }
}

TEST(ProgressWindow, TheOwnLimitIsSentOnlyWhenCommitted) {
    Harness h({.gpu = false});
    Window w;
    w.add(DownloadStatus::Downloading);
    // Marks a run as live without giving it a snapshot; the limiter page needs no transfer figures
    // here.
    w.door.progress_by_id[1].live_run = true;
    w.open(h);
    h.click_node("tab:Speed Limiter");
    w.settle(h);
    h.click_node("check-box:Use Speed Limiter");
    w.settle(h);
    // The actions are counted from here on: each step below must add exactly one or none.
    ASSERT_EQ(w.door.progress_actions.size(), 1u) << "switching it on sends the box's value";
    // 10240 bytes per second is the 10 that stood in the box, times 1024. The tick is itself a
    // commit; Enter is not needed.
    EXPECT_EQ(w.door.progress_actions[0].second.limit, (app::LimitRequest{true, 10240, false}));

    h.click_node("text-input:Maximum download speed:");
    w.settle(h);
    // Selecting all and deleting first makes the typed text replace the old value instead of
    // adding to it. The letter is typed to see that it does not count.
    h.key(Key::A, {.ctrl = true}).key(Key::Backspace).type("1x00");
    w.settle(h);
    EXPECT_EQ(w.door.progress_actions.size(), 1u) << "typing alone sends nothing";
    h.key(Key::Enter);
    w.settle(h);
    ASSERT_EQ(w.door.progress_actions.size(), 2u);
    EXPECT_EQ(w.door.progress_actions[1].second.kind, K::SetLimit);
    // The x has dropped out: 100 times 1024 is 102400.
    EXPECT_EQ(w.door.progress_actions[1].second.limit, (app::LimitRequest{true, 102400, false}));

    // The limiter is still on, and a limit of 0 is no limit to hold to, so even Enter must not
    // send it. The count stays at 2.
    h.key(Key::A, {.ctrl = true}).key(Key::Backspace).type("0").key(Key::Enter);
    w.settle(h);
    EXPECT_EQ(w.door.progress_actions.size(), 2u) << "0 with the limiter on sends nothing";
    h.click_node("check-box:Use Speed Limiter");
    w.settle(h);
    ASSERT_EQ(w.door.progress_actions.size(), 3u);
    // Switching off is sent although the box holds 0: the rule against 0 applies only while the
    // limiter is on.
    EXPECT_FALSE(w.door.progress_actions[2].second.limit.on);
}

// The page shows the limit in force: a limit not remembered is gone after a Pause and Resume, and so is its
// tick; one served later shows.
TEST(ProgressWindow, TheSpeedLimiterPageFollowsTheLimitInForce) {
    Harness h({.gpu = false});
    Window w;
    w.add(DownloadStatus::Downloading);
    w.door.progress_by_id[1].live_run = true;
    // 200 KiB per second, set on the run and not by the user. The page must show it as a tick and
    // the number 200.
    w.door.progress_by_id[1].run_limit = 200 * 1024;
    w.open(h);
    h.click_node("tab:Speed Limiter");
    w.settle(h);
    std::string dump = h.access_dump(w.vp());
    EXPECT_NE(dump.find("check-box \"Use Speed Limiter\" checked"), std::string::npos) << dump;
    EXPECT_NE(dump.find("text-input \"Maximum download speed:\" value=\"200\""), std::string::npos) << dump;

    w.door.progress_by_id[1].run_limit.reset();  // paused and resumed without it
    // The door's facts change without any input, so passes are run by hand here before the window
    // is left to settle.
    h.run(w.frame(), 2);
    w.settle(h);
    dump = h.access_dump(w.vp());
    EXPECT_NE(dump.find("check-box \"Use Speed Limiter\" unchecked"), std::string::npos) << dump;
    // The tick and the box change by the program's hand here. Were that taken for a user's edit,
    // the window would send a limit nobody asked for.
    EXPECT_TRUE(w.door.progress_actions.empty()) << "showing the limit in force asks for nothing";

    // A limit that comes back later must replace the old number as well as set the tick: 65536
    // bytes read as 64.
    w.door.progress_by_id[1].run_limit = 64 * 1024;
    h.run(w.frame(), 2);
    w.settle(h);
    dump = h.access_dump(w.vp());
    EXPECT_NE(dump.find("check-box \"Use Speed Limiter\" checked"), std::string::npos) << dump;
    EXPECT_NE(dump.find("value=\"64\""), std::string::npos) << dump;
}

TEST(ProgressWindow, ATypedNameIsSavedThreeSecondsAfterTheLastKey) {
    Harness h({.gpu = false});
    Window w;
    w.add(DownloadStatus::Downloading);
    w.open(h);
    h.click_node("text-input:Rename");
    w.settle(h);
    // The spaces around the name are typed on purpose; the name sent below comes without them,
    // while the one inside it stays.
    h.type("  new name.iso ");
    w.settle(h);
    // 2 s, then 1.1 s more, make 3.1 s since the last key. The passes run in between must not
    // start the count again, or nothing would be sent at the second check.
    h.advance(std::chrono::milliseconds(2000));
    w.settle(h);
    EXPECT_TRUE(w.door.progress_actions.empty()) << "not before 3 s";
    h.advance(std::chrono::milliseconds(1100));
    w.settle(h);
    ASSERT_EQ(w.door.progress_actions.size(), 1u);
    EXPECT_EQ(w.door.progress_actions[0].second.kind, K::SetRenameOnComplete);
    EXPECT_EQ(w.door.progress_actions[0].second.rename, std::optional<std::string>("new name.iso"));
    ASSERT_NE(w.record(), nullptr);
    // The state notes that the name was sent, so the window can say so; the window itself stays
    // open.
    EXPECT_TRUE(w.record()->rename_saved) << "\"Saved\" shows";
}

TEST(ProgressWindow, AFaultyNameDisablesConfirmAndIsNeverSaved) {
    Harness h({.gpu = false});
    Window w;
    w.add(DownloadStatus::Downloading);
    w.open(h);
    h.click_node("text-input:Rename");
    w.settle(h);
    // The dot at the end is what makes this name faulty.
    h.type("name.");
    w.settle(h);
    h.click_node("button:Confirm");
    // 4 s is well past the 3 s after which a good name is sent. The press on Confirm and the wait
    // are thus both shown to send nothing.
    h.advance(std::chrono::milliseconds(4000));
    w.settle(h);
    EXPECT_TRUE(w.door.progress_actions.empty());
    const AccessNode* confirm = h.ctx().access().query(w.vp(), "button:Confirm");
    ASSERT_NE(confirm, nullptr);
    // The button must still be there, only disabled: the check above would fail if it had been
    // taken away.
    EXPECT_FALSE(confirm->enabled);
}

TEST(ProgressWindow, HiddenPagesLeaveTheirTabsAndTheStatusPageStays) {
    Harness h({.gpu = false});
    Window w;
    w.add(DownloadStatus::Stopped);
    w.open(h);
    h.click_node("tab:Options on completion");
    w.settle(h);
    h.click_node("button:Hide tab");
    w.settle(h);
    ASSERT_NE(w.record(), nullptr);
    // Pages are known by their place in the row: 0 the download status, 1 the limiter, 2 the
    // options. The numbers stay the same when a page is hidden.
    EXPECT_EQ(w.record()->hidden_tabs, std::vector<std::uint8_t>{2});
    // The page just hidden was the one shown, so the window falls back to the status page.
    EXPECT_EQ(w.record()->tab, 0);
    const std::string dump = h.access_dump(w.vp());
    EXPECT_EQ(dump.find("Options on completion"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Speed Limiter"), std::string::npos);
}

TEST(ProgressWindow, TheTabRowsMenuBringsHiddenPagesBackInTheirOrder) {
    Harness h({.gpu = false});
    Window w;
    w.add(DownloadStatus::Stopped);
    // The pages are listed against their order in the row. If they came back as listed, the
    // options would stand before the limiter and the last check would fail.
    w.door.progress_states[0].hidden_tabs = {2, 1};
    w.open(h);
    EXPECT_EQ(h.access_dump(w.vp()).find("Speed Limiter"), std::string::npos);
    // The menu key works only from a widget in the tab row, so one of its tabs has to hold the
    // focus first.
    h.click_node("tab:Download status");  // the keyboard's focus in the tab row
    w.settle(h);
    h.key(Key::F10, {.shift = true});
    w.settle(h);
    h.click_node("menu-item:Show hidden tabs");
    w.settle(h);
    ASSERT_NE(w.record(), nullptr);
    EXPECT_TRUE(w.record()->hidden_tabs.empty());
    const std::string dump = h.access_dump(w.vp());
    const auto speed = dump.find("tab \"Speed Limiter\"");
    const auto options = dump.find("tab \"Options on completion\"");
    ASSERT_NE(speed, std::string::npos) << dump;
    ASSERT_NE(options, std::string::npos) << dump;
    EXPECT_LT(speed, options) << "in their fixed order";
}

// The keys open the tab row's menu only from a widget in that row, at that widget's lower left corner; from
// the rename box they leave it shut.
TEST(ProgressWindow, TheMenuKeysOpenTheTabMenuFromTheFocusedTabAtItsCorner) {
    Harness h({.gpu = false});
    Window w;
    w.add(DownloadStatus::Stopped);
    w.door.progress_states[0].hidden_tabs = {2};
    w.open(h);
    // The menu's name ends in the download's id, here 1, so the menus of two progress windows are
    // kept apart.
    const ViewportId menu = menu::menu_window_id("progress-tab-menu-1", 0);
    // Counts the windows with that id: the menu must be open exactly once, not merely mentioned.
    const auto menu_open = [&] { return std::ranges::count(h.open_windows(), menu) == 1; };
    h.click_node("text-input:Rename");
    w.settle(h);
    // Both ways of asking for a menu by keyboard are tried; F10 counts only together with Shift.
    for (const Key k : {Key::F10, Key::ContextMenu}) {
        h.key(k, k == Key::F10 ? Modifiers{.shift = true} : Modifiers{});
        w.settle(h);
        EXPECT_FALSE(menu_open()) << "not from the rename box";
    }
    h.click_node("tab:Speed Limiter");
    w.settle(h);
    // The click has also changed the page, which shows that the tab took the press and with it the
    // focus.
    ASSERT_EQ(w.record()->tab, 1);
    h.key(Key::ContextMenu);
    w.settle(h);
    ASSERT_TRUE(menu_open());
    const AccessNode* tab = h.ctx().access().query(w.vp(), "tab:Speed Limiter");
    ASSERT_NE(tab, nullptr);
    const ViewportInfo* win = h.ctx().info(w.vp());
    ASSERT_TRUE(win != nullptr && win->inner);
    const auto* shown = h.platform().window(menu);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->builder.position);
    // The tab's bounds are measured inside the window and the menu's position on the screen, so
    // the window's inner corner is added. The tab's left and bottom edges give the corner; 1 point
    // is allowed for rounding.
    EXPECT_NEAR(shown->builder.position->x, win->inner->min.x + tab->bounds.min.x, 1);
    EXPECT_NEAR(shown->builder.position->y, win->inner->min.y + tab->bounds.max.y, 1);
}

// The run button is as wide as the widest caption it can show, and the details toggle as the wider of its
// two: neither changes size when its caption changes.
TEST(ProgressWindow, TheRunButtonAndTheDetailsToggleKeepTheirWidthWhenTheirCaptionChanges) {
    // Two languages, because the widest caption need not be the same one in both.
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        kit_testing::LanguageScope lang(language);
        Harness h({.gpu = false});
        Window w;
        // Bytes without a known size make the run button offer "Stop and keep", the caption the
        // width is first measured with.
        w.add(DownloadStatus::Downloading, std::nullopt, 500);
        app::ProgressFacts facts;
        facts.live_run = true;
        facts.snapshot = receiving(std::nullopt, 500);
        w.door.progress_by_id[w.id] = facts;
        w.open(h);
        const auto width = [&](std::string_view english) {
            const std::string query = "button:" + std::string(i18n::translate(english));
            const AccessNode* b = h.ctx().access().query(w.vp(), query);
            // Gives -1 for a button that is not there. The checks that keep and hide are above 0
            // make sure that two absent buttons do not pass as equal widths.
            return b == nullptr ? -1.0f : b->bounds.width();
        };
        const float keep = width("Stop and keep");
        ASSERT_GT(keep, 0) << h.access_dump(w.vp());
        w.door.state.set_status(w.id, DownloadStatus::Stopped, "paused");
        // The run's facts go together with the status; left in place they would still describe a
        // live run.
        w.door.progress_by_id[w.id] = app::ProgressFacts{};
        h.run(w.frame(), 2);
        EXPECT_EQ(width("Resume"), keep) << "once offered, Stop and keep keeps the button wide";
        const float hide = width("<< Hide details");
        ASSERT_GT(hide, 0) << h.access_dump(w.vp());
        // The details are shown at first, so the toggle starts on the caption for hiding them.
        h.click_node("button:" + std::string(i18n::translate("<< Hide details")));
        w.settle(h);
        h.run(w.frame(), 2);
        EXPECT_EQ(width("Show details >>"), hide) << h.access_dump(w.vp());
    }
}

// The torrent tab picked lives as long as its window: closed and opened again, the window starts on Files.
TEST(ProgressWindow, ATorrentsWindowOpenedAgainStartsOnTheFilesTab) {
    Harness h({.gpu = false});
    Window w;
    model::Item torrent;
    torrent.id = w.id;
    torrent.file_name = "Album";
    torrent.status = DownloadStatus::Downloading;
    // The torrent part is what makes the window show a torrent's tabs in place of the connections.
    torrent.torrent = model::TorrentSpec{};
    torrent.torrent->hash = "0123456789abcdef0123456789abcdef01234567";
    w.door.state.add_item(torrent);
    // Each opening gives the door a fresh state, while w.state is the same for both. A picked tab
    // still kept there after the closing would show up at the second opening.
    const auto open_on = [&] {
        app::ProgressWindowState state;
        state.id = w.id;
        w.door.progress_states.push_back(state);
        w.open(h);
    };
    // Reads only the line of the tab asked for, since the word "selected" may stand on another
    // tab's line.
    const auto selected = [&](std::string_view tab) {
        return dump_line(h.access_dump(w.vp()), "tab \"" + std::string(tab) + "\"").find(" selected") !=
               std::string::npos;
    };
    open_on();
    EXPECT_TRUE(selected("Files")) << h.access_dump(w.vp());
    h.click_node("tab:Peers");
    w.settle(h);
    ASSERT_TRUE(selected("Peers")) << h.access_dump(w.vp());
    // The caption row's close button: 23 points in from the right edge and half way down the row.
    h.click({kProgressWidth - 23, kDialogCaption / 2}, w.vp());
    w.settle(h);
    // Proves that the window really closed; otherwise the second opening would add another state
    // beside the first.
    ASSERT_EQ(w.record(), nullptr) << "closed";
    open_on();
    EXPECT_TRUE(selected("Files")) << h.access_dump(w.vp());
    EXPECT_FALSE(selected("Peers"));
}

TEST(ProgressWindow, AWindowStartedMinimizedIsMinimizedOnceAndFreedWhenRestored) {
    Harness h({.gpu = false});
    Window w;
    w.add(DownloadStatus::Downloading);
    w.door.progress_by_id[1].start_minimized = true;
    // With this setting on, a minimized window could be taken for one to hide in the tray. The
    // last check below tells the two apart.
    w.door.change_settings([](model::Settings& s) { s.minimize_to_tray = true; });
    w.open(h);
    ASSERT_NE(w.record(), nullptr);
    // The state remembers that the request was sent, so that later passes do not minimize the
    // window again.
    EXPECT_TRUE(w.record()->minimize_sent);
    const ViewportInfo* info = h.ctx().info(w.vp());
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->minimized) << "minimized once shown";
    EXPECT_TRUE(w.door.restored.empty());
    // Counts only the hiding, so the check does not depend on other actions the start may ask for.
    EXPECT_EQ(std::ranges::count(w.kinds(), K::Hidden), 0) << "a minimized start is not hidden to the tray";
}

TEST(ProgressWindow, TheCaptionRowsHideButtonSendsTheWindowToTheTrayOnlyWhileThereIsOne) {
    struct Case {
        std::string name;
        bool tray;
    } cases[] = {{"a tray icon", true}, {"no tray icon", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        // Set before the first pass, since the caption row offers its hide button only while a
        // tray icon shows.
        w.host.tray_present = c.tray;
        w.add(DownloadStatus::Downloading);
        w.open(h);
        const AccessNode* hide = h.ctx().access().query(w.vp(), "button:Hide to the notification area");
        // One check for both cases: the button must be there with a tray icon and absent without
        // one.
        ASSERT_EQ(hide != nullptr, c.tray) << h.access_dump(w.vp());
        if (!c.tray) continue;
        h.click_node("button:Hide to the notification area");
        w.settle(h);
        EXPECT_EQ(w.kinds(), std::vector<K>{K::Hidden});
        ASSERT_NE(w.record(), nullptr) << "a hidden window keeps its record";
        // The state stays in the door with a mark on it, which keeps the page and the choices made
        // in the window while it is not drawn.
        EXPECT_TRUE(w.record()->hidden);
        const auto open = [&] { return std::ranges::count(h.open_windows(), w.vp()) == 1; };
        EXPECT_FALSE(open()) << "not drawn while hidden";
        // The tray icon goes: the window is drawn again.
        w.host.tray_present = false;
        h.run(w.frame(), 2);
        w.settle(h);
        EXPECT_TRUE(open());
        // The mark is cleared as well. A window drawn while still marked hidden would vanish again
        // as soon as an icon came back.
        EXPECT_FALSE(w.record()->hidden);
    }
}

TEST(ProgressWindow, TheWindowHasOurCaptionRowWhateverTheCaptionStyle) {
    // "system" is the telling case: even then the window brings its own caption row and not the
    // desktop's.
    for (const char* style : {"metro", "system"}) {
        SCOPED_TRACE(style);
        kit_testing::ThemeScope theme(kit_testing::classic_with(theme::Control::Caption, style));
        Harness h({.gpu = false});
        Window w;
        w.add(DownloadStatus::Stopped);
        w.open(h);
        const auto* native = h.platform().window(w.vp());
        ASSERT_NE(native, nullptr);
        // The value must be set to false outright; a builder that leaves decoration unset fails
        // here.
        EXPECT_EQ(native->builder.decorated, false) << "undecorated under our own caption";
        // The details are shown at first.
        EXPECT_EQ(native->builder.inner_size,
                  (Vec2{kProgressWidth, kProgressDetailsHeight + kDialogCaption}));
        // Its close button, at the outer end of the row, closes the window.
        h.click({kProgressWidth - 23, kDialogCaption / 2}, w.vp());
        w.settle(h);
        EXPECT_EQ(w.kinds(), std::vector<K>{K::Closed});
        // The close button goes the same way as Escape: one Closed action, and then the state is
        // gone.
        EXPECT_EQ(w.record(), nullptr);
    }
}

// The caption row's title is painted whole inside the row, whatever the caption style.
TEST(ProgressWindow, TheTitleLiesInsideTheCaptionRow) {
    for (const char* style : {"metro", "system", "luna"}) {
        SCOPED_TRACE(style);
        kit_testing::ThemeScope theme(kit_testing::classic_with(theme::Control::Caption, style));
        Harness h({.gpu = false});
        Window w;
        w.add(DownloadStatus::Stopped);
        w.open(h);
        const std::string shapes = h.shape_dump(w.vp());
        // The bracket before the quote ends the shape's position, so this finds the painted title
        // and not some other mention of the name. 250 of 1000 bytes give the 25 %.
        const std::size_t at = shapes.find(") \"25% file.iso\"");
        ASSERT_NE(at, std::string::npos) << shapes;
        const std::size_t line = shapes.rfind('\n', at) + 1;
        const std::size_t comma = shapes.find(',', line);
        // The position is written as x, then a comma, then y. The number after the line's first
        // comma is therefore the top of the text.
        const float top = std::stof(shapes.substr(comma + 1));
        // The dump line is read for the top only, so the height comes from laying out the same
        // words in the menu font. The colour has no bearing on it.
        const float height =
            layout_text(h.ctx(), menu::menu_font(), "25% file.iso", Rgba8::opaque(0, 0, 0))->rect.height();
        EXPECT_GE(top, 0) << shapes.substr(line, at - line);
        EXPECT_LE(top + height, kDialogCaption) << shapes.substr(line, at - line);
        // The middle of the text may be up to 3 points off the middle of the row.
        EXPECT_NEAR(top + height / 2, kDialogCaption / 2, 3) << "centred in the row";
    }
}

TEST(ProgressWindowParts, TitlesCutThePercentageDown) {
    // 0.999 reads 99 and not 100, so a title does not claim a whole file while bytes are still to
    // come.
    EXPECT_EQ(i18n::strip_isolates(progress_title("a.iso", 0.999)), "99% a.iso");
    EXPECT_EQ(i18n::strip_isolates(progress_title("a.iso", 0.0)), "0% a.iso");
    EXPECT_EQ(i18n::strip_isolates(progress_title("a.iso", std::nullopt)), "a.iso");
    // The title does not limit the fraction itself. Keeping it within 0 .. 1 is left to whoever
    // works it out, as app::progress_fraction does.
    EXPECT_EQ(i18n::strip_isolates(progress_title("a.iso", 7.0)), "700% a.iso");
}

TEST(ProgressWindowParts, FinishingOnlyOnceEveryByteOfAKnownTotalIsIn) {
    struct Case {
        std::string name;
        std::optional<engine::Snapshot> snapshot;
        bool finishing;
    };
    engine::Snapshot all = receiving(100, 100);
    // Every byte is in and the one connection has nothing left to do, the plain case of a transfer
    // that is finishing.
    all.rows[0].state = net::ConnectionState::Idle;
    engine::Snapshot connecting = all;
    // A row left at its defaults counts as a connection still on its way, which is enough to say
    // that the transfer is not finishing.
    connecting.rows.push_back({});
    // 0 of 0 bytes would meet "all is in" by the numbers alone, so a total of 0 must be ruled out
    // separately.
    engine::Snapshot zero = receiving(0, 0);
    zero.rows.clear();
    engine::Snapshot phase = receiving(std::nullopt, 5);
    // The phase alone decides here: the size is not known, so the byte counts could not tell.
    phase.state = engine::RunState::Finishing;
    const Case cases[] = {{"no snapshot", std::nullopt, false},        {"all received", all, true},
                          {"one still connecting", connecting, false}, {"a total of 0", zero, false},
                          {"the finishing phase", phase, true},        {"half", receiving(100, 50), false}};
    for (const Case& c : cases) EXPECT_EQ(is_finishing(c.snapshot), c.finishing) << c.name;
}

TEST(ProgressWindowParts, TheRunButtonFollowsTheDownload) {
    struct Case {
        std::string name;
        DownloadStatus status;
        std::optional<engine::Snapshot> snapshot;
        std::optional<app::VideoStopState> video;
        std::string_view caption;
        K action;
        bool enabled;
    };
    // "Stop and keep" needs both an unknown size and at least one byte; with a size, or with
    // nothing received, it is "Pause". A video being recorded says "Stop and save" but still sends
    // Pause, and once it is saving the caption stays while the button is disabled.
    const Case cases[] = {
        {"receiving without a size",
         DownloadStatus::Downloading,
         receiving(std::nullopt, 10),
         {},
         "Stop and keep",
         K::StopAndKeep,
         true},
        {"receiving with a size",
         DownloadStatus::Downloading,
         receiving(100, 10),
         {},
         "Pause",
         K::Pause,
         true},
        {"nothing received yet",
         DownloadStatus::Downloading,
         receiving(std::nullopt, 0),
         {},
         "Pause",
         K::Pause,
         true},
        {"paused", DownloadStatus::Stopped, {}, {}, "Resume", K::Resume, true},
        {"failed", DownloadStatus::Error, {}, {}, "Resume", K::Resume, true},
        {"queued", DownloadStatus::Queued, {}, {}, "Pause", K::None, false},
        {"recording", DownloadStatus::Downloading, receiving(std::nullopt, 10),
         app::VideoStopState{0, false, {}}, "Stop and save", K::Pause, true},
        {"saving", DownloadStatus::Downloading, receiving(std::nullopt, 10),
         app::VideoStopState{1, false, {}}, "Stop and save", K::None, false},
    };
    for (const Case& c : cases) {
        model::Item item;
        item.status = c.status;
        app::ProgressFacts facts;
        // Only a downloading item has a live run; the queued, paused and failed ones are judged by
        // their status.
        facts.live_run = c.status == DownloadStatus::Downloading;
        facts.snapshot = c.snapshot;
        facts.video = c.video;
        const RunButton b = run_button(item, facts);
        EXPECT_EQ(b.caption, c.caption) << c.name;
        EXPECT_EQ(b.action, c.action) << c.name;
        EXPECT_EQ(b.enabled, c.enabled) << c.name;
    }
}

TEST(ProgressWindowParts, TheGlideTakesAQuarterMoreThanTheGapBetweenUpdates) {
    struct Case {
        double gap;
        double secs;
    } cases[] = {{0.2, 0.25}, {0.01, 0.05}, {0.6, 0.5}};
    // The time is 1.25 times the gap, held within 0.05 .. 0.5 s. A gap of 0.2 gives 0.25; 0.01
    // would give 0.0125 and is raised to 0.05; 0.6 would give 0.75 and is cut to 0.5.
    for (const Case& c : cases) {
        ProgressGlide g;
        (void)glide_progress(g, {{0, 100}}, 100, false, 0.1, 1000, 10.0);
        // The first call jumped to 100 at 10.0 s, so this change comes one gap later. At the
        // moment of the change the old figure still shows.
        const ProgressShown at_change = glide_progress(g, {{0, 300}}, 300, false, 0.3, 1000, 10.0 + c.gap);
        EXPECT_NEAR(g.secs, c.secs, 1e-9) << c.gap;
        EXPECT_DOUBLE_EQ(at_change.done, 100) << "it starts where it was";
        // The same figures again, exactly one glide later. Since they have not changed, no new
        // glide starts and the shown ones have reached them.
        const ProgressShown later =
            glide_progress(g, {{0, 300}}, 300, false, 0.3, 1000, 10.0 + c.gap + c.secs);
        EXPECT_DOUBLE_EQ(later.done, 300);
        EXPECT_DOUBLE_EQ(later.segments.at(0).second, 300);
        ASSERT_TRUE(later.fraction);
        EXPECT_DOUBLE_EQ(*later.fraction, 0.3);
    }
    ProgressGlide g;
    (void)glide_progress(g, {{0, 500}}, 500, false, 0.5, 1000, 1.0);
    // The first segment falls from 500 to 200 and follows at once. The one at 600 has no earlier
    // figure to glide from, so it begins at 0 and grows towards its 10.
    const ProgressShown dropped = glide_progress(g, {{0, 200}, {600, 10}}, 210, false, 0.21, 1000, 1.2);
    EXPECT_DOUBLE_EQ(dropped.segments.at(0).second, 200) << "never eases backwards";
    EXPECT_DOUBLE_EQ(dropped.segments.at(1).second, 0) << "a new connection starts at 0";
    // An unknown fraction stays unknown, even though the same glide knew one a moment before.
    EXPECT_FALSE(glide_progress(g, {}, 210, false, std::nullopt, std::nullopt, 2.0).fraction);
}

TEST(ProgressWindowParts, TypedLimitsSaturateAndReadLettersAndOverflowAsZero) {
    EXPECT_EQ(kb_to_bytes(100), 102400u);
    // 2^54 times 1024 is 2^64, one more than the type holds. Plain arithmetic would give 0, so the
    // largest value is returned instead.
    EXPECT_EQ(kb_to_bytes(1ULL << 54), std::numeric_limits<std::uint64_t>::max()) << "never wraps";
    EXPECT_EQ(limit_box_value(""), 0u);
    // A sign without digits reads as 0, just as an empty box does.
    EXPECT_EQ(limit_box_value("+"), 0u);
    // Thirty digits do not fit in 64 bits. The box then reads as 0, unlike the conversion above,
    // which stops at the largest value.
    EXPECT_EQ(limit_box_value("123456789012345678901234567890"), 0u);
    EXPECT_EQ(limit_box_value("+25"), 25u);
}

TEST(ProgressWindowParts, AHostThatAllowsOneConnectionIsSaidInTheSingular) {
    engine::ConnectionRow row;
    row.state = net::ConnectionState::Limited;
    row.limit = net::ConnectionLimit{"example.test", 1};
    EXPECT_EQ(i18n::strip_isolates(connection_info_text(row)), "example.test allows 1 connection");
    // Only the number changes, so the two texts differ by the plural alone. The isolation marks
    // are stripped in both so that plain words can be compared.
    row.limit->n = 4;
    EXPECT_EQ(i18n::strip_isolates(connection_info_text(row)), "example.test allows 4 connections");
}

}  // namespace
}  // namespace kzo::window

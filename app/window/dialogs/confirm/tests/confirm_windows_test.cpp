// The confirmation windows over the fake door, pass by pass: how the deletion window and the general
// confirmation look (access tree, shapes and pictures, left to right and in Arabic), what their keys, buttons
// and close boxes answer, how the deletion window's ticks reach the door and grow the window, and how a
// long question makes the general window taller.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/confirm/category_window.hpp"
#include "app/window/dialogs/confirm/confirm_steps.hpp"
#include "app/window/dialogs/confirm/confirm_window.hpp"
#include "app/window/dialogs/confirm/delete_window.hpp"
#include "app/window/dialogs/tests/catalogue_watch.hpp"
#include "app/window/dialogs/tests/shortened_texts.hpp"
#include "app/window/dialogs/tests/text_fit.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/translate.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {
namespace {

using kit_testing::LanguageScope;
using testing::FakeWindowModel;
using testing::Harness;

// Builds the question the fake door holds for the deletion window. The number of ids decides
// between the wording for one download and for several, `finished` is the number the warning
// names, and `unfinished` picks the "not complete" wording. `with_files` is the tick as the window
// finds it on opening.
app::DeleteConfirmation asked_for(std::vector<std::uint64_t> ids, std::string name, std::size_t finished,
                                  bool unfinished, bool with_files = false) {
    app::DeleteConfirmation asked;
    asked.ids = std::move(ids);
    asked.first_name = std::move(name);
    asked.finished_files = finished;
    asked.single_unfinished = unfinished;
    asked.with_files = with_files;
    return asked;
}

// The state that one test keeps from pass to pass. `frame()` captures `this`, so the object has to
// stay in place and outlive each run of the harness that uses the callback.
struct Windows {
    FakeWindowModel door;
    WindowsState state;
    // Passes that report neither a category nor a queue are left out, so the size of this list
    // tells how many times a deletion was reported.
    std::vector<ConfirmedDeletions> deleted;  // the passes that deleted something
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) {
            ConfirmedDeletions done = confirmation_windows(door, state, root);
            delete_confirmation_step(door.questions(), state, root);
            if (done.category || done.queue) deleted.push_back(done);
        };
    }
    // Brings a window up ready for input. The passes come before the focus because a window exists
    // only once the frame has asked for it, and the keys a test sends afterwards are meant for the
    // focused window. The door must hold its question before this call.
    void open(Harness& h, ViewportId vp) {
        h.run(frame(), 2);
        h.focus_window(vp, true);
        h.run_until_idle(frame());
    }
};

ViewportId delete_window() {
    return dialog_window_id(kDeleteWindowId);
}
// The general window's id is "confirm-" and the English title of the question, so this only finds
// a question whose title is "Redownload".
ViewportId redownload_window() {
    return dialog_window_id("confirm-Redownload");
}

bool is_open(const Harness& h, ViewportId vp) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, vp) != open.end();
}

// Cuts out the whole dump line around the first match of `part`. On the first line `rfind` gives
// npos, and adding 1 wraps it to 0, the start of the text; on a last line with no newline the
// count is huge and `substr` stops at the end. With no match the result is empty, so a search in
// it fails too.
std::string line_with(const std::string& dump, std::string_view part) {
    const auto at = dump.find(part);
    if (at == std::string::npos) return {};
    const auto begin = dump.rfind('\n', at) + 1;
    return dump.substr(begin, dump.find('\n', at) - begin);
}

// The question comes with its files ticked and one finished file, so the picture takes in the
// warning and the height it adds. The language scope is made before the harness so that the first
// pass is already in that language.
void check_delete_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Windows w;
    w.door.delete_asked = asked_for({7}, arabic ? "\u0645\u0644\u0641.zip" : "a.zip", 1, false, true);
    w.open(h, delete_window());
    const std::string name = testing::look_name("dialogs/confirm_delete", ppp, arabic);
    testing::expect_look(h, delete_window(), name);
}

TEST(DeleteConfirmationWindow, LooksAtOnePixelPerPoint) {
    check_delete_look(1, false);
}
TEST(DeleteConfirmationWindow, LooksAtOneAndAQuarter) {
    check_delete_look(1.25f, false);
}
TEST(DeleteConfirmationWindow, ArabicIsMirrored) {
    check_delete_look(1, true);
}

TEST(DeleteConfirmationWindow, TextsNameOneDownloadOrCountThem) {
    struct Case {
        app::DeleteConfirmation asked;
        std::string question, tick, warning;
    } cases[] = {
        {asked_for({1}, "a.zip", 1, false),
         "Are you sure you want to delete \"\u2068a.zip\u2069\" from Kivo Download Manager list of "
         "downloads?",
         "Also delete the file from disk", "This also deletes \u20661\u2069 finished file."},
        {asked_for({1}, "part.bin", 0, true),
         "The selected download is not complete. Are you sure you want to delete\nit from Kivo Download "
         "Manager list of downloads?",
         "Also delete the file from disk", ""},
        {asked_for({1, 2, 3}, "a.zip", 2, false),
         "Are you sure you want to delete these \u20663\u2069 downloads from Kivo Download Manager list of "
         "downloads?",
         "Also delete the \u20663\u2069 files from disk", "This also deletes \u20662\u2069 finished files."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        const DeleteTexts texts = delete_texts(c.asked);
        EXPECT_EQ(texts.question, c.question);
        EXPECT_EQ(texts.tick, c.tick);
        EXPECT_EQ(texts.warning, c.warning);
    }
}

// In German, for one download, an unfinished one and three with files ticked, each text the window shows
// has its row in every shipped language, reads in German and none is cut.
TEST(DeleteConfirmationWindow, InGermanEveryTextIsTranslatedAndFits) {
    // `shown` holds pieces to look for in the access dump, not whole texts. The first and third
    // cases between them cover the singular and the plural of the warning, "wird" with 1 file and
    // "werden" with 2.
    struct Case {
        std::string name;
        app::DeleteConfirmation asked;
        std::vector<std::string> shown;
    } cases[] = {
        {"one",
         asked_for({7}, "a.zip", 1, false, true),
         {"window \"L\u00f6schen von Downloads best\u00e4tigen\"", "Ja", "Nein",
          "Die Datei auch vom Datentr\u00e4ger l\u00f6schen", "Dieses Fenster nicht mehr anzeigen",
          "Dadurch wird auch \u20661\u2069 fertige Datei gel\u00f6scht."}},
        {"unfinished",
         asked_for({7}, "part.bin", 0, true),
         {"Der ausgew\u00e4hlte Download ist nicht fertig."}},
        {"three",
         asked_for({3, 4, 5}, "a.zip", 2, false, true),
         {"diese \u20663\u2069 Downloads", "Auch die \u20663\u2069 Dateien vom Datentr\u00e4ger l\u00f6schen",
          "Dadurch werden auch \u20662\u2069 fertige Dateien gel\u00f6scht."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The language is set before the window first draws, and the watch starts before it too,
        // so the texts asked for while opening are already counted. Each case has its own scope,
        // watch and harness, and nothing carries over to the next.
        LanguageScope german("de");
        testing::CatalogueWatch watch;
        Harness h({.gpu = false});
        Windows w;
        w.door.delete_asked = c.asked;
        w.open(h, delete_window());
        const std::string dump = h.access_dump(delete_window());
        for (const std::string& text : c.shown)
            EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
        // The German pieces alone would not show that an English question was left beside them, so
        // its opening words must be absent.
        EXPECT_EQ(dump.find("Are you sure"), std::string::npos) << dump;
        EXPECT_EQ(testing::cut_texts(h, delete_window()), "");
        // The buttons and ticks ask again for their texts, already in German.
        std::set<std::string> data{"a.zip", "part.bin", delete_texts(c.asked).tick};
        // `data` lists the strings that may be asked for without having a row of their own: the
        // file names and the texts that are already translated. Anything else without a row is
        // reported by `missing`.
        for (const char* english : {"Yes", "No", "Don't show this dialog again"})
            data.emplace(i18n::translate(english));
        EXPECT_EQ(watch.missing(data), "");
    }
}

// Follows one tick from the click to the door, to the warning and to the window's height, and back
// again. The question starts unticked, so the first height is the plain `kDeleteHeight`.
TEST(DeleteConfirmationWindow, TickingAlsoDeleteWarnsInTheErrorColourAndGrowsTheWindow) {
    Harness h({.gpu = false});
    Windows w;
    w.door.delete_asked = asked_for({7}, "a.zip", 1, false);
    w.open(h, delete_window());
    EXPECT_EQ(h.ctx().info(delete_window())->inner->height(), kDeleteHeight) << "nothing grown yet";
    std::string dump = h.access_dump(delete_window());
    EXPECT_NE(dump.find("window \"Confirm deletion of downloads\""), std::string::npos) << dump;
    // The search is kept to this tick's own line because the window has a second tick, "Don't show
    // this dialog again", whose state would otherwise satisfy it.
    EXPECT_NE(line_with(dump, "Also delete the file from disk").find("unchecked"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("finished file"), std::string::npos) << "no warning before the tick\n" << dump;

    h.click_node("check-box:Also delete the file from disk");
    h.run_until_idle(w.frame());
    h.run(w.frame());  // the window's size as the platform took it
    // Ticking must leave the question waiting. The assertion stops the test here if it is gone,
    // since the next line reads through the optional.
    ASSERT_TRUE(w.door.delete_asked);
    EXPECT_TRUE(w.door.delete_asked->with_files) << "the tick is the question's";
    EXPECT_EQ(grown_height(h.ctx(), kDeleteWarningId), 19.0f) << "one line of 13 and 6";
    EXPECT_EQ(h.ctx().info(delete_window())->inner->height(), kDeleteHeight + 19);
    // The dump is a copy of the tree as it was, so it is taken again after the tick to see the
    // warning.
    dump = h.access_dump(delete_window());
    EXPECT_NE(dump.find("This also deletes \u20661\u2069 finished file."), std::string::npos) << dump;
    EXPECT_EQ(h.ctx().access().query(delete_window(), "button:Yes")->bounds.min.y, 86 + 19)
        << "the buttons move down under the warning";
    // The access tree holds no colours, so the drawn shapes are searched for the text that
    // contains the warning. One match in the error colour is enough, whatever other texts the
    // window draws.
    bool red = false;
    const Rgba8 error = theme::theme_colour(theme::Role::Error);
    for (const auto& s : h.ctx().shapes(delete_window())->shapes)
        if (const auto* t = std::get_if<Shape::Text>(&s.what))
            red = red || (t->block->text.find("finished file") != std::string::npos && t->fallback == error);
    EXPECT_TRUE(red) << "the warning is in the error colour";

    // Unticked again, the window gives the height back.
    h.click_node("check-box:Also delete the file from disk");
    // The click only takes effect in the passes that follow, and the height is read after one pass
    // more, as for the first tick.
    h.run_until_idle(w.frame());
    h.run(w.frame());
    EXPECT_EQ(h.ctx().info(delete_window())->inner->height(), kDeleteHeight);
    EXPECT_TRUE(w.door.delete_answers.empty()) << "ticks answer nothing";
}

// With 0 finished files there is nothing to warn of, yet the tick must still reach the door.
// `value_or(0)` accepts both a growth that was never recorded and one recorded as zero.
TEST(DeleteConfirmationWindow, AnUnfinishedDownloadShowsNoWarningWhenTicked) {
    Harness h({.gpu = false});
    Windows w;
    w.door.delete_asked = asked_for({7}, "part.bin", 0, true);
    w.open(h, delete_window());
    h.click_node("check-box:Also delete the file from disk");
    h.run_until_idle(w.frame());
    EXPECT_TRUE(w.door.delete_asked->with_files);
    EXPECT_EQ(grown_height(h.ctx(), kDeleteWarningId).value_or(0), 0.0f);
    EXPECT_EQ(h.ctx().info(delete_window())->inner->height(), kDeleteHeight);
}

// Each case acts on a fresh window, because an answer closes it. `yes` has three outcomes: true
// and false are answers, and an empty value means the question has to stay open.
TEST(DeleteConfirmationWindow, KeysButtonsAndTheCloseBoxAnswer) {
    struct Case {
        const char* what;
        std::function<void(Harness&)> act;
        std::optional<bool> yes;  // none: no answer yet
    } cases[] = {
        {"Enter answers Yes, the default", [](Harness& h) { h.key(Key::Enter); }, true},
        {"Ctrl+Enter answers nothing", [](Harness& h) { h.key(Key::Enter, {.ctrl = true}); }, std::nullopt},
        {"Escape answers No", [](Harness& h) { h.key(Key::Escape); }, false},
        {"Yes", [](Harness& h) { h.click_node("button:Yes"); }, true},
        {"No", [](Harness& h) { h.click_node("button:No"); }, false},
        {"the close box answers No", [](Harness& h) { h.close_window(delete_window()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h({.gpu = false});
        Windows w;
        w.door.delete_asked = asked_for({3, 4}, "a.zip", 2, false);
        w.open(h, delete_window());
        c.act(h);
        h.run_until_idle(w.frame());
        // Both checks are needed: an empty answer list alone would also fit a window that closed
        // without telling the door.
        if (!c.yes) {
            EXPECT_TRUE(w.door.delete_answers.empty());
            EXPECT_TRUE(is_open(h, delete_window()));
            continue;
        }
        // Comparing the whole list also proves that the answer was given once. A second answer in
        // one of the later passes would make it two entries long.
        EXPECT_EQ(w.door.delete_answers, std::vector<bool>{*c.yes});
        EXPECT_FALSE(is_open(h, delete_window())) << "the window closes with its answer";
    }
}

// The question opens with its files ticked and only the other tick is clicked, so the test shows
// that both ticks travel with a Yes and that one does not disturb the other.
TEST(DeleteConfirmationWindow, DontShowAgainGoesWithTheAnswer) {
    Harness h({.gpu = false});
    Windows w;
    w.door.delete_asked = asked_for({3}, "a.zip", 1, false, true);
    w.open(h, delete_window());
    h.click_node("check-box:Don't show this dialog again");
    // The tick is given its own passes before Yes is clicked, so that it is part of the state when
    // the window answers.
    h.run_until_idle(w.frame());
    h.click_node("button:Yes");
    h.run_until_idle(w.frame());
    // `delete_answered` holds the question as it was when answered. It is an optional and is read
    // through below, so the test stops here if no answer came.
    ASSERT_TRUE(w.door.delete_answered);
    EXPECT_TRUE(w.door.delete_answered->dont_show);
    EXPECT_TRUE(w.door.delete_answered->with_files) << "set for Remove with files, left ticked";
    EXPECT_EQ(w.door.delete_answers, std::vector<bool>{true});
}

// Covers the general window through the redownload question. In the last case the click and the
// key are queued one after the other with no run of the frame between them, so a single pass has
// to choose, and No must win.
TEST(ConfirmWindow, IsNamedByItsEnglishTitleAndAnswers) {
    struct Case {
        const char* what;
        std::function<void(Harness&)> act;
        std::optional<bool> yes;
    } cases[] = {
        {"Enter answers Yes", [](Harness& h) { h.key(Key::Enter); }, true},
        {"Shift+Enter answers nothing", [](Harness& h) { h.key(Key::Enter, {.shift = true}); }, std::nullopt},
        {"Escape answers No", [](Harness& h) { h.key(Key::Escape); }, false},
        {"Yes", [](Harness& h) { h.click_node("button:Yes"); }, true},
        {"No", [](Harness& h) { h.click_node("button:No"); }, false},
        {"the close box answers No", [](Harness& h) { h.close_window(redownload_window()); }, false},
        {"Escape wins over a Yes click in the same pass",
         [](Harness& h) { h.click_node("button:Yes").key(Key::Escape); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h({.gpu = false});
        Windows w;
        w.door.redownload_asked = app::RedownloadConfirmation{5, "Download \"a.zip\" again?", "Redownload"};
        w.open(h, redownload_window());
        // Stops the case if the window never opened. The Shift+Enter case expects no answer, and
        // without this check it would pass with no window at all.
        ASSERT_TRUE(is_open(h, redownload_window()));
        c.act(h);
        h.run_until_idle(w.frame());
        if (!c.yes) {
            EXPECT_TRUE(w.door.redownload_answers.empty());
            continue;
        }
        // One entry in the list means one answer, though `run_until_idle` may have run several
        // passes since the key or click.
        EXPECT_EQ(w.door.redownload_answers, std::vector<bool>{*c.yes});
        EXPECT_FALSE(is_open(h, redownload_window()));
    }
}

// The flag is read from what the platform was asked for when the window was made. It is compared
// with an optional that holds true, so a flag left unset fails as well as a false one.
TEST(ConfirmWindow, StaysAboveTheOtherWindows) {
    Harness h({.gpu = false});
    Windows w;
    w.door.redownload_asked = app::RedownloadConfirmation{5, "a.zip?", "Redownload"};
    w.open(h, redownload_window());
    ASSERT_TRUE(is_open(h, redownload_window()));
    EXPECT_EQ(h.platform().window(redownload_window())->builder.always_on_top, std::optional<bool>(true));
}

// Two questions wait at once, so the passes are run directly instead of through `open`, which
// focuses a single window. Both ids are looked up by their English titles while the language is
// German, which shows that the id does not follow the translation.
TEST(ConfirmWindow, TwoQuestionsAreTwoWindowsAndTheTitleIsTranslatedNotTheId) {
    LanguageScope german("de");
    Harness h({.gpu = false});
    Windows w;
    w.door.redownload_asked = app::RedownloadConfirmation{5, "a.zip?", "Redownload"};
    w.door.delete_queue_asked = app::DeleteQueueConfirmation{2, "Mine?", "Delete queue"};
    h.run_until_idle(w.frame());
    EXPECT_TRUE(is_open(h, redownload_window()));
    EXPECT_TRUE(is_open(h, dialog_window_id("confirm-Delete queue")));
    const std::string dump = h.access_dump(redownload_window());
    // The expected title is translated here, inside the German scope, so the test does not depend
    // on the wording of the catalogue.
    const std::string title(i18n::translate("Redownload"));
    EXPECT_NE(dump.find("window \"" + title + "\""), std::string::npos) << dump;
    // Only the queue's window is closed. Its question gets the one No, and the redownload question
    // must keep its window.
    h.close_window(dialog_window_id("confirm-Delete queue"));
    h.run_until_idle(w.frame());
    EXPECT_EQ(w.door.delete_queue_answers, std::vector<bool>{false});
    EXPECT_TRUE(is_open(h, redownload_window())) << "the other question still waits";
}

// The growth of 39 is three lines of 13, so three of the six lines fit into the designed height.
// It is recorded under the window's own id, and the buttons move down by the same amount, from 64
// to 103.
TEST(ConfirmWindow, SixLinesMakeTheWindowThirtyNinePointsTaller) {
    Harness h({.gpu = false});
    Windows w;
    w.door.redownload_asked = app::RedownloadConfirmation{5, "1\n2\n3\n4\n5\n6", "Redownload"};
    w.open(h, redownload_window());
    EXPECT_EQ(grown_height(h.ctx(), "confirm-Redownload"), 39.0f);
    EXPECT_EQ(h.ctx().info(redownload_window())->inner->height(), kConfirmHeight + 39);
    EXPECT_EQ(h.ctx().access().query(redownload_window(), "button:Yes")->bounds.min.y, 64 + 39);
}

// Uses the queue question to show the general window. The Arabic picture has an Arabic question as
// well, so both the text and the layout run from right to left.
void check_confirm_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Windows w;
    w.door.delete_queue_asked = app::DeleteQueueConfirmation{
        2,
        arabic ? "\u062d\u0630\u0641 \u0627\u0644\u0637\u0627\u0628\u0648\u0631\u061f"
               : "Delete the queue "
                 "\"Nightly\"? Its "
                 "downloads stay in "
                 "the list.",
        "Delete queue"};
    const ViewportId vp = dialog_window_id("confirm-Delete queue");
    w.open(h, vp);
    const std::string name = testing::look_name("dialogs/confirm_dialog", ppp, arabic);
    testing::expect_look(h, vp, name);
}

TEST(ConfirmWindow, LooksAtOnePixelPerPoint) {
    check_confirm_look(1, false);
}
TEST(ConfirmWindow, LooksAtOneAndAQuarter) {
    check_confirm_look(1.25f, false);
}
TEST(ConfirmWindow, ArabicIsMirrored) {
    check_confirm_look(1, true);
}

// This window has a fixed id of its own, without the "confirm-" and title that the general window
// is named by.
ViewportId category_window() {
    return dialog_window_id(kDeleteCategoryId);
}

// The last value is the choice to remove the downloads. It starts as false, so Enter without
// touching the choices must answer Yes and leave the downloads in the list.
app::DeleteCategoryConfirmation category_asked() {
    return {model::CategoryKind::custom(7), "Delete the category \"Work\"? Its files stay where they are.",
            false};
}

// Draws the question with its first choice selected, as it stands on opening, with no input before
// the picture is compared.
void check_category_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Windows w;
    w.door.delete_category_asked = category_asked();
    w.open(h, category_window());
    const std::string name = testing::look_name("dialogs/delete_category", ppp, arabic);
    testing::expect_look(h, category_window(), name);
}

TEST(DeleteCategoryWindow, LooksAtOnePixelPerPoint) {
    check_category_look(1, false);
}
TEST(DeleteCategoryWindow, LooksAtOneAndAQuarter) {
    check_category_look(1.25f, false);
}
TEST(DeleteCategoryWindow, ArabicIsMirrored) {
    check_category_look(1, true);
}

// `remove_downloads` is checked for the cancelling cases too, where it must still be false. In the
// cases without an answer it is not looked at.
TEST(DeleteCategoryWindow, KeysButtonsAndTheCloseBoxAnswerWithTheChoice) {
    struct Case {
        const char* what;
        std::function<void(Harness&)> act;
        std::optional<bool> yes;
        bool remove_downloads;
    } cases[] = {
        {"Enter deletes, moving the downloads", [](Harness& h) { h.key(Key::Enter); }, true, false},
        {"the second choice, then Delete",
         [](Harness& h) {
             // The choice has to be made before the button, because the answer carries the choice
             // that stands at that moment.
             h.click_node("radio-button:Remove its downloads from the list (running ones move to General)");
             h.click_node("button:Delete");
         },
         true, true},
        {"Ctrl+Enter answers nothing", [](Harness& h) { h.key(Key::Enter, {.ctrl = true}); }, std::nullopt,
         false},
        {"Escape cancels", [](Harness& h) { h.key(Key::Escape); }, false, false},
        {"Cancel", [](Harness& h) { h.click_node("button:Cancel"); }, false, false},
        {"the close box cancels", [](Harness& h) { h.close_window(category_window()); }, false, false},
        {"a pass that draws only another window answers nothing",
         [](Harness& h) {
             // Only the root window is asked to repaint, and the clock is moved by the same 20 ms
             // so that the pass falls due. The category window's body does not run in that pass,
             // and a body that did not run must not be taken for a closed window or a No.
             h.ctx().request_repaint_of(Context::root(), std::chrono::milliseconds(20));
             h.advance(std::chrono::milliseconds(20));
         },
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h({.gpu = false});
        Windows w;
        w.door.delete_category_asked = category_asked();
        w.open(h, category_window());
        c.act(h);
        h.run_until_idle(w.frame());
        if (!c.yes) {
            EXPECT_TRUE(w.door.delete_category_answers.empty());
            // The window must also still be there, since closing it unanswered would leave the
            // list empty as well.
            EXPECT_TRUE(is_open(h, category_window()));
            continue;
        }
        EXPECT_EQ(w.door.delete_category_answers, std::vector<bool>{*c.yes});
        // Guards the read on the next line, as the answered question is an optional.
        ASSERT_TRUE(w.door.delete_category_answered);
        EXPECT_EQ(w.door.delete_category_answered->remove_downloads, c.remove_downloads);
        EXPECT_FALSE(is_open(h, category_window()));
    }
}

// Four lines add 26, which is two lines of 13, so two lines fit into the designed height.
// Everything below the question moves with it, and the Delete button goes from 118 to 144.
TEST(DeleteCategoryWindow, ALongQuestionGrowsTheWindowAndMovesTheChoices) {
    Harness h({.gpu = false});
    Windows w;
    w.door.delete_category_asked = category_asked();
    w.door.delete_category_asked->question = "1\n2\n3\n4";
    w.open(h, category_window());
    // One more pass, so that the height read below is the one the platform has taken up.
    h.run(w.frame());
    EXPECT_EQ(grown_height(h.ctx(), kDeleteCategoryId), 26.0f);
    EXPECT_EQ(h.ctx().info(category_window())->inner->height(), kDeleteCategoryHeight + 26);
    EXPECT_EQ(h.ctx().access().query(category_window(), "button:Delete")->bounds.min.y, 118 + 26);
}

// The main frame moves the tree's choice off what was deleted: the steps tell it what that was, once.
TEST(ConfirmWindow, AYesTellsTheFrameWhichQueueOrCategoryWentAndANoTellsNothing) {
    // Runs the same two questions once with Enter and once with Escape, so the only difference
    // between the rounds is the answer.
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        Harness h({.gpu = false});
        Windows w;
        w.door.delete_queue_asked =
            app::DeleteQueueConfirmation{3, "Delete the queue \"q\"?", "Delete queue"};
        w.open(h, dialog_window_id("confirm-Delete queue"));
        h.key(yes ? Key::Enter : Key::Escape);
        h.run_until_idle(w.frame());
        // The category is asked about only after the queue's question is settled. The two
        // deletions therefore fall in different passes and give two entries, each with one of its
        // two members set.
        w.door.delete_category_asked = category_asked();
        w.open(h, category_window());
        h.key(yes ? Key::Enter : Key::Escape);
        h.run_until_idle(w.frame());
        if (!yes) {
            EXPECT_TRUE(w.deleted.empty());
            continue;
        }
        // Exactly two entries for two answers: a step that reported the same deletion again in a
        // later pass would make more. The assertion also guards the indexing below.
        ASSERT_EQ(w.deleted.size(), 2u);
        EXPECT_EQ(w.deleted[0].queue, std::optional<std::size_t>(3));
        EXPECT_FALSE(w.deleted[0].category);
        EXPECT_EQ(w.deleted[1].category, category_asked().category);
        EXPECT_FALSE(w.deleted[1].queue);
    }
}

// In every translated language, for one download, an unfinished one and three, no text is cut or shortened.
TEST(DeleteConfirmationWindow, InEveryLanguageTheTextsFitWhole) {
    // Each language is tried with the three wordings, and each pair gets its own language scope
    // and window, so a size grown for one long translation cannot help the next.
    for (const std::string& language : testing::translated_languages())
        for (const app::DeleteConfirmation& asked :
             {asked_for({7}, "a.zip", 1, false, true), asked_for({7}, "part.bin", 0, true),
              asked_for({3, 4, 5}, "a.zip", 2, false, true)}) {
            SCOPED_TRACE(language + " " + std::to_string(asked.ids.size()));
            LanguageScope scope(language);
            Harness h({.gpu = false});
            Windows w;
            w.door.delete_asked = asked;
            w.open(h, delete_window());
            // Both reports are empty when nothing was found, so joining them checks the two at
            // once, and a failure prints what was cut or shortened.
            EXPECT_EQ(testing::cut_texts(h, delete_window()) + testing::shortened_lines(h, delete_window()),
                      "");
        }
}

}  // namespace
}  // namespace kzo::window

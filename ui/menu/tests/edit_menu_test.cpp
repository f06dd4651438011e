/*
 * Checks the menu of text boxes and the smaller copy menu of plain texts: which entries are
 * enabled, what they do to text, selection and clipboard, and how the menus open and close.
 * EditBox draws a box and its menu in the same pass; a request or a right click becomes a menu
 * window in the passes that follow, and clicks are then aimed at rows of that window. Selections
 * are written straight into the context's memory under the box's id, so a first pass must have set
 * that id. Tests that install the menu for all boxes change state outside their harness and undo
 * it when they end.
 */
#include "ui/menu/edit_menu.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/in_language.hpp"
#include "ui/kit/controls/multiline_box.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/menu/popup_menu.hpp"
#include "ui/menu/tests/menu_fixture.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui::menu {
namespace {

using testing::Harness;

// Row centres of the eight entries (separators take 9 points).
constexpr float kUndo = 14, kCut = 45, kCopy = 67, kPaste = 89, kDelete = 111, kSelectAll = 142;

// A text box with its menu, as a window would draw them. The id stays unset until the first pass;
// select, window and the opening of the menu depend on it.
struct EditBox {
    EditBox(std::string t, bool m = false, bool ml = false) : text(std::move(t)), masked(m), multiline(ml) {}
    std::string text;
    bool masked = false, multiline = false;
    Id id;
    bool changed = false;

    void operator()(Ui& ui) {
        const Rect r{{20, 20}, {220, 41}};
        framed_text_box(ui, r, text, true, masked);
        // The id comes from the rectangle, so the box and this call must be given the same one.
        id = text_box_id(ui, r);
        // The call stands on the left of || so that it runs in every pass. The other way round,
        // the first change would short-circuit it and the menu would no longer be drawn.
        changed = edit_menu(ui, id, text, masked, multiline) || changed;
    }
    // The anchor may lie after the caret, as in a selection made backwards; equal values mean no
    // selection.
    void select(Context& ctx, std::size_t anchor, std::size_t caret) {
        TextEditState& st = ctx.memory().text_edit(id);
        st.anchor = anchor;
        st.caret = caret;
    }
    // The key must be the one edit_menu builds for this id; 0 is the top level of the menu.
    ViewportId window() const { return menu_window_id("edit-" + id.short_form(), 0); }
};

struct EditCase {
    const char* what;
    std::string text;
    std::size_t anchor, caret;
    // No value means that the clipboard's text is not known, which differs from a known but empty
    // text: the first makes Paste do nothing, the second makes it replace the selection with
    // nothing.
    std::optional<std::string> clipboard;
    bool masked, multiline;
    float row;
    std::string want_text;
    std::size_t want_anchor, want_caret;
    std::string want_copied;
};

TEST(EditMenu, EachEntryActsOnTheTextSelectionAndClipboard) {
    // In one line, "x\r\ny\tz\r\n" loses its last break while the inner break and the tab become
    // blanks: "x y z", five characters put in at 1, leaves the caret at 6. In many lines "\r\n"
    // becomes one LF, so three characters put in at 2 end at 5. The backward selection from 4 to 1
    // deletes "bcd" and leaves both ends at 1. A masked box still allows Delete, but Cut changes
    // neither its text nor its selection.
    const std::vector<EditCase> cases = {
        {"cut", "hello world", 0, 5, {}, false, false, kCut, " world", 0, 0, "hello"},
        {"copy", "hello world", 6, 11, {}, false, false, kCopy, "hello world", 6, 11, "world"},
        {"paste flattens lines into one", "ab", 1, 1, "x\r\ny\tz\r\n", false, false, kPaste, "ax y zb", 6, 6,
         ""},
        {"paste into many lines keeps one LF", "ab", 2, 2, "x\r\ny", false, true, kPaste, "abx\ny", 5, 5, ""},
        {"paste of an empty clipboard text clears the selection", "abc", 0, 3, "", false, false, kPaste, "",
         0, 0, ""},
        {"delete", "abcdef", 4, 1, {}, false, false, kDelete, "aef", 1, 1, ""},
        {"delete works masked", "secret", 0, 3, {}, true, false, kDelete, "ret", 0, 0, ""},
        {"cut does nothing masked", "secret", 0, 3, {}, true, false, kCut, "secret", 0, 3, ""},
        {"select all", "abc", 1, 1, {}, false, false, kSelectAll, "abc", 0, 3, ""},
        {"paste with no known clipboard text does nothing",
         "ab",
         1,
         1,
         {},
         false,
         false,
         kPaste,
         "ab",
         1,
         1,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        EditBox box{c.text, c.masked, c.multiline};
        auto ui = [&](Ui& u) { box(u); };
        h.run(ui);
        // Stored under request 0, before the menu asks for anything, so that Paste has a text to
        // work with although no answer to the menu's own read is given here.
        if (c.clipboard) remember_clipboard_text(h.ctx(), 0, *c.clipboard);
        box.select(h.ctx(), c.anchor, c.caret);
        open_edit_menu_at(h.ctx(), box.id, {30, 40});
        h.run(ui, 2);
        ASSERT_TRUE(menu_testing::window_open(h, box.window()));
        // The click is in the menu window's coordinates. Rows are 22 high from 3, so Undo is
        // centred at 3 + 11 = 14 and Cut, after a separator, at 3 + 22 + 9 + 11 = 45.
        h.click({30, c.row}, box.window());
        h.run_until_idle(ui);
        EXPECT_EQ(box.text, c.want_text);
        const TextEditState& st = h.ctx().memory().text_edit(box.id);
        EXPECT_EQ(st.anchor, c.want_anchor);
        EXPECT_EQ(st.caret, c.want_caret);
        // The case's clipboard text was only remembered in the context, so the platform's
        // clipboard holds something only if the entry copied it.
        EXPECT_EQ(h.platform().clipboard(), c.want_copied);
    }
}

TEST(EditMenu, UndoAfterCutBringsBackTextAndSelection) {
    Harness h;
    EditBox box{"hello world"};
    auto ui = [&](Ui& u) { box(u); };
    h.run(ui);
    box.select(h.ctx(), 0, 5);
    open_edit_menu_at(h.ctx(), box.id, {30, 40});
    h.run(ui, 2);
    h.click({30, kCut}, box.window());
    h.run_until_idle(ui);
    ASSERT_EQ(box.text, " world");
    // The menu closed with the pick and has to be opened anew; Undo is available now because Cut
    // has left a step to take back.
    open_edit_menu_at(h.ctx(), box.id, {30, 40});
    h.run(ui, 2);
    h.click({30, kUndo}, box.window());
    h.run_until_idle(ui);
    EXPECT_EQ(box.text, "hello world");
    // Undo restores the old selection, 0 to 5, together with the text, and the box has the focus
    // again so that typing can go on.
    EXPECT_EQ(h.ctx().memory().text_edit(box.id).anchor, 0u);
    EXPECT_EQ(h.ctx().memory().text_edit(box.id).caret, 5u);
    EXPECT_EQ(h.ctx().focused(), std::optional<Id>(box.id));
}

TEST(EditMenu, EnabledEntriesFollowSelectionMaskAndClipboard) {
    struct C {
        const char* what;
        std::string text;
        std::size_t anchor, caret;
        bool masked;
        std::optional<std::string> clip;
        std::vector<std::string> disabled;
    };
    // Undo is off throughout, as no box has been edited yet. The masked case shows that Paste
    // needs only a known text, even an empty one, and that a mask turns off Cut and Copy but not
    // Delete. Select all needs some text, not a selection.
    const std::vector<C> cases = {
        {"empty box", "", 0, 0, false, {}, {"Undo", "Cut", "Copy", "Paste", "Delete", "Select all"}},
        {"selection", "abc", 0, 2, false, "x", {"Undo"}},
        {"masked selection", "abc", 0, 2, true, "", {"Undo", "Cut", "Copy"}},
        {"no selection", "abc", 1, 1, false, {}, {"Undo", "Cut", "Copy", "Paste", "Delete"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        EditBox box{c.text, c.masked};
        auto ui = [&](Ui& u) { box(u); };
        h.run(ui);
        if (c.clip) remember_clipboard_text(h.ctx(), 0, *c.clip);
        box.select(h.ctx(), c.anchor, c.caret);
        open_edit_menu_at(h.ctx(), box.id, {30, 40});
        h.run(ui, 2);
        const std::string dump = h.access_dump(box.window());
        for (const char* label : {"Undo", "Cut", "Copy", "Paste", "Delete", "Select all"}) {
            const bool off = std::ranges::find(c.disabled, label) != c.disabled.end();
            // The line break belongs to the search text: without it an enabled "Cut" would also be
            // found at the start of the line for a disabled one.
            const std::string line =
                "menu-item \"" + std::string(label) + "\"" + (off ? " disabled" : "") + "\n";
            EXPECT_NE(dump.find(line), std::string::npos) << label << "\n" << dump;
        }
    }
}

TEST(EditMenu, LeftAndRightLeaveItOpenAndTheAnswerToTheReadDecidesPaste) {
    Harness h;
    EditBox box{"ab"};
    auto ui = [&](Ui& u) { box(u); };
    h.run(ui);
    remember_clipboard_text(h.ctx(), 0, "old");
    box.select(h.ctx(), 2, 2);
    open_edit_menu_at(h.ctx(), box.id, {30, 40});
    // The number ties an answer to the read this opening of the menu started. It is taken while
    // the request exists, since the request goes away with the menu.
    const std::uint64_t request = edit_menu_request(h.ctx(), box.id)->clipboard_request;
    h.run(ui, 2);
    h.key(Key::Left).key(Key::Right);
    h.run_until_idle(ui);
    ASSERT_TRUE(menu_testing::window_open(h, box.window()));
    // The answer arrives with the window already open and replaces "old", so Paste at caret 2
    // gives "abnew".
    remember_clipboard_text(h.ctx(), request, "new");
    h.click({30, kPaste}, box.window());
    h.run_until_idle(ui);
    EXPECT_EQ(box.text, "abnew");
    EXPECT_FALSE(edit_menu_request(h.ctx(), box.id));
}

// The entries of both menus in the interface's language, as the main window's menus are.
TEST(EditMenu, ItsEntriesAndCopyMenusSpeakTheInterfaceLanguage) {
    // The harness is built and drawn inside the lambda, so everything the dumps contain is worded
    // while German is in force.
    const auto dumps = kzo::testing::worded_in("de", [] {
        Harness h;
        EditBox box{"abc"};
        Id message;
        auto ui = [&](Ui& u) {
            box(u);
            const Response r = u.interact({{20, 60}, {300, 80}}, Id::from("message"), Sense::button());
            message = r.id;
            copyable_text(u.ctx(), r, "text");
            (void)copy_menu(u, message, "text");
        };
        h.run(ui);
        box.select(h.ctx(), 0, 3);
        open_edit_menu_at(h.ctx(), box.id, {30, 40});
        // This right click on the message comes before the next pass, so the edit menu asked for
        // above and the copy menu are both open for the dumps.
        h.move({50, 70}).press(Button::Secondary).release(Button::Secondary);
        h.run(ui, 2);
        return std::pair{h.access_dump(box.window()),
                         h.access_dump(menu_window_id("copy-" + message.short_form(), 0))};
    });
    // Undo is greyed because nothing was edited; the other four are enabled by the selected text.
    // The line break added below keeps a disabled entry from passing for an enabled one.
    for (const char* label :
         {"\"Rückgängig\" disabled", "\"Ausschneiden\"", "\"Kopieren\"", "\"Löschen\"", "\"Alle auswählen\""})
        EXPECT_NE(dumps.first.find("menu-item " + std::string(label) + "\n"), std::string::npos)
            << label << "\n"
            << dumps.first;
    EXPECT_NE(dumps.second.find("menu-item \"Kopieren\"\n"), std::string::npos) << dumps.second;
}

// What the program installs at start-up: a window that only draws its boxes still gets their menus, on a
// right click in a one-line box and in a many-line box alike.
// A right click in the box while its menu is open closes that menu with the press and opens it again at the
// new point with the click: whether the press and the release come in one pass or in two.
TEST(EditMenu, ARightClickWhileItIsOpenOpensItAgainAtTheNewPoint) {
    for (const bool one_pass : {true, false}) {
        SCOPED_TRACE(one_pass ? "press and release in one pass" : "in two passes");
        Harness h;
        EditBox box("hello world");
        auto ui = [&](Ui& u) { box(u); };
        h.run(ui);
        h.move({40, 30}).press(Button::Secondary).release(Button::Secondary);
        h.run_until_idle(ui);
        ASSERT_TRUE(menu_testing::window_open(h, box.window()));
        const Vec2 first = h.ctx().info(box.window())->inner->min;
        h.move({200, 25}).press(Button::Secondary);
        // With this pass the press is handled by itself and closes the menu before the release is
        // known; without it both arrive together.
        if (!one_pass) h.run(ui);
        h.release(Button::Secondary);
        h.run_until_idle(ui);
        h.run(ui);  // the window's place as the platform reports it
        ASSERT_TRUE(edit_menu_request(h.ctx(), box.id)) << "the menu is open again";
        ASSERT_TRUE(menu_testing::window_open(h, box.window()));
        const Vec2 again = h.ctx().info(box.window())->inner->min;
        // The menu moves by the distance between the two clicks: (200, 25) - (40, 30) = (160, -5).
        EXPECT_EQ(again - first, (Vec2{160, -5})) << "at the new point";
    }
}

// A Cut that empties the box, then Undo: the text comes back selected, so what is typed next replaces it.
TEST(EditMenu, UndoOfACutThatEmptiedTheBoxSelectsTheTextAgain) {
    // The runner is shared by all contexts, so it has to be removed on every way out, an ASSERT's
    // early return included; otherwise boxes in later tests would get menus too.
    struct Uninstall {
        ~Uninstall() { set_edit_menu_runner(nullptr); }
    } uninstall;
    install_edit_menu();
    Harness h;
    std::string text;
    Id id;
    // Only the box is drawn here, with no call to edit_menu: the menu must come from the installed
    // runner.
    auto ui = [&](Ui& u) {
        const Rect r{{20, 20}, {220, 41}};
        framed_text_box(u, r, text, true, false);
        id = text_box_id(u, r);
    };
    h.run(ui);
    h.click({60, 30});
    h.run_until_idle(ui);
    h.type("hello");
    h.run_until_idle(ui);
    // Selects the whole text, so that the Cut below leaves the box empty.
    h.key(Key::A, Modifiers{false, true, false, false});
    h.run_until_idle(ui);
    const ViewportId menu = menu_window_id("edit-" + id.short_form(), 0);
    // Each round opens the menu with a new right click; Cut has to come first, as it makes the
    // step that Undo takes back.
    for (const float row : {kCut, kUndo}) {
        h.move({60, 30}).press(Button::Secondary).release(Button::Secondary);
        h.run(ui, 2);
        ASSERT_TRUE(menu_testing::window_open(h, menu));
        h.click({30, row}, menu);
        h.run_until_idle(ui);
    }
    ASSERT_EQ(text, "hello");
    // One typed letter shows the selection: "Q" alone remains only if all of "hello" was selected.
    h.type("Q");
    h.run_until_idle(ui);
    EXPECT_EQ(text, "Q");
}

TEST(EditMenu, OnceInstalledEveryBoxShowsItsMenuOnARightClick) {
    struct Uninstall {
        ~Uninstall() { set_edit_menu_runner(nullptr); }
    } uninstall;
    install_edit_menu();
    for (const bool multiline : {false, true}) {
        SCOPED_TRACE(multiline ? "many lines" : "one line");
        Harness h;
        std::string text = "copy me";
        Id id;
        auto ui = [&](Ui& u) {
            const Rect r{{20, 20}, {220, multiline ? 80.0f : 41.0f}};
            if (multiline) {
                multiline_text_box(u, r, text, "installed-menu", true);
                // A many-line box takes its id from its key and not from its rectangle; the wrong
                // id would give the name of a window that does not exist.
                id = Id::of("multiline", "installed-menu").with("text");
            } else {
                framed_text_box(u, r, text, true, false);
                id = text_box_id(u, r);
            }
        };
        h.run(ui);
        h.move({60, 30}).press(Button::Secondary).release(Button::Secondary);
        h.run(ui, 2);
        const ViewportId menu = menu_window_id("edit-" + id.short_form(), 0);
        ASSERT_TRUE(menu_testing::window_open(h, menu));
        h.click({30, kSelectAll}, menu);
        h.run_until_idle(ui);
        // The second opening is by request instead of by click, which has to work with the
        // installed menu as well.
        open_edit_menu_at(h.ctx(), id, {30, 40});
        h.run(ui, 2);
        h.click({30, kCopy}, menu);
        h.run_until_idle(ui);
        EXPECT_EQ(h.platform().clipboard(), "copy me");
        EXPECT_EQ(text, "copy me");
    }
}

TEST(CopyMenu, ARightClickOnACopyableTextOffersCopyOfTheWholeText) {
    for (const std::string text : {"a message to copy", ""}) {
        SCOPED_TRACE(text);
        Harness h;
        Id widget;
        int copies = 0;
        auto ui = [&](Ui& u) {
            const Response r = u.interact({{20, 20}, {300, 40}}, Id::from("message"), Sense::button());
            widget = r.id;
            // copyable_text watches the response for the right click and copy_menu draws the menu
            // for the same widget, so both need the id of this interaction.
            copyable_text(u.ctx(), r, text);
            copies += copy_menu(u, widget, text) ? 1 : 0;
        };
        h.run(ui);
        h.move({50, 30}).press(Button::Secondary).release(Button::Secondary);
        h.run_until_idle(ui);
        const ViewportId menu = menu_window_id("copy-" + widget.short_form(), 0);
        ASSERT_TRUE(menu_testing::window_open(h, menu));
        h.click({30, 14}, menu);
        h.run_until_idle(ui);
        // With an empty text Copy is disabled: the click counts no copy and leaves the menu open.
        // With a text it is copied once and the menu goes.
        EXPECT_EQ(copies, text.empty() ? 0 : 1);
        EXPECT_EQ(h.platform().clipboard(), text);
        EXPECT_EQ(menu_testing::window_open(h, menu), text.empty()) << "a disabled Copy leaves the menu open";
    }
}

TEST(EditMenu, OffScreenCopiesAreLoggedNotCopied) {
    Harness h;
    h.platform().set_clipboard("before");
    Context& ctx = h.ctx();
    // With true the text is held back and the caller gets nothing to put on a clipboard; with
    // false it is returned. Neither call touches this harness's platform, so "before" stays.
    EXPECT_EQ(set_clipboard_text(true, "secret"), std::nullopt);
    EXPECT_EQ(set_clipboard_text(false, "text"), std::optional<std::string>("text"));
    (void)ctx;
    EXPECT_EQ(h.platform().clipboard(), "before");
}

}  // namespace
}  // namespace kzo::ui::menu

// The dialogs' shell and text services as a user meets them: paths shown from home by whole components, the
// size text with its two spaces, a file icon chosen by a sane extension only, a read-only field that cuts a
// long path, shows and copies it whole and keeps it left to right in Arabic, a text with its full text on
// hover, a painted text read out, a drop-down button built from the pieces (the click that closes its menu
// does not open it again; Alt+Down opens it with the first item lit), and how the pieces look (access tree,
// shapes and pictures at 1 and 1.25, and right to left).

#include "app/window/dialogs/download/dialog_shell.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_blocks.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/translate.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/runtime.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/menu_entry.hpp"
#include "ui/menu/popup_menu.hpp"
#include "ui/menu/tests/menu_fixture.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {
namespace {

using kit_testing::LanguageScope;
using testing::Harness;

// U+2066 opens a left-to-right isolate and U+2069 closes it. They are macros rather than constants
// so that they join neighbouring string literals, as in LRI "1,50" PDI "  KB".
#define LRI "\u2066"
#define PDI "\u2069"

bool holds(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The shapes of the pass after the pointer rested at `at` for the tooltip's delay.
std::string after_rest(Harness& h, const std::function<void(Ui&)>& body, Vec2 at) {
    // The body runs once with the pointer already at `at` before the 600 ms go by, so the rest
    // begins over the widget and not before it was reached.
    h.move(at);
    h.run(body);
    h.advance(std::chrono::milliseconds(600));
    return h.shape_dump();
}

// The home folder may end in a slash or not, and the folder itself gives an empty text. An empty
// home shortens nothing. A byte that is not valid UTF-8, such as the lone E9 below, comes out as
// U+FFFD, so the result can be drawn as text.
TEST(DisplayPath, InsideHomeByWholeComponentsElseTheWholePath) {
    struct Case {
        const char* path;
        const char* home;
        std::string want;
    } cases[] = {
        {"/home/an/Downloads/a.zip", "/home/an", "Downloads/a.zip"},
        {"/home/an/Downloads/a.zip", "/home/an/", "Downloads/a.zip"},
        {"/home/anna/a.zip", "/home/an", "/home/anna/a.zip"},  // a sibling is not inside
        {"/home/an", "/home/an", ""},
        {"/home/an/", "/home/an", ""},
        {"/srv/files/b.iso", "/home/an", "/srv/files/b.iso"},
        {"/home/an/caf\xE9.txt", "/home/an", "caf\uFFFD.txt"},
        {"/srv/x", "", "/srv/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(display_path_under(c.path, c.home), c.want);
    }
    // Where no home folder is known the path is built from "/", and the expected text below then
    // keeps its leading slash because nothing was cut off.
    const std::string under_home =
        display_path(platform::home_folder().value_or("/") / "Downloads" / "f.bin");
    EXPECT_EQ(under_home, platform::home_folder() ? "Downloads/f.bin" : "/Downloads/f.bin");
}

// Units step by 1024, so 1536 / 1024 gives 1.50 KB, while plain bytes carry no decimals.
TEST(DialogSizeText, TheFirstSpaceIsDoubled) {
    EXPECT_EQ(dialog_size_text(0), "0  Bytes");
    EXPECT_EQ(dialog_size_text(1536), "1.50  KB");
    // GB is the largest unit even here: 2^64 / 2^30 = 2^34 = 17179869184, and the one byte less in
    // UINT64_MAX vanishes when rounding to two decimals.
    EXPECT_EQ(dialog_size_text(UINT64_MAX), "17179869184.00  GB");
    // German holds from here to the end of the test. It brings the decimal comma, and the number
    // alone sits inside the isolate, with the two spaces and the unit after it.
    LanguageScope german("de");
    EXPECT_EQ(dialog_size_text(1536), LRI "1,50" PDI "  KB");
}

TEST(LabelWidth, TheTranslatedCaptionPlusExtraPlusSixteen) {
    Harness h({.gpu = false});
    float plain = 0, wide = 0, measured = 0;
    // Measuring needs the context of a running pass, so the three widths are taken inside the body
    // and compared after it.
    h.run([&](Ui& ui) {
        plain = label_width(ui.ctx(), 0, "Remember path");
        wide = label_width(ui.ctx(), 24, "Remember path");
        measured = text_width(ui.ctx(), ui_font(), "Remember path");
    });
    // Without this check a measured width of 0 would still satisfy the two sums below.
    EXPECT_GT(measured, 0);
    EXPECT_EQ(plain, measured + 16);
    EXPECT_EQ(wide, plain + 24);
}

// The rows cover both sides of the limit: a to p is 16 letters and names a type, a to q is 17 and
// does not. A backslash parts components just as a slash does, and the extension is lowered, so
// "Paper.PDF" gives the key of "pdf".
TEST(FileIcon, OnlyAnExtensionOfOneToSixteenCharactersPicksTheIcon) {
    const FileIconKey none = FileIconKey::file(std::nullopt);
    struct Case {
        FileIconSource source;
        FileIconKey want;
    } cases[] = {
        {std::string("README"), none},
        {std::string("notes.abcdefghijklmnopq"), none},  // 17 characters name no type
        {std::string("notes.abcdefghijklmnop"), FileIconKey::file("abcdefghijklmnop")},
        {std::string("/srv/dir.pdf/README"), none},  // only the last component counts
        {std::string("C:\\dir.pdf\\README"), none},
        {std::string("/srv/dl/Paper.PDF"), FileIconKey::file("pdf")},
        {FolderIcon{}, FileIconKey::folder()},
        {OpenFolderIcon{}, FileIconKey::folder_open()},
    };
    for (const Case& c : cases) {
        // The source is a variant. For the two folder kinds get_if gives null, which is why the
        // trace below has a text of its own for them.
        const auto* name = std::get_if<std::string>(&c.source);
        SCOPED_TRACE(name != nullptr ? *name : "a folder");
        EXPECT_EQ(file_icon_key_of(c.source), c.want);
    }
    // Painted in its square, mirrored right to left, once its picture has loaded.
    Harness h({.gpu = false});
    auto body = [](Ui& ui) {
        Painter p = ui.painter();
        // The third argument turns mirroring on by itself, with no right-to-left language set in
        // this test.
        MirrorScope scope(0, 800, true);
        paint_file_icon(ui, p, std::string("paper.pdf"), 10, 10, 16);
    };
    h.run(body);
    // The picture arrives from another thread, so the body is painted again up to 50 times, 20 ms
    // apart, about a second in all. If it still has not come, the loop ends and the check below
    // fails with the dump.
    for (int i = 0; i < 50 && !holds(h.shape_dump(), "image"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        h.run(body);
    }
    // The icon spans x 10 to 26. Mirrored in 0 to 800 that becomes 800 - 26 = 774 to 800 - 10 =
    // 790, and y is unchanged.
    EXPECT_TRUE(holds(h.shape_dump(), "px(774,10)-(790,26)")) << h.shape_dump();
}

// The dot is 3 by 3. For a caption at y 30 it covers 26 to 29, and mirrored in 0 to 400 its x
// range 100 to 103 becomes 297 to 300. The first dot is painted before the scope begins, so it
// stays unmirrored.
TEST(SeparatorDot, SitsAboveTheCaptionLineAndMirrors) {
    Harness h({.gpu = false});
    Rect ltr, rtl;
    h.run([&](Ui& ui) {
        Painter p = ui.painter();
        ltr = paint_separator_dot(p, 100, 30, Rgba8{0, 0, 0, 255});
        MirrorScope scope(0, 400, true);
        rtl = paint_separator_dot(p, 100, 30, Rgba8{0, 0, 0, 255});
    });
    EXPECT_EQ(ltr, (Rect{{100, 26}, {103, 29}}));
    EXPECT_EQ(rtl, (Rect{{297, 26}, {300, 29}}));
}

// The field is 200 wide and 21 high. The tests point at {100, 30} to be inside it, so moving the
// field means moving those points too.
constexpr Rect kField{{20, 20}, {220, 41}};
constexpr std::string_view kLongPath =
    "/srv/downloads/a folder with a long name/and another one/the-file.tar.gz";

TEST(ReadonlyField, ALongPathIsCutShownWholeOnHoverAndCopiedWhole) {
    Harness h({.gpu = false});
    std::string text(kLongPath);
    Id field;
    // The id is kept from the response because the name of the copy menu's window is made from it
    // further down.
    auto body = [&](Ui& ui) { field = readonly_field(ui, kField, text, "save-to").id; };
    h.run(body);
    const std::string dump = h.access_dump();
    // The access tree carries the whole path as the value, although the painted text is cut.
    EXPECT_TRUE(holds(dump, "text-input \"\" value=\"" + text + "\"")) << dump;
    const std::string shapes = h.shape_dump();
    EXPECT_TRUE(holds(shapes, "...")) << shapes;
    EXPECT_FALSE(holds(shapes, "the-file.tar.gz")) << "the end is cut";
    const std::string hovered = after_rest(h, body, {100, 30});
    EXPECT_TRUE(holds(hovered, "band=Tooltip")) << hovered;
    // The field has cut off the end of the path, as checked above, so finding it now means that
    // the tooltip painted it.
    EXPECT_TRUE(holds(hovered, "the-file.tar.gz")) << hovered;

    h.move({100, 30}).press(Button::Secondary).release(Button::Secondary);
    h.run_until_idle(body);
    // The window id is built from "copy-" and the field's short id, with 0 for the top level of
    // the menu. It must match the name the field gives its menu.
    const ViewportId menu = menu::menu_window_id("copy-" + field.short_form(), 0);
    ASSERT_TRUE(menu::menu_testing::window_open(h, menu));
    // The point is counted within the menu's own window, not the root window that holds the field.
    h.click({30, 14}, menu);
    h.run_until_idle(body);
    EXPECT_EQ(h.platform().clipboard(), text);

    // A click focuses it, and Ctrl+C copies the whole text too.
    h.platform().set_clipboard("");
    // The clipboard was emptied just before, so the last check cannot pass on the text that the
    // menu left there.
    h.click({100, 30});
    h.run_until_idle(body);
    EXPECT_TRUE(holds(h.access_dump(), "focused")) << h.access_dump();
    h.key(Key::C, {.ctrl = true});
    h.run_until_idle(body);
    EXPECT_EQ(h.platform().clipboard(), text);
}

TEST(ReadonlyField, AShortTextIsShownWholeWithoutHover) {
    Harness h({.gpu = false});
    auto body = [&](Ui& ui) { readonly_field(ui, kField, "/srv/a.zip", "save-to"); };
    h.run(body);
    const std::string shapes = after_rest(h, body, {100, 30});
    EXPECT_TRUE(holds(shapes, "/srv/a.zip")) << shapes;
    // The tooltip is tied to the cut: after the same rest as in the test above, a text that fits
    // brings up none.
    EXPECT_FALSE(holds(shapes, "band=Tooltip")) << shapes;
}

TEST(ReadonlyField, InArabicThePathStaysLeftToRightInAMirroredFrame) {
    LanguageScope arabic("ar");
    Harness h({.gpu = false});
    h.run([&](Ui& ui) {
        MirrorScope scope(0, 400);
        readonly_field(ui, kField, "/srv/a.zip", "save-to");
    });
    const std::string shapes = h.shape_dump();
    // The isolates matter because a leading slash has no direction of its own: in a right-to-left
    // line it would be drawn at the right end. They belong to the painted text, and the value
    // checked below is free of them.
    EXPECT_TRUE(holds(shapes, LRI "/srv/a.zip" PDI)) << shapes;
    const std::string dump = h.access_dump();
    EXPECT_TRUE(holds(dump, "value=\"/srv/a.zip\"")) << "assistive technology gets the plain text:\n" << dump;
}

// The tooltip depends on two things, either of which is enough: the text was cut, or the full text
// differs from it. The second row leaves 60 points, from 20 to 80, for a long caption. The third
// fits with room to spare but stands for a whole path.
TEST(ElidedText, HoverShowsTheFullTextWhenCutOrWhenItDiffers) {
    struct Case {
        const char* what;
        std::string text, full;
        float right;
        bool hover;
    } cases[] = {
        {"fits and is the full text", "Save To:", "Save To:", 300, false},
        {"cut", "A caption that will never fit in this room", "A caption that will never fit in this room",
         80, true},
        {"fits but stands for a longer text", "a.zip", "/srv/downloads/a.zip", 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new harness for each row keeps the pointer and tooltip of one row out of the next.
        Harness h({.gpu = false});
        Rect drawn;
        auto body = [&](Ui& ui) {
            drawn = elided_text(ui, 20, 30, c.text, c.full, Rgba8{0, 0, 0, 255}, c.right, "label");
        };
        h.run(body);
        EXPECT_LE(drawn.max.x, c.right + 1);
        // The pointer goes 5 points into the rectangle that was really drawn, since its width
        // changes with the text.
        const std::string shapes = after_rest(h, body, {drawn.min.x + 5, drawn.centre().y});
        EXPECT_EQ(holds(shapes, "band=Tooltip"), c.hover) << shapes;
        if (c.hover) {
            EXPECT_TRUE(holds(shapes, c.full)) << shapes;
        }
    }
}

TEST(ReadableText, APaintedTextIsAnnouncedByItsLabel) {
    Harness h({.gpu = false});
    h.run([&](Ui& ui) {
        // Painting and announcing are two calls with the same text. A change to one must be made
        // in the other, or what is read out would differ from what is seen.
        caption_at(ui, 20, 30, "Galleries use gallery-dl", Rgba8{0, 0, 0, 255});
        readable_text(ui, {{20, 18}, {200, 34}}, "gallery-status", "Galleries use gallery-dl");
    });
    EXPECT_TRUE(holds(h.access_dump(), "label \"Galleries use gallery-dl\"")) << h.access_dump();
}

// The calls are compared as a list, so their order and the flag of each must both match.
TEST(ShowInFolder, HandsThePathAndTheMovedAwayFlagToTheDoor) {
    testing::FakeWindowModel door;
    show_in_folder(door, "/srv/dl/a.zip", false);
    show_in_folder(door, "/srv/dl/b.zip", true);
    const std::vector<std::pair<std::filesystem::path, bool>> want = {{"/srv/dl/a.zip", false},
                                                                      {"/srv/dl/b.zip", true}};
    EXPECT_EQ(door.shown_in_folder, want);
}

// A drop-down button built from the pieces, as the dialogs build theirs.
struct DropDown {
    // The caller keeps this object between passes and calls it once in each. `open` decides
    // whether the menu is shown, and `opened` counts the steps from closed to open, which reveals
    // a menu that shut and came back within one run.
    static constexpr Rect kButton{{20, 20}, {160, 43}};
    static constexpr std::string_view kMenu = "test-drop-down";
    bool open = false, enabled = true;
    int opened = 0;
    std::optional<std::uint64_t> picked;
    std::optional<WidgetState> forced;  // the state painted, for the look

    // The order sets the precedence. Open comes before Pressed, so the face stays Open while the
    // button is held down over its open menu. A press dragged off the button no longer counts as
    // Pressed, because the pointer must still be inside.
    WidgetState state(const Response& r) const {
        if (forced) return *forced;
        if (!enabled) return WidgetState::Disabled;
        if (open) return WidgetState::Open;
        if (r.contains_pointer && r.down_on) return WidgetState::Pressed;
        return r.hovered ? WidgetState::Hot : WidgetState::Normal;
    }
    void paint(Ui& ui, Rect r, WidgetState s, std::string_view caption) const {
        Painter p = ui.painter();
        // The rectangle is mirrored once, here. Caption and arrow are placed from `shown` and
        // choose their side by hand. For the button at 20 to 160 the caption starts at 28 and the
        // arrow at 146; mirrored in 0 to 400 the button spans 240 to 380, with the caption at 372
        // and the arrow at 246.
        const Rect shown = mirror(r);
        paint_dropdown_face(p, shown, s);
        const bool on = s != WidgetState::Disabled;
        const Rgba8 ink = theme::theme_colour(on ? theme::Role::ButtonText : theme::Role::TextDisabled);
        const float x = mirror_axis() ? shown.max.x - 8 : shown.min.x + 8;
        paint_fitted_caption(ui.ctx(), p, i18n::translate(caption), x, shown.min.y + 15, ink);
        paint_dropdown_arrow(p, mirror_axis() ? shown.min.x + 6 : shown.max.x - 14, shown.min.y + 8, on);
    }
    void operator()(Ui& ui) {
        Context& ctx = ui.ctx();
        // Enter stays for the open menu.
        Response r = interact_ignoring_enter(ui, mirror(kButton), Id::of(ui.viewport(), "drop-down"),
                                             enabled ? Sense::button() : Sense::hover_only());
        // This has to come before `clicked_by` is read below. Otherwise the click that dismissed
        // the menu would also toggle the button and open it again.
        r = suppress_dismissing_click(r, ui);
        focus_on_press(ctx, r);
        AccessNode& node = ctx.access().node(r.id);
        node.role = Role::Button;
        node.label = "Snooze";
        node.has_popup = true;
        // The keys are taken only with the focus on the button and the menu closed, so an open
        // menu still receives them. F4 is tried when Alt+Down was not pressed.
        if (r.has_focus && !open &&
            (ui.input().consume_key({.alt = true}, Key::Down) > 0 ||
             ui.input().consume_key({}, Key::F4) > 0)) {
            open = true;
            ++opened;
            // Marks the opening as made by keyboard, with entry 0 lit. A click skips this step.
            mark_opened_by_keyboard(ui, kMenu, 0);
        } else if (r.clicked_by[0]) {
            open = !open;
            opened += open ? 1 : 0;
        }
        // Painted after the keys and clicks were handled, so the face shows Open in the very pass
        // that opens the menu.
        paint(ui, kButton, state(r), "Snooze");
        if (!open) return;
        const std::vector<menu::MenuEntry> entries = {menu::MenuEntry::item("For an hour", 1),
                                                      menu::MenuEntry::item("Until tomorrow", 2)};
        // The menu hangs from the lower corner on the reading side: {20, 43} unmirrored, the lower
        // right corner of the mirrored button otherwise.
        const Rect shown = mirror(kButton);
        const menu::MenuOutcome out =
            menu::popup_menu(ui, menu::MenuMode::DropDown, kMenu,
                             {mirror_axis() ? shown.max.x : shown.min.x, shown.max.y}, entries);
        if (out.state == menu::MenuOutcome::Picked) picked = out.action;
        // Any other outcome leaves `open` set, and the menu is then put up again in the next pass.
        if (out.state == menu::MenuOutcome::Picked || out.state == menu::MenuOutcome::Closed) open = false;
    }
    static ViewportId menu_window() { return menu::menu_window_id(kMenu, 0); }
};

TEST(DropDownPieces, TheClickThatClosesTheMenuDoesNotOpenItAgain) {
    Harness h({.gpu = false});
    DropDown d;
    auto body = [&](Ui& ui) { d(ui); };
    h.run(body);
    h.click({60, 30});
    h.run_until_idle(body);
    ASSERT_TRUE(d.open);
    ASSERT_TRUE(menu::menu_testing::window_open(h, DropDown::menu_window()));
    // This click lands on the button while the menu is open, so it both dismisses the menu and
    // presses the button. The count staying at 1 shows that no second opening took place.
    h.click({60, 30});
    h.run_until_idle(body);
    EXPECT_FALSE(d.open) << "closed, not opened again";
    EXPECT_EQ(d.opened, 1);
    EXPECT_FALSE(menu::menu_testing::window_open(h, DropDown::menu_window()));
    // The suppression covers just the dismissing click; this one must work as usual.
    h.click({60, 30});
    h.run_until_idle(body);
    EXPECT_TRUE(d.open) << "the next click opens it";
    EXPECT_EQ(d.opened, 2);
}

TEST(DropDownPieces, AltDownOpensTheMenuWithItsFirstItemLit) {
    for (Key key : {Key::Down, Key::F4}) {
        SCOPED_TRACE(key == Key::Down ? "Alt+Down" : "F4");
        Harness h({.gpu = false});
        DropDown d;
        auto body = [&](Ui& ui) { d(ui); };
        h.run(body);
        // Tab gives the button the focus, without which it ignores both keys.
        h.key(Key::Tab);
        h.run_until_idle(body);
        h.key(key, key == Key::Down ? Modifiers{.alt = true} : Modifiers{});
        h.run_until_idle(body);
        ASSERT_TRUE(d.open);
        // The lit entry is read from the menu's own keyboard state, stored under the popup's id
        // extended with "kb".
        const auto kb =
            h.ctx().memory().get_or<menu::MenuKeyboardState>(menu::popup_id(DropDown::kMenu).with("kb"));
        EXPECT_EQ(kb.top_lit, std::optional<std::size_t>(0));
        // Enter must reach the menu and not the button. It picks the first entry, whose action is
        // 1.
        h.key(Key::Enter);
        h.run_until_idle(body);
        EXPECT_EQ(d.picked, std::optional<std::uint64_t>(1)) << "Enter takes the lit first item";
    }
}

// The pieces together: a framed group with its caption in the gap, a read-only field with a long path, a
// separator dot, and a drop-down face in each of its five states. (File icons load on a thread of their
// own; their square is checked above.)
void sample(Ui& ui) {
    Painter p = ui.painter();
    MirrorScope scope(0, 420);
    const Rgba8 ink = theme::theme_colour(theme::Role::Text);
    const float caption = text_width(ui.ctx(), ui_font(), i18n::translate("Save As"));
    // The gap runs from 17, 3 points before the caption at 20, to 2 points past its end. It is
    // measured on the translated caption, so it fits in Arabic too.
    paint_framed_area(p, {{10, 14}, {410, 90}}, CaptionGap{17, 22 + caption});
    caption_at(ui, 20, 19, i18n::translate("Save As"), ink);
    readonly_field(ui, {{20, 33}, {398, 54}}, kLongPath, "save-to");
    caption_at(ui, 20, 76, i18n::translate("Size"), ink);
    paint_separator_dot(p, 60, 76, ink);
    caption_at(ui, 70, 76, dialog_size_text(1536), ink);
    // The loop below counts to 5, which must match the number of states listed here.
    const WidgetState states[] = {WidgetState::Normal, WidgetState::Hot, WidgetState::Pressed,
                                  WidgetState::Open, WidgetState::Disabled};
    for (std::size_t i = 0; i < 5; ++i) {
        DropDown d;
        d.forced = states[i];
        // Faces start at 10, 90, 170, 250 and 330, each 74 wide, so the last ends at 404 within
        // the 420 of the scope.
        const float x = 10 + 80 * static_cast<float>(i);
        d.paint(ui, {{x, 100}, {x + 74, 123}}, states[i], "Snooze");
    }
}

void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    // The root is 420 wide like the mirror scope in `sample`. If they differed, the Arabic picture
    // would be shifted sideways.
    Harness h({.native_ppp = ppp, .root_size = {420, 135}});
    h.run(sample);
    h.run(sample);
    const std::string name = testing::look_name("dialogs/dialog_pieces", ppp, arabic);
    testing::expect_look(h, Context::root(), name);
}

TEST(DialogPiecesLook, AtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(DialogPiecesLook, AtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(DialogPiecesLook, ArabicIsMirrored) {
    check_look(1, true);
}

}  // namespace
}  // namespace kzo::window

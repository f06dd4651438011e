// The Add URL window pass by pass over the fake door: the AddUrl command's ask opens it with the address
// box focused, OK and Enter hand the cleaned address to the door and close it, a text that is no address
// shows "Invalid address" and stays, Cancel, Escape and the close box close it without a word to the door,
// Up and Down step through the history and its list keeps Enter and Escape, the clipboard's address fills
// an empty box once, and how it looks (access tree, shapes, pictures at 1 and 1.25, and in Arabic).

#include "app/window/dialogs/download/add_url_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/add_url_dialog.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/translate.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using kit_testing::LanguageScope;
using testing::Harness;

// Holds what must outlast a single pass: the fake door, which records what the window hands over,
// and the windows' state. The function from frame() captures `this`, so the fixture has to stay in
// place while a harness runs it.
struct AddUrlFixture {
    testing::FakeWindowModel door;
    WindowsState windows;

    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { add_url_step(door, windows, root); };
    }
    static ViewportId window() { return dialog_window_id(kAddUrlId); }
    // Puts the ask straight into the waiting list, without going through a menu command. The
    // passes let add_url_step take the ask before the window is given the focus. Calling it again
    // while the window is open makes a second ask, which AnotherAskStartsItOver relies on.
    void open(Harness& h) {
        windows.waiting.push_back({app::WindowKind::AddUrl});
        h.run(frame(), 2);
        h.focus_window(window(), true);
        h.run_until_idle(frame());
    }
    bool shown(const Harness& h) const {
        const std::vector<ViewportId> open = h.open_windows();
        return std::ranges::find(open, window()) != open.end();
    }
    std::string dump(const Harness& h) const { return h.access_dump(window()); }
    // Types `text` into the focused box and presses Enter.
    void enter(Harness& h, std::string_view text) {
        // The text gets its own passes before Enter is pressed, so the box already holds it when
        // the confirmation arrives.
        h.type(text);
        h.run_until_idle(frame());
        h.key(Key::Enter);
        h.run_until_idle(frame());
    }
    // The live settings are shared and const, so a changed copy replaces them as a whole. The
    // first entry is the one that the first Down reaches.
    void set_history(std::vector<std::string> history) {
        model::Settings s = *door.live;
        s.url_history = std::move(history);
        door.live = std::make_shared<const model::Settings>(std::move(s));
    }
};

bool holds(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The access line of the text box named `name`, without its indent.
std::string box_line(const std::string& dump, std::string_view name) {
    // The quotes around the name make the match exact, so "Login" does not find a longer name that
    // starts with it.
    const std::string head = "text-input \"" + std::string(name) + "\"";
    const std::size_t at = dump.find(head);
    // A missing box gives an empty string, which equals none of the expected lines, so the
    // caller's comparison fails and prints the dump.
    if (at == std::string::npos) return {};
    // On the last line find gives npos, and substr then takes everything up to the end.
    return dump.substr(at, dump.find('\n', at) - at);
}

// The gap in the "Use authorization" frame: the designed one for the English caption, whatever its real
// width; a translated caption's own width after the 16-point box and 2 more.
TEST(AddUrlWindow, TheAuthorizationCaptionGapIsDesignedOnlyForEnglish) {
    Harness h({.gpu = false});
    std::pair<float, float> english;
    h.run([&](Ui& ui) { english = caption_width(ui, 20, 124, "Use authorization"); });
    EXPECT_EQ(english, (std::pair<float, float>{20, 124}));
    LanguageScope german("de");
    const std::string shown(i18n::translate("Use authorization"));
    // Guards the test itself: with no German text the caption would still be the English one, and
    // the checks below would prove nothing about translation.
    ASSERT_NE(shown, "Use authorization");
    std::pair<float, float> translated;
    float width = 0;
    h.run([&](Ui& ui) {
        translated = caption_width(ui, 20, 124, "Use authorization");
        // Measured in the same pass and language as the call under test, so the expected width
        // follows the font and no fixed number is needed.
        width = text_width(ui.ctx(), ui_font(), shown);
    });
    EXPECT_EQ(translated.first, 20);
    // The gap starts where the designed one does, but its end comes from the text: a caption 100
    // points wide would end it at 138, not at 124.
    EXPECT_FLOAT_EQ(translated.second, 20 + 16 + width + 2);
}

// In German the login captions are longer than the room designed for English: they end before their boxes.
TEST(AddUrlWindow, TranslatedLoginCaptionsEndBeforeTheirBoxes) {
    // Set before the window opens, so that its first layout already has the German captions.
    LanguageScope german("de");
    Harness h({.gpu = false});
    AddUrlFixture f;
    f.open(h);
    const ShapeList* shapes = h.ctx().shapes(AddUrlFixture::window());
    ASSERT_NE(shapes, nullptr);
    std::map<std::string, float> ends;
    // Collects the right edge of each painted text, keyed by the text itself. A text block's rect
    // is relative to its shape's position, so it is moved by `pos` before its edge is read.
    for (const Shape& s : shapes->shapes)
        if (const auto* t = std::get_if<Shape::Text>(&s.what); t != nullptr && t->block)
            ends[t->block->text] = t->block->rect.translated(t->pos).max.x;
    const std::string login(i18n::translate("Login"));
    const std::string password(i18n::translate("Password"));
    // Must come before the lookups below: operator[] on a missing caption would insert 0, and 0
    // passes both limits.
    ASSERT_TRUE(ends.contains(login) && ends.contains(password)) << h.shape_dump(AddUrlFixture::window());
    EXPECT_LE(ends[login], 116);
    EXPECT_LE(ends[password], 342);
}

TEST(AddUrlWindow, TheAskOpensItWithTheAddressBoxFocused) {
    AddUrlFixture f;
    Harness h({.gpu = false});
    // Passes without an ask come first, to show that the step opens nothing by itself.
    h.run(f.frame(), 2);
    EXPECT_FALSE(f.shown(h)) << "closed until asked for";
    f.open(h);
    ASSERT_TRUE(f.shown(h));
    const std::string dump = f.dump(h);
    EXPECT_TRUE(holds(dump, "window \"Enter new address to download\"")) << dump;
    // The whole line is compared, so this also shows that the box is empty: a text in it would add
    // a value part.
    EXPECT_EQ(box_line(dump, "Address"), "text-input \"Address\" focused") << dump;
    EXPECT_TRUE(holds(dump, "check-box \"Use authorization\" unchecked")) << dump;
    EXPECT_TRUE(holds(dump, "button \"OK\"")) << dump;
    EXPECT_TRUE(holds(dump, "button \"Cancel\"")) << dump;
}

TEST(AddUrlWindow, OkAndEnterHandTheCleanedAddressToTheDoorAndClose) {
    // Each way gets a fresh fixture, as a confirmed window is closed and its door has already
    // recorded an address.
    for (bool by_enter : {true, false}) {
        SCOPED_TRACE(by_enter ? "Enter" : "OK");
        AddUrlFixture f;
        Harness h({.gpu = false});
        f.open(h);
        h.type("  example.org/files/a.zip ");
        h.run_until_idle(f.frame());
        if (by_enter)
            h.key(Key::Enter);
        else
            h.click_node("button:OK");
        h.run_until_idle(f.frame());
        // Comparing the whole list also shows that the address was handed over exactly once.
        EXPECT_EQ(f.door.entered, std::vector<std::string>{"https://example.org/files/a.zip"});
        EXPECT_FALSE(f.shown(h));
    }
}

TEST(AddUrlWindow, AGalleryPageOpensTheGalleryWindowInsteadOfADownload) {
    AddUrlFixture f;
    Harness h({.gpu = false});
    f.open(h);
    h.type("https://www.flickr.com/photos/someone/albums/72157");
    h.run_until_idle(f.frame());
    h.key(Key::Enter);
    h.run_until_idle(f.frame());
    EXPECT_FALSE(f.shown(h));
    EXPECT_TRUE(f.door.entered.empty()) << "nothing is added yet";
    // The page's address travels inside the window's name, after "gallery:", so the request needs
    // no other field to say which page to open.
    EXPECT_EQ(f.door.windows, std::vector<app::WindowRequest>{app::named_window(
                                  "gallery:https://www.flickr.com/photos/someone/albums/72157")});
}

TEST(AddUrlWindow, AnInvalidAddressShowsTheErrorUntilTheTextChanges) {
    AddUrlFixture f;
    Harness h({.gpu = false});
    f.open(h);
    // Two kinds of refusal: words that form no address, and a well-formed one whose scheme is not
    // accepted.
    for (std::string_view text : {"not an address", "file:///etc/passwd"}) {
        // Ctrl+A selects what the previous round left, so the new text replaces it and is not
        // added to it.
        h.key(Key::A, {.ctrl = true}).type(text);
        h.run_until_idle(f.frame());
        h.key(Key::Enter);
        h.run_until_idle(f.frame());
        EXPECT_TRUE(f.door.entered.empty()) << text;
        EXPECT_TRUE(f.shown(h)) << text;
        EXPECT_TRUE(holds(f.dump(h), "Invalid address")) << text << "\n" << f.dump(h);
    }
    // The text is still no acceptable address after this letter, so the message goes because the
    // text changed, not because it became valid.
    h.type("x");
    h.run_until_idle(f.frame());
    EXPECT_FALSE(holds(f.dump(h), "Invalid address")) << f.dump(h);
}

// The refusal shown follows a change of language while the window stays open.
TEST(AddUrlWindow, TheRefusalShownFollowsAChangeOfLanguage) {
    AddUrlFixture f;
    Harness h({.gpu = false});
    f.open(h);
    f.enter(h, "not an address");
    ASSERT_TRUE(holds(f.dump(h), "Invalid address")) << f.dump(h);
    {
        // The German scope ends with this block, so the checks after it see the message return to
        // English in the same open window.
        LanguageScope german("de");
        // No input arrives here; these passes alone must bring the new language into a message
        // that was already showing.
        h.run(f.frame(), 2);
        h.run_until_idle(f.frame());
        EXPECT_TRUE(holds(f.dump(h), "Ungültige Adresse")) << f.dump(h);
        EXPECT_FALSE(holds(f.dump(h), "Invalid address")) << f.dump(h);
    }
    h.run(f.frame(), 2);
    h.run_until_idle(f.frame());
    EXPECT_TRUE(holds(f.dump(h), "Invalid address")) << f.dump(h);
}

TEST(AddUrlWindow, CancelEscapeAndTheCloseBoxCloseWithoutAdding) {
    for (const testing::Way& c : testing::cancel_ways(AddUrlFixture::window())) {
        SCOPED_TRACE(c.what);
        AddUrlFixture f;
        Harness h({.gpu = false});
        f.open(h);
        // A valid address, so the empty list below shows that closing discards it; an unusable
        // text would have been refused anyway.
        h.type("https://example.org/a.zip");
        h.run_until_idle(f.frame());
        c.act(h);
        h.run_until_idle(f.frame());
        EXPECT_FALSE(f.shown(h));
        EXPECT_TRUE(f.door.entered.empty());
    }
}

TEST(AddUrlWindow, AnotherAskStartsItOver) {
    AddUrlFixture f;
    Harness h({.gpu = false});
    f.open(h);
    h.type("half typed");
    h.run_until_idle(f.frame());
    // The window is still open here, so the second ask has to clear the half-typed text, not
    // merely open a window.
    f.open(h);
    EXPECT_EQ(box_line(f.dump(h), "Address"), "text-input \"Address\" focused") << f.dump(h);
}

TEST(AddUrlWindow, UpAndDownStepThroughTheHistory) {
    AddUrlFixture f;
    f.set_history(
        {"https://example.org/new.zip", "https://example.org/mid.zip", "https://example.org/old.zip"});
    Harness h({.gpu = false});
    f.open(h);
    // Settles the window before reading it, so each check sees the result of the keys pressed just
    // before. It also requires the box to keep the focus while stepping.
    const auto address_is = [&](std::string_view text) {
        h.run_until_idle(f.frame());
        return box_line(f.dump(h), "Address") ==
               "text-input \"Address\" value=\"" + std::string(text) + "\" focused";
    };
    h.key(Key::Down);
    EXPECT_TRUE(address_is("https://example.org/new.zip")) << f.dump(h);
    h.key(Key::Down);
    EXPECT_TRUE(address_is("https://example.org/mid.zip")) << f.dump(h);
    // From mid.zip the first Down reaches old.zip and the second has nowhere to go. The Up that
    // follows lands on mid.zip, so the extra press was not counted either.
    h.key(Key::Down).key(Key::Down);
    EXPECT_TRUE(address_is("https://example.org/old.zip")) << "the last stays the last";
    h.key(Key::Up);
    EXPECT_TRUE(address_is("https://example.org/mid.zip")) << f.dump(h);
    // Confirms that a stepped-to entry is handed over just like a typed address.
    h.key(Key::Enter);
    h.run_until_idle(f.frame());
    EXPECT_EQ(f.door.entered, std::vector<std::string>{"https://example.org/mid.zip"});
}

TEST(AddUrlWindow, TheOpenListKeepsEnterAndEscape) {
    AddUrlFixture f;
    f.set_history({"https://example.org/a.zip"});
    Harness h({.gpu = false});
    f.open(h);
    h.key(Key::Down, {.alt = true});
    h.run_until_idle(f.frame());
    // The main window and the dialog make two, so a third means that the list is open.
    ASSERT_GT(h.open_windows().size(), 2u) << "the list opened";
    h.key(Key::Escape);
    h.run_until_idle(f.frame());
    EXPECT_TRUE(f.shown(h)) << "Escape closed only the list";
    // Back to the main window and the dialog: one Escape closed one thing.
    EXPECT_EQ(h.open_windows().size(), 2u);
    h.key(Key::F4);
    h.run_until_idle(f.frame());
    h.key(Key::Enter);
    h.run_until_idle(f.frame());
    EXPECT_TRUE(f.door.entered.empty()) << "Enter in the list does not confirm the window";
}

TEST(AddUrlWindow, TheClipboardsAddressFillsAnEmptyBoxOnce) {
    struct Case {
        const char* what;
        std::string typed;
        std::string clipboard;
        std::string shown;
    } cases[] = {
        {"an address", "", " https://example.org/c.zip\n", "https://example.org/c.zip"},
        {"a wrapped link shows decoded", "",
         "thunder://QUFodHRwOi8vZXhhbXBsZS5vcmcvYS56aXBaWg==", "http://example.org/a.zip"},
        {"a plain word leaves it empty", "", "hello", ""},
        {"what was typed first stays", "mine", "https://example.org/c.zip", "mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddUrlFixture f;
        Harness h({.gpu = false});
        f.open(h);
        if (!c.typed.empty()) h.type(c.typed);
        h.run_until_idle(f.frame());
        // The window's own clipboard slot, taken after it has opened and settled. Writing to it
        // stands in for the system clipboard, so the test does not depend on what was really
        // copied.
        const std::shared_ptr<app::ClipboardLatest> clipboard = add_url_clipboard(h.ctx());
        ASSERT_TRUE(clipboard);
        // The reader stores what it read and asks for a pass, as the X reader's thread does.
        clipboard->store(c.clipboard);
        h.ctx().handle().request_repaint();
        h.run_until_idle(f.frame());
        // An empty box has no value part at all in its access line, so that part is built only
        // when a text is expected.
        const std::string shown = c.shown.empty() ? "" : " value=\"" + c.shown + "\"";
        EXPECT_EQ(box_line(f.dump(h), "Address"), "text-input \"Address\"" + shown + " focused") << f.dump(h);
        // The word that was no address ends here; the cases below it in the loop need a box that
        // held something.
        if (c.shown.empty()) continue;
        // A later copy is not offered again: the offer was spent.
        h.key(Key::A, {.ctrl = true}).key(Key::Delete);
        h.run_until_idle(f.frame());
        // The box has just been emptied and this is a valid address, so only the spent offer can
        // keep it out.
        clipboard->store(std::string("https://example.org/later.zip"));
        h.ctx().handle().request_repaint();
        h.run_until_idle(f.frame());
        EXPECT_FALSE(holds(f.dump(h), "later.zip"));
    }
}

TEST(AddUrlWindow, UseAuthorizationEnablesTheLoginBoxes) {
    AddUrlFixture f;
    Harness h({.gpu = false});
    f.open(h);
    // Disabled from the start: the check box is what opens the login boxes for typing.
    EXPECT_EQ(box_line(f.dump(h), "Login"), "text-input \"Login\" disabled") << f.dump(h);
    h.click_node("check-box:Use authorization");
    h.run_until_idle(f.frame());
    const std::string dump = f.dump(h);
    EXPECT_TRUE(holds(dump, "check-box \"Use authorization\" checked")) << dump;
    EXPECT_EQ(box_line(dump, "Login"), "text-input \"Login\"") << dump;
    h.click_node("text-input:Login").type("ann");
    h.run_until_idle(f.frame());
    h.click_node("text-input:Password").type("p@ss word");
    h.run_until_idle(f.frame());
    // The address comes last here, so the test also shows that typing it does not clear a login
    // entered by hand.
    h.click_node("text-input:Address").type("https://example.org/private.zip");
    h.run_until_idle(f.frame());
    h.click_node("button:OK");
    h.run_until_idle(f.frame());
    ASSERT_EQ(f.door.logins.size(), 1u) << f.dump(h);
    // The "@" and the space arrive unchanged, as the login travels beside the address and not
    // encoded inside it.
    EXPECT_EQ(f.door.logins.front(), (app::EnteredLogin{"ann", "p@ss word"}));
}

TEST(AddUrlWindow, WithoutUseAuthorizationNoLoginGoes) {
    AddUrlFixture f;
    Harness h({.gpu = false});
    f.open(h);
    h.type("https://example.org/a.zip").key(Key::Enter);
    h.run_until_idle(f.frame());
    // The door records an entry for each hand-over, with or without a login, so the size is
    // checked first and then that the entry is empty.
    ASSERT_EQ(f.door.logins.size(), 1u);
    EXPECT_FALSE(f.door.logins.front());
}

TEST(AddUrlWindow, ASavedSiteLoginIsSuggestedUntilTheUserTakesTheBoxesOver) {
    AddUrlFixture f;
    model::Settings s = *f.door.live;
    // The host, the user name and the password. The suggestion must depend on the host alone,
    // which is why the file names vary below.
    s.site_logins = {{"files.example.org", "ann", "saved-pw"}};
    f.door.live = std::make_shared<const model::Settings>(std::move(s));
    Harness h({.gpu = false});
    f.open(h);
    // Leaves the focus in the address box, which matters for the Enter at the end of the test.
    const auto retype = [&](std::string_view text) {
        h.click_node("text-input:Address").key(Key::A, {.ctrl = true}).type(text);
        h.run_until_idle(f.frame());
        return f.dump(h);
    };
    std::string dump = retype("https://files.example.org/a.zip");
    EXPECT_TRUE(holds(dump, "check-box \"Use authorization\" checked")) << dump;
    EXPECT_EQ(box_line(dump, "Login"), "text-input \"Login\" value=\"ann\"") << dump;
    // Another host takes the untouched suggestion back completely: the check box is cleared and
    // the box is empty and disabled again.
    dump = retype("https://other.example.org/a.zip");
    EXPECT_TRUE(holds(dump, "check-box \"Use authorization\" unchecked")) << dump;
    EXPECT_EQ(box_line(dump, "Login"), "text-input \"Login\" disabled") << dump;
    dump = retype("https://files.example.org/b.zip");
    EXPECT_EQ(box_line(dump, "Login"), "text-input \"Login\" value=\"ann\"") << dump;
    // The suggested login is the download's own already: OK sends none.
    h.click_node("button:OK");
    h.run_until_idle(f.frame());
    // Checked here so that the count of two below can only come from the second window.
    ASSERT_EQ(f.door.logins.size(), 1u);
    EXPECT_FALSE(f.door.logins.front());

    // A login the user edited is never overwritten, and goes with the address.
    f.open(h);
    retype("https://files.example.org/a.zip");
    // End puts the caret after the suggested "ann", so the typed 2 makes "ann2". That one edit
    // marks the boxes as the user's.
    h.click_node("text-input:Login").key(Key::End).type("2");
    h.run_until_idle(f.frame());
    dump = retype("https://other.example.org/c.zip");
    EXPECT_EQ(box_line(dump, "Login"), "text-input \"Login\" value=\"ann2\"") << dump;
    h.key(Key::Enter);
    h.run_until_idle(f.frame());
    ASSERT_EQ(f.door.logins.size(), 2u);
    // Only the name was edited, so the password is still the suggested one: taking over one box
    // keeps the content of both.
    EXPECT_EQ(f.door.logins.back(), (app::EnteredLogin{"ann2", "saved-pw"}));
}

// Compares the window in its refused state with stored results in three forms: the access tree,
// the painted shapes and the picture.
void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    AddUrlFixture f;
    Harness h({.native_ppp = ppp});
    f.open(h);
    // Neither text is an address, so Enter leaves the window open with its message; an accepted
    // one would close it and leave nothing to compare.
    h.type(arabic ? "\u0645\u0644\u0641 \u062c\u062f\u064a\u062f" : "not an address");
    h.run_until_idle(f.frame());
    h.key(Key::Enter);
    h.run_until_idle(f.frame());
    const std::string name = testing::look_name("dialogs/add_url", ppp, arabic);
    testing::expect_golden_text(f.dump(h), name + "_access.txt");
    testing::expect_golden_text(h.shape_dump(AddUrlFixture::window()), name + ".txt");
    // Placed after the text comparisons, so a machine without a GPU still checks those and misses
    // only the picture.
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(AddUrlFixture::window()), name + ".png");
}

TEST(AddUrlWindowLook, AtOnePixelPerPoint) {
    check_look(1, false);
}
// At a fractional scale whole points fall between pixels, 5 points being 6.25 pixels, which the
// run at 1 cannot show.
TEST(AddUrlWindowLook, AtOneAndAQuarter) {
    check_look(1.25f, false);
}
// The scale is the same as in the first look, so the language is the only difference between the
// two.
TEST(AddUrlWindowLook, ArabicIsMirrored) {
    check_look(1, true);
}

}  // namespace
}  // namespace kzo::window

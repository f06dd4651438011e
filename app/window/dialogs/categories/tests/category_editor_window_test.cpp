// The category editor over the fake door, pass by pass: how it looks (access tree, shapes and pictures, at
// 1 and 1.25 pixels per point and in Arabic), what its keys, buttons and close box answer, the name check
// shown and OK disabled, General's locked boxes, and a saved edit reaching the settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "app/core/view/categories/categories.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/categories/category_editor_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::FakeWindowModel;
using testing::Harness;

// Joins the fake door, the window state and a record of saves. The settings start with one custom
// category, number 3, so tests have a name to clash with and a new category gets number 4.
struct Window {
    FakeWindowModel door;
    WindowsState state;
    std::vector<model::CategoryKind> saved;
    Window() {
        door.change_settings([](model::Settings& s) {
            s.custom_categories.push_back({3, "Work", "doc", {}});
        });
    }
    std::function<void(Ui&)> frame() {
        // Captures this, so the Window must stay in place while the harness runs the frame. The
        // step gives a saved category in a single pass, hence the list that keeps it until the
        // passes have settled.
        return [this](Ui& root) {
            if (auto done = category_editor_step(door, state, root)) saved.push_back(*done);
        };
    }
    // Puts an editor behind the door, empty or loaded from the given category, and then runs
    // passes until the window exists. It is focused after that, so that typed keys reach it.
    void open(Harness& h, std::optional<model::CategoryKind> category = std::nullopt) {
        door.editor = category ? app::category_editor_to_load(*category) : app::new_category_editor();
        h.run(frame(), 2);
        h.focus_window(vp(), true);
        h.run_until_idle(frame());
    }
    void settle(Harness& h) { h.run_until_idle(frame()); }
    static ViewportId vp() { return dialog_window_id(kCategoryEditId); }
};

// Asks the harness for its real windows rather than the door for its record, so it shows that the
// window itself has gone.
bool is_open(const Harness& h) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, Window::vp()) != open.end();
}

void check_look(float ppp, bool arabic, bool taken) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.open(h);
    // WORK clashes with the custom category Work, as letter case does not count; Disc images is
    // free.
    h.type(taken ? "WORK" : "Disc images");
    w.settle(h);
    // A taken name at one pixel per point gives dialogs/category_editor_taken_ppp1, so each
    // variant has a stored look of its own.
    const std::string name = std::string("dialogs/category_editor") + (taken ? "_taken" : "") +
                             (arabic ? "_ar" : "") + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    testing::expect_look(h, Window::vp(), name);
}

TEST(CategoryEditorWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false, false);
}
TEST(CategoryEditorWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false, false);
}
TEST(CategoryEditorWindow, ArabicIsMirrored) {
    check_look(1, true, false);
}
TEST(CategoryEditorWindow, ATakenNameIsSaidAndOkDisabled) {
    check_look(1, false, true);
}

// Every case ends in one of three ways: saved, cancelled, or still open because the key was
// refused. Window, door and settings are all checked, so a window that closes without telling the
// door fails too.
TEST(CategoryEditorWindow, KeysButtonsAndTheCloseBoxAnswer) {
    struct Case {
        std::string name;
        std::string typed;
        std::function<void(Harness&)> act;
        bool saved;
    } cases[] = {
        {"Enter saves", "Images", [](Harness& h) { h.key(Key::Enter); }, true},
        {"OK saves", "Images", [](Harness& h) { h.click_node("button:OK"); }, true},
        {"Ctrl+Enter answers nothing", "Images", [](Harness& h) { h.key(Key::Enter, {.ctrl = true}); },
         false},
        {"Enter with a taken name saves nothing", "work", [](Harness& h) { h.key(Key::Enter); }, false},
        {"Enter with an empty name saves nothing", "", [](Harness& h) { h.key(Key::Enter); }, false},
        {"Enter with \"..\" saves nothing", "..", [](Harness& h) { h.key(Key::Enter); }, false},
        {"Escape cancels", "Images", [](Harness& h) { h.key(Key::Escape); }, false},
        {"Cancel", "Images", [](Harness& h) { h.click_node("button:Cancel"); }, false},
        {"the close box cancels", "Images", [](Harness& h) { h.close_window(Window::vp()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        if (!c.typed.empty()) h.type(c.typed);
        w.settle(h);
        c.act(h);
        w.settle(h);
        // Worked out from the case's name: a name containing "ancel" or "close" expects a
        // cancelled edit. Take care when renaming a case, as that can change what it expects.
        const bool cancelled =
            c.name.find("ancel") != std::string::npos || c.name.find("close") != std::string::npos;
        EXPECT_EQ(is_open(h), !c.saved && !cancelled);
        EXPECT_EQ(w.door.categories_saved.size(), c.saved ? 1u : 0u);
        EXPECT_EQ(w.door.editors_cancelled, cancelled ? 1 : 0);
        const auto& customs = w.door.settings()->custom_categories;
        // The settings begin with one custom category, so a save makes two and any other outcome
        // leaves one.
        EXPECT_EQ(customs.size(), c.saved ? 2u : 1u);
        if (c.saved) {
            // Number 3 is in use, so the new category takes 4.
            EXPECT_EQ(w.saved, std::vector<model::CategoryKind>{model::CategoryKind::custom(4)});
            EXPECT_EQ(customs.back().name, "Images");
        }
    }
}

TEST(CategoryEditorWindow, TheNameChecksShowTheirTexts) {
    struct Case {
        std::string typed;
        // MUSIC clashes with a built-in category and work with the custom one, both in another
        // letter case. The empty name disables OK without the text about a taken name; its reason
        // is on the button's hover instead.
        bool taken_shown;
        bool ok_enabled;
    } cases[] = {{"Films", false, true}, {"MUSIC", true, false}, {"work", true, false}, {"", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        if (!c.typed.empty()) h.type(c.typed);
        w.settle(h);
        const std::string dump = h.access_dump(Window::vp());
        EXPECT_EQ(dump.find("There is already a category with this name") != std::string::npos, c.taken_shown)
            << dump;
        const AccessNode* ok = h.ctx().access().query(Window::vp(), "button:OK");
        // Stops here if the button is not found, because the checks below read through the
        // pointer.
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->enabled, c.ok_enabled);
        if (c.typed.empty()) {
            EXPECT_EQ(hover_text(h.ctx(), ok->id), std::optional<std::string>("Type the category's name"));
        }
    }
}

TEST(CategoryEditorWindow, EditingTheOwnCategoryKeepsItsNameAndGeneralIsLocked) {
    {
        Harness h({.gpu = false});
        Window w;
        w.open(h, model::CategoryKind::custom(3));
        EXPECT_NE(h.access_dump(Window::vp()).find("Category properties"), std::string::npos);
        // End puts the caret behind the loaded name, so the typed text extends Work to Work Files
        // instead of replacing it.
        h.key(Key::End).type(" Files");
        w.settle(h);
        h.key(Key::Enter);
        w.settle(h);
        // The number is still 3: the category was changed in place, not added as a new one.
        ASSERT_EQ(w.saved, std::vector<model::CategoryKind>{model::CategoryKind::custom(3)});
        EXPECT_EQ(w.door.settings()->custom_categories[0].name, "Work Files");
    }
    // General's name box is disabled and the dialog asks for no focus, so the typed text must not
    // reach the name. Enter still saves, because the dialog reads the key itself and the unchanged
    // name passes the check.
    Harness h({.gpu = false});
    Window w;
    w.open(h, model::CategoryKind{model::Category::General, 0});
    const AccessNode* name = h.ctx().access().query(Window::vp(), "text-input:Name:");
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(name->enabled) << h.access_dump(Window::vp());
    h.type("Mine");
    h.key(Key::Enter);
    w.settle(h);
    EXPECT_EQ(w.saved.size(), 1u) << "a locked editor saves its folder";
    // Read from the settings after the save, so it shows that the typed Mine went nowhere.
    EXPECT_EQ(app::category_name(*w.door.settings(), {model::Category::General, 0}), "General");
}

}  // namespace
}  // namespace kzo::window

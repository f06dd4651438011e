#include "ui/platform/glfw_keys.hpp"

#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace kzo::ui::glfw {
namespace {

TEST(GlfwKeys, LogicalKeyFollowsTheLayoutOnlyForLettersAndDigits) {
    struct Case {
        Key physical;
        const char* name;
        Key logical;
    };
    const Case cases[] = {
        {Key::Q, "a", Key::A},  // AZERTY: the key at US Q prints a
        {Key::A, "q", Key::Q},
        {Key::Num2, "2", Key::Num2},
        {Key::Num1, "&", Key::Num1},   // AZERTY's top row prints symbols: the US digit stays
        {Key::F, "\xD0\xB0", Key::F},  // Cyrillic а: not ASCII, the US letter stays
        {Key::Enter, nullptr, Key::Enter},
        {Key::Z, "", Key::Z},
        {Key::Y, "Z", Key::Z},  // QWERTZ, upper case from some layouts
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logical_key(c.physical, c.name), c.logical) << (c.name ? c.name : "(null)");
    }
}

TEST(GlfwKeys, PhysicalKeysCoverTheNamedOnes) {
    EXPECT_EQ(physical_key(GLFW_KEY_A), Key::A);
    EXPECT_EQ(physical_key(GLFW_KEY_Z), Key::Z);
    EXPECT_EQ(physical_key(GLFW_KEY_9), Key::Num9);
    EXPECT_EQ(physical_key(GLFW_KEY_KP_3), Key::Num3);
    EXPECT_EQ(physical_key(GLFW_KEY_F24), Key::F24);
    EXPECT_EQ(physical_key(GLFW_KEY_F25), Key::Other);
    EXPECT_EQ(physical_key(GLFW_KEY_KP_ENTER), Key::Enter);
    EXPECT_EQ(physical_key(GLFW_KEY_RIGHT_CONTROL), Key::Ctrl);
    EXPECT_EQ(physical_key(GLFW_KEY_MENU), Key::ContextMenu);
    EXPECT_EQ(physical_key(GLFW_KEY_UNKNOWN), Key::Other);
}

TEST(GlfwKeys, EditShortcutsNeedExactlyTheirModifiers) {
    const Modifiers ctrl{.ctrl = true}, shift{.shift = true}, ctrl_shift{.ctrl = true, .shift = true};
    EXPECT_EQ(edit_shortcut(Key::C, ctrl), EditShortcut::Copy);
    EXPECT_EQ(edit_shortcut(Key::X, ctrl), EditShortcut::Cut);
    EXPECT_EQ(edit_shortcut(Key::V, ctrl), EditShortcut::Paste);
    EXPECT_EQ(edit_shortcut(Key::Delete, shift), EditShortcut::Cut);
    EXPECT_EQ(edit_shortcut(Key::Insert, shift), EditShortcut::Paste);
    EXPECT_EQ(edit_shortcut(Key::C, ctrl_shift), std::nullopt);
    EXPECT_EQ(edit_shortcut(Key::C, {}), std::nullopt);
    EXPECT_EQ(edit_shortcut(Key::Delete, {}), std::nullopt);
    EXPECT_EQ(edit_shortcut(Key::Insert, ctrl), std::nullopt);
}

TEST(GlfwKeys, ButtonsMapToTheCoreOnes) {
    EXPECT_EQ(button_from_glfw(GLFW_MOUSE_BUTTON_LEFT), Button::Primary);
    EXPECT_EQ(button_from_glfw(GLFW_MOUSE_BUTTON_RIGHT), Button::Secondary);
    EXPECT_EQ(button_from_glfw(GLFW_MOUSE_BUTTON_MIDDLE), Button::Middle);
    EXPECT_EQ(button_from_glfw(GLFW_MOUSE_BUTTON_4), Button::Back);
    EXPECT_EQ(button_from_glfw(GLFW_MOUSE_BUTTON_5), Button::Forward);
    EXPECT_EQ(button_from_glfw(GLFW_MOUSE_BUTTON_8), std::nullopt);
}

TEST(ModifierTracker, ModifierKeysCountBeforeXReportsThem) {
    ModifierTracker t;
    // X reports the state before the key: the press of Ctrl comes with no Ctrl bit.
    EXPECT_EQ(t.on_key(GLFW_KEY_LEFT_CONTROL, true, 0), (Modifiers{.ctrl = true}));
    EXPECT_EQ(t.on_key(GLFW_KEY_LEFT_CONTROL, false, GLFW_MOD_CONTROL), Modifiers{});
}

TEST(ModifierTracker, ReleasingOneSideKeepsTheOtherHeld) {
    ModifierTracker t;
    t.on_key(GLFW_KEY_LEFT_SHIFT, true, 0);
    t.on_key(GLFW_KEY_RIGHT_SHIFT, true, GLFW_MOD_SHIFT);
    EXPECT_EQ(t.on_key(GLFW_KEY_LEFT_SHIFT, false, GLFW_MOD_SHIFT), (Modifiers{.shift = true}));
    EXPECT_EQ(t.on_key(GLFW_KEY_RIGHT_SHIFT, false, GLFW_MOD_SHIFT), Modifiers{});
}

TEST(ModifierTracker, OtherKeysCorrectWhatWasMissed) {
    ModifierTracker t;
    t.on_key(GLFW_KEY_LEFT_ALT, true, 0);
    // Alt went up while another window had the focus; the next key's bits say so.
    EXPECT_EQ(t.on_key(GLFW_KEY_A, true, 0), Modifiers{});
    // Ctrl held down before we had the focus: known from the bits alone.
    EXPECT_EQ(t.on_key(GLFW_KEY_A, true, GLFW_MOD_CONTROL), (Modifiers{.ctrl = true}));
    EXPECT_EQ(t.on_key(GLFW_KEY_LEFT_CONTROL, false, GLFW_MOD_CONTROL), Modifiers{});
    t.on_key(GLFW_KEY_LEFT_SUPER, true, 0);
    t.reset();
    EXPECT_EQ(t.current(), Modifiers{});
}

}  // namespace
}  // namespace kzo::ui::glfw

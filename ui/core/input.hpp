#pragma once
// Input as the widgets see it: an ordered list of events per window per pass, which widgets consume and
// rewrite, plus the pointer and modifier state after those events.

#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/core/geometry.hpp"
#include "ui/core/id.hpp"

namespace kzo::ui {

enum class Key : std::uint16_t {
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    F13,
    F14,
    F15,
    F16,
    F17,
    F18,
    F19,
    F20,
    F21,
    F22,
    F23,
    F24,
    Enter,
    Tab,
    Space,
    Backspace,
    Delete,
    Insert,
    Home,
    End,
    PageUp,
    PageDown,
    Left,
    Right,
    Up,
    Down,
    Escape,
    ContextMenu,
    Plus,
    Minus,
    Equals,
    Alt,
    Ctrl,
    Shift,
    Super,
    Other,
};

// "A", "7", "F4", "ArrowDown", "Enter" ...
std::string_view key_name(Key key);
std::optional<Key> key_from_name(std::string_view name);

struct Modifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool super = false;

    bool command() const { return ctrl; }
    bool none() const { return !alt && !ctrl && !shift && !super; }
    friend bool operator==(Modifiers, Modifiers) = default;
};

enum class Button : std::uint8_t { Primary, Secondary, Middle, Back, Forward };
inline constexpr std::size_t kButtonCount = 5;
enum class WheelUnit : std::uint8_t { Point, Line, Page };
enum class AccessAction : std::uint8_t { Click, Focus, SetValue, Expand, Collapse, ScrollIntoView };

struct Event {
    struct KeyE {
        Key key = Key::Other;
        Key physical = Key::Other;
        bool pressed = true;
        bool repeat = false;
        Modifiers mods;
    };
    struct Text {
        std::string utf8;
    };
    struct Paste {
        std::string utf8;
    };
    struct Copy {};
    struct Cut {};
    struct Moved {
        Vec2 pos;
    };
    struct Gone {};
    struct ButtonE {
        Vec2 pos;
        Button button = Button::Primary;
        bool pressed = true;
        Modifiers mods;
    };
    struct Wheel {
        WheelUnit unit = WheelUnit::Line;
        Vec2 delta;
        Modifiers mods;
    };
    struct ModsChanged {
        Modifiers mods;
    };
    struct Focus {
        bool gained = true;
    };
    struct Access {
        Id target;
        AccessAction action = AccessAction::Click;
        std::string value;
    };
    struct FilesHovered {
        std::vector<std::string> items;
    };
    struct FilesDropped {
        std::vector<std::string> items;
    };

    std::variant<KeyE, Text, Paste, Copy, Cut, Moved, Gone, ButtonE, Wheel, ModsChanged, Focus, Access,
                 FilesHovered, FilesDropped>
        what;
    double time = 0;  // input clock, seconds
};

struct PointerState {
    std::optional<Vec2> pos;
    std::optional<Vec2> press_origin;
    Vec2 delta;
    std::bitset<kButtonCount> down;
    bool any_pressed = false;
    bool any_released = false;

    bool moved() const { return delta.x != 0 || delta.y != 0; }
    bool is_down(Button b) const { return down[static_cast<std::size_t>(b)]; }
};

struct ViewportInfo;

class FrameInput {
  public:
    std::vector<Event>& events() { return events_; }
    const std::vector<Event>& events() const { return events_; }
    // This pass's events as they arrived, before the context and the widgets took any (Tab, Space ...).
    const std::vector<Event>& arrived() const { return arrived_; }
    const PointerState& pointer() const { return pointer_; }
    Modifiers modifiers() const { return modifiers_; }
    double time() const { return time_; }
    float ppp() const { return ppp_; }

    // Removes the presses (repeats included) of `key` made with exactly the logical modifiers, and returns
    // how many there were. Ctrl and Command are the same key here.
    int consume_key(Modifiers logical, Key key);
    std::vector<Event> take_if(const std::function<bool(const Event&)>& pred);
    void append(std::vector<Event> evs);

    // Set by the context at the start of each pass.
    void begin(std::vector<Event> evs, double time, float ppp);
    // Drops the events and the one-pass flags and keeps where the pointer is and what is held (a discard).
    void clear_for_rerun();

  private:
    std::vector<Event> events_;
    std::vector<Event> arrived_;
    PointerState pointer_;
    Modifiers modifiers_;
    double time_ = 0;
    float ppp_ = 1;
};

}  // namespace kzo::ui

#pragma once
// What a window is asked to be (the builder, re-sent every pass; only changes apply), what can be done to it
// (commands) and what is known about it (info, in points).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/core/geometry.hpp"
#include "ui/core/id.hpp"
#include "ui/core/images/image.hpp"

namespace kzo::ui {

enum class WindowKind : std::uint8_t { Normal, Dialog, PopupMenu, DropDown, Utility };

struct WindowBuilder {
    std::optional<std::string> title, app_id;
    std::optional<Vec2> inner_size, min_inner_size, position;  // pt
    std::optional<bool> visible, resizable, decorated, minimize_button, maximize_button, taskbar, activate,
        always_on_top, file_drop;
    std::optional<WindowKind> kind;
    std::optional<ViewportId> owner;
    std::shared_ptr<const Image> icon;
    bool operator==(const WindowBuilder&) const = default;
};

struct WindowCommand {
    enum Kind : std::uint8_t {
        Close,
        Visible,
        Focus,
        Minimize,
        Maximize,
        Restore,
        InnerSize,
        MinInnerSize,
        OuterPosition,
        Title,
        StartMove,
        StartResize,
        Attention,
    } kind = Close;
    bool flag = false;  // Visible
    Vec2 value;         // InnerSize, MinInnerSize, OuterPosition (pt)
    std::string text;   // Title
};

struct NativeWindow {
    void* display = nullptr;   // X11 Display*
    unsigned long window = 0;  // X11 Window
};

struct ViewportInfo {
    std::optional<Rect> inner, outer;  // pt, screen
    bool focused = false, minimized = false, maximized = false, close_requested = false, visible = true;
    float native_ppp = 1;
    std::optional<Rect> work_area;  // pt
    NativeWindow native;
};

struct Monitor {
    Rect area;       // px
    Rect work_area;  // px
    float native_ppp = 1;
};

}  // namespace kzo::ui

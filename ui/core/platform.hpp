#pragma once
// What the context needs from the system side: native windows made, changed and closed from builders, raw
// input per window, drawing, waiting and waking, the clipboard and the monitors. The GLFW/X11 platform and
// the headless test platform implement it.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/clock.hpp"
#include "ui/core/input.hpp"
#include "ui/core/mesh.hpp"
#include "ui/core/shapes.hpp"
#include "ui/core/window.hpp"

namespace kzo::ui {

enum class CursorIcon : std::uint8_t {
    Default,
    Text,
    Pointer,
    ResizeHorizontal,
    ResizeVertical,
    ResizeNwSe,
    ResizeNeSw,
    Move,
    OpenHand  // something that can be picked up and dragged
};

struct FrameOutput {
    std::shared_ptr<const ShapeList> shapes;
    std::shared_ptr<const Mesh> mesh;
};

class Platform {
  public:
    virtual ~Platform() = default;

    virtual void create_window(ViewportId id, const WindowBuilder& builder) = 0;
    // Only the fields that differ between `applied` and `wanted` are acted on.
    virtual void update_window(ViewportId id, const WindowBuilder& applied, const WindowBuilder& wanted) = 0;
    virtual void destroy_window(ViewportId id) = 0;
    virtual void command(ViewportId id, const WindowCommand& cmd) = 0;
    virtual ViewportInfo info(ViewportId id) const = 0;

    // Raw events of one window since the last call, in order.
    virtual std::vector<Event> take_events(ViewportId id) = 0;
    // True when a window has events or changed state (close request, focus, size) since they were taken.
    virtual bool has_events() const = 0;
    // Blocks until an event arrives, the deadline passes or wake() is called.
    virtual void wait_events(std::optional<platform::Clock::SteadyTime> deadline) = 0;
    // Any thread.
    virtual void wake() = 0;

    // A window's new drawing; only called when it differs from the last one.
    virtual void present(ViewportId id, const FrameOutput& frame) = 0;
    virtual void set_clipboard(std::string text) = 0;
    virtual void set_cursor(ViewportId id, CursorIcon icon) = 0;
    virtual std::vector<Monitor> monitors() const = 0;
    // The scale of a window not made yet.
    virtual float default_native_ppp() const = 0;
};

}  // namespace kzo::ui

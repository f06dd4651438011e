#pragma once
// A region of one window that widgets paint into and interact in: a maximum rectangle, a clip, the design
// origin ids are made from, and a band. No automatic layout: widgets sit at fixed coordinates in points.

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

#include "ui/core/geometry.hpp"
#include "ui/core/id.hpp"
#include "ui/core/input.hpp"
#include "ui/core/painter.hpp"

namespace kzo::ui {

class Context;
enum class CursorIcon : std::uint8_t;

struct Sense {
    bool hover = true;
    bool click = false;
    bool drag = false;
    bool focus = false;

    static constexpr Sense hover_only() { return {}; }
    static constexpr Sense button() { return {true, true, false, true}; }
    bool any_pointer() const { return click || drag; }
};

struct Response {
    Id id;
    Rect rect;
    Sense sense;
    bool hovered = false, contains_pointer = false, down_on = false, keyboard_activated = false,
         double_clicked = false, has_focus = false, gained_focus = false, lost_focus = false, changed = false;
    std::bitset<kButtonCount> clicked_by;  // set on release over the widget the press began on
    std::optional<Vec2> interact_pos, hover_pos;
    Context* ctx = nullptr;  // set by interact

    bool clicked() const { return keyboard_activated || clicked_by[0]; }
    bool secondary_clicked() const { return clicked_by[1]; }
    // Shows `text` in a tooltip once the pointer has rested on the widget for kTooltipDelay.
    const Response& hover_text(std::string_view text) const;
    // The pointer's shape while it is over the widget (and while a press that began on it lasts).
    const Response& cursor(CursorIcon icon) const;
};

inline constexpr double kTooltipDelay = 0.5;  // s

class Ui {
  public:
    Ui(Context& ctx, ViewportId viewport, Rect max, Rect clip, BandOrder band = BandOrder::Main,
       Id area = {});

    Context& ctx() const { return *ctx_; }
    FrameInput& input() const;
    Painter painter() const;
    Painter painter(BandOrder band) const;
    Painter painter(Band band) const;
    Rect max_rect() const { return max_; }
    Rect clip() const { return clip_; }
    ViewportId viewport() const { return viewport_; }
    Vec2 id_origin() const { return id_origin_; }
    void set_id_origin(Vec2 origin) { id_origin_ = origin; }
    // A region inside this one; its clip is the intersection of this clip with `clip` (or with `max`).
    Ui child(Rect max, std::optional<Rect> clip = {}) const;
    // An in-window area above the main band (popups inside the window, tooltips), clipped to the window.
    Ui area(BandOrder band, Vec2 pos) const;
    // The same as an area of its own: areas of one band lie in the order they were first shown, and a press
    // on a widget of one brings it to the top of its band. One not shown in a pass is forgotten.
    Ui area(Id id, BandOrder band, Vec2 pos) const;

    Response interact(Rect rect, Id id, Sense sense);
    BandOrder band() const { return band_; }
    Id area_id() const { return area_; }
    bool enabled() const { return enabled_; }
    void disable() { enabled_ = false; }

  private:
    Context* ctx_;
    ViewportId viewport_;
    Rect max_;
    Rect clip_;
    Vec2 id_origin_;
    BandOrder band_;
    Id area_;
    bool enabled_ = true;
};

}  // namespace kzo::ui

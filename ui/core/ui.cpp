/*
 * Passes a window region's painting and input calls on to the shared Context, looked up by
 * viewport. A Ui is a small value: child and area return altered copies, so disabling one leaves
 * its parent as it was.
 */
#include "ui/core/ui.hpp"

#include "ui/core/context.hpp"

namespace kzo::ui {

Ui::Ui(Context& ctx, ViewportId viewport, Rect max, Rect clip, BandOrder band, Id area)
    : ctx_(&ctx),
      viewport_(viewport),
      max_(max),
      clip_(clip),
      id_origin_(max.min),
      band_(band),
      area_(area) {}

FrameInput& Ui::input() const {
    return *ctx_->input_of(viewport_);
}

Painter Ui::painter() const {
    return Painter(ctx_->shape_list(viewport_), band_, clip_, area_);
}

Painter Ui::painter(BandOrder band) const {
    return Painter(ctx_->shape_list(viewport_), band, clip_, area_);
}

Painter Ui::painter(Band band) const {
    return Painter(ctx_->shape_list(viewport_), band.order, clip_, band.area);
}

Ui Ui::child(Rect max, std::optional<Rect> clip) const {
    Ui out = *this;
    out.max_ = max;
    out.clip_ = clip_.intersect(clip.value_or(max));
    out.id_origin_ = max.min;
    return out;
}

Ui Ui::area(BandOrder band, Vec2 pos) const {
    const ShapeList& list = ctx_->shape_list(viewport_);
    const Rect window{{0, 0}, list.size};
    // Starts from the whole window rather than clip_, so a popup is not cut off by the region that
    // opened it.
    Ui out(*ctx_, viewport_, Rect{pos, window.max}, window, band);
    // The constructor starts every Ui enabled, so a disabled parent's state has to be copied.
    out.enabled_ = enabled_;
    return out;
}

const Response& Response::hover_text(std::string_view text) const {
    // ctx is null in a default-made Response, which makes this a no-op.
    if (ctx != nullptr) ctx->show_tooltip(*this, text);
    return *this;
}

Ui Ui::area(Id id, BandOrder band, Vec2 pos) const {
    Ui out = area(band, pos);
    out.area_ = id;
    ctx_->show_area(viewport_, id);
    return out;
}

const Response& Response::cursor(CursorIcon icon) const {
    if (ctx != nullptr && (hovered || down_on)) ctx->set_cursor(icon);
    return *this;
}

Response Ui::interact(Rect rect, Id id, Sense sense) {
    return ctx_->interact(*this, rect, id, sense);
}

}  // namespace kzo::ui

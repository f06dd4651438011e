// The details of an ordinary download: the segment map (where each connection started and how far it has
// written) and the table of its connections, six rows at a time.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/progress/progress_parts.hpp"
#include "app/window/dialogs/progress/progress_texts.hpp"
#include "engine/request/send_request.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/scroll_bars.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/window_utilities.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
using theme::Ramp;

// Columns x0..x1 of the map, one pixel row per ramp step, added to the map's one mesh: a download of many
// connections paints one shape, not thirteen for each of its columns and starts.
void column(ShapeMesh& m, float ppp, float x0, float x1, Vec2 d, Ramp ramp) {
    // The x1 + 1 makes both ends inclusive: x0 equal to x1 still paints a column one unit wide,
    // which is how a segment's start is drawn.
    const auto& colours = theme::active_palette().ramp(ramp);
    for (int r = 0; r < 13; ++r)
        add_rect_snapped(m, ppp,
                         mirror(Rect{{x0, d.y + 250 + static_cast<float>(r)},
                                     {x1 + 1, d.y + 251 + static_cast<float>(r)}}),
                         colours[static_cast<std::size_t>(r)]);
}

// The map's columns as one mesh and what it was made for: the glide moves the segments every pass, but
// their columns only now and then.
struct MapMesh {
    std::vector<std::pair<long, long>> spans;  // (start column, last column) per segment
    Rect first;                                // the map's first pixel as placed, mirrored
    // A second fixed point put through mirror, so a change of the mirroring is noticed even where
    // first happens to land on the same place.
    Rect unit;
    float ppp = 0;
    std::array<Rgba8, theme::kRampLength> missing{}, done{}, start{};
    std::shared_ptr<const ShapeMesh> mesh;
    // The mesh takes no part: segment_map compares a kept value that has one with a fresh value
    // that has none yet. Anything new that changes the columns' look or place has to be compared
    // here too, or the old mesh stays on screen.
    bool operator==(const MapMesh& o) const {
        return spans == o.spans && first == o.first && unit == o.unit && ppp == o.ppp &&
               missing == o.missing && done == o.done && start == o.start;
    }
};

// Each segment's start column and last written column; none while the size is not known.
std::vector<std::pair<long, long>> map_spans(const ProgressView& v) {
    std::vector<std::pair<long, long>> out;
    const std::optional<std::uint64_t> size = v.item.size;
    // A zero size would mean dividing by zero below. With no spans the map is painted as missing
    // from end to end.
    if (!size || *size == 0) return out;
    const double s_total = static_cast<double>(*size);
    out.reserve(v.shown.segments.size());
    for (const auto& [start, written] : v.shown.segments) {
        // The map has 511 columns, 0 to 510. With a size of 1000, a segment that starts at 500 and
        // has 250 written gets s = floor(255.5) = 255, and its end at 750 gives e = floor(383.25)
        // = 383.
        const auto s = static_cast<long>(std::floor(static_cast<double>(start) / s_total * 511));
        // Bytes written past the known size are cut to it, so the end cannot lie beyond the map.
        const double end = std::min(static_cast<double>(start) + written, s_total);
        const auto e = static_cast<long>(std::floor(511 * end / s_total));
        // Column e is only partly reached, so the last written one is e - 1, which is 382 in the
        // example. A segment with little or nothing written gets a last that is not above s, and
        // map_columns then paints its start alone.
        out.emplace_back(s, std::min(e - 1, 510L));
    }
    return out;
}

// Builds the columns at their absolute place, so the mesh holds for this d and ppp only. The
// missing colour goes in first across the whole width and the segments follow on top of it.
std::shared_ptr<const ShapeMesh> map_columns(const std::vector<std::pair<long, long>>& spans, float ppp,
                                             Vec2 d) {
    auto columns = std::make_shared<ShapeMesh>();
    // One column call for the background and at most two for each segment: four segments need room
    // for nine calls, each of one rectangle per ramp step.
    const std::size_t rects = theme::kRampLength * (1 + 2 * spans.size());
    columns->vertices.reserve(4 * rects);
    columns->indices.reserve(6 * rects);
    column(*columns, ppp, d.x + 18, d.x + 528, d, Ramp::SegmentsMissing);
    for (const auto& [s, last] : spans) {
        // A start at or past the size would fall outside the map; the clamp keeps its mark on the
        // last column.
        const float x0 = d.x + 18 + static_cast<float>(std::clamp(s, 0L, 510L));
        // The written part begins one column after the start, which keeps its own colour: 255 is
        // the start and 256 to 382 are done in the example above.
        if (s < last)
            column(*columns, ppp, x0 + 1, d.x + 18 + static_cast<float>(last), d, Ramp::SegmentsDone);
        column(*columns, ppp, x0, x0, d, Ramp::SegmentsStart);
    }
    return columns;
}

// Paints the frame and its corners on each call, but takes the columns from the context's memory,
// kept per viewport, as long as the spans, place, scale and colours they were built from are
// unchanged.
void segment_map(Ui& ui, const ProgressView& v, Vec2 d) {
    Painter p = ui.painter();
    const float ppp = p.ppp();
    const Rgba8 border = theme::theme_colour(TR::SegmentsBorder);
    const auto line = [&](Rect r) { p.rect(mirror(r), Radii{}, border); };
    line({{d.x + 17, d.y + 249}, {d.x + 530, d.y + 250}});
    line({{d.x + 17, d.y + 263}, {d.x + 530, d.y + 264}});
    line({{d.x + 17, d.y + 249}, {d.x + 18, d.y + 264}});
    line({{d.x + 529, d.y + 249}, {d.x + 530, d.y + 264}});
    const Rgba8 corner = theme::theme_colour(TR::SegmentsCorner);
    for (float x : {d.x + 17, d.x + 529})
        for (float y : {d.y + 249, d.y + 263}) paint_pixel(p, x, y, corner);
    const theme::Palette& palette = theme::active_palette();
    MapMesh now{map_spans(v),
                mirror(Rect{{d.x + 18, d.y + 250}, {d.x + 19, d.y + 251}}),
                mirror(Rect{{0, 0}, {1, 1}}),
                ppp,
                palette.ramp(Ramp::SegmentsMissing),
                palette.ramp(Ramp::SegmentsDone),
                palette.ramp(Ramp::SegmentsStart),
                {}};
    // A reference into the memory: assigning to it below is what saves the new mesh for the next
    // pass.
    MapMesh& kept = ui.ctx().memory().get_or_of<MapMesh>(ui.viewport(), Id::of(ui.viewport(), "segment-map"));
    if (!kept.mesh || !(kept == now)) {
        // The spans are read here before now is moved into kept; the other order would build from
        // an emptied list.
        now.mesh = map_columns(now.spans, ppp, d);
        kept = std::move(now);
    }
    p.mesh(kept.mesh);
}

// The extra width w of the number column moves the first two dividers and the texts beside them,
// while the right end at 498 stays, so the Info column gives up the room. The filled rectangles go
// from the outside in, each leaving an edge of the one below it visible.
void table_head(Ui& ui, Vec2 d, float w) {
    Painter p = ui.painter();
    p.rect(mirror(Rect{{d.x + 17, d.y + 273}, {d.x + 530, d.y + 401}}), Radii{},
           theme::theme_colour(TR::ListFrame));
    p.rect(mirror(Rect{{d.x + 18, d.y + 274}, {d.x + 528, d.y + 399}}), Radii{},
           theme::theme_colour(TR::List));
    p.rect(mirror(Rect{{d.x + 19, d.y + 275}, {d.x + 510, d.y + 298}}), Radii{},
           theme::theme_colour(TR::Header));
    paint_header_edge(p, d.x + 19, d.x + 510, d.y + 298, false);
    const Rgba8 sep = theme::theme_colour(TR::HeaderSep);
    for (float x : {d.x + w + 48, d.x + w + 148, d.x + 498})
        paint_column_divider(p, mirror_x(x), d.y + 275, d.y + 298, sep);
    const Rgba8 text = theme::theme_colour(TR::Text);
    const std::string_view n = i18n::translate("N.");
    // A translation too wide for the usual place starts four units further left.
    const float n_x = text_width(ui.ctx(), ui_font(), n) > 21 ? d.x + 21 : d.x + 25;
    (void)short_label(ui, n_x, d.y + 290, n, text, d.x + w + 46);
    (void)short_label(ui, d.x + w + 55, d.y + 290, i18n::translate("Downloaded"), text, d.x + w + 146);
    (void)short_label(ui, d.x + w + 155, d.y + 290, i18n::translate("Info"), text, d.x + 496);
}

}  // namespace

void connection_details(Ui& ui, const ProgressView& v, Vec2 d) {
    Context& ctx = ui.ctx();
    const Rgba8 text = theme::theme_colour(TR::Text);
    (void)label_with_hover(ui, d.x + 137, d.y + 242,
                           i18n::translate("Start positions and download progress by connections"), text,
                           d.x + 530, "connections-caption");
    segment_map(ui, v, d);
    std::vector<engine::ConnectionRow> rows;
    // The rows are copied because they are sorted next and the snapshot has to keep its own order.
    // Without a snapshot the table shows its head and no rows.
    if (v.facts.snapshot) rows = v.facts.snapshot->rows;
    std::ranges::stable_sort(rows, {}, &engine::ConnectionRow::index);
    float widest = 0;
    for (const engine::ConnectionRow& r : rows)
        widest = std::max(widest, text_width(ctx, ui_font(), std::to_string(std::uint64_t{r.index} + 1)));
    // A number has 13 units and the caption 25 before the column must widen. Widths of 20 and 30
    // ask for 7 and 5 more, so extra is 7; w is then rounded up and stops at 60.
    const float extra = std::max({0.0f, widest - 13, text_width(ctx, ui_font(), i18n::translate("N.")) - 25});
    const float w = std::min(60.0f, std::ceil(extra));
    table_head(ui, d, w);
    // Six rows show; more scroll by whole rows.
    float& offset = ctx.memory().get_or<float>(Id::from("conn-scroll"));
    const float rows_n = static_cast<float>(rows.size());
    // The kept offset may come from a longer list. Ten rows allow 0 to 4, and six or fewer allow
    // only 0.
    offset = std::clamp(offset, 0.0f, std::max(0.0f, rows_n - 6));
    if (rows.size() > 6) {
        const Rect bar = mirror(Rect{{d.x + 511, d.y + 275}, {d.x + 528, d.y + 399}});
        (void)draw_scroll_bars(ui, Id::from("conn-scroll"), bar, true, rows_n, 6, 1, offset);
    }
    // Dropping the fraction is what makes the scrolling go by whole rows: an offset of 2.6 shows
    // rows 2 to 7, counted from 0.
    const auto first = static_cast<std::size_t>(offset);
    for (std::size_t i = first; i < rows.size() && i < first + 6; ++i) {
        // The first row's text is placed at d.y + 311 and the sixth at d.y + 396, just inside the
        // list's end at 399.
        const float y = d.y + 299 + 12 + 17 * static_cast<float>(i - first);
        const engine::ConnectionRow& r = rows[i];
        (void)paint_fitted_text(ui, d.x + w + 33, y, std::to_string(std::uint64_t{r.index} + 1), text,
                                d.x + 21);
        (void)caption_at(ui, d.x + w + 56, y, app::size_text(r.bytes), text);
        (void)label_with_hover(ui, d.x + w + 155, y, connection_info_text(r), text, d.x + 507,
                               "conn-" + std::to_string(r.index));
    }
}

}  // namespace kzo::window

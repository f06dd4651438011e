/*
 * Brings a stored column layout into a shape the list can use, and reads and writes column widths
 * as JSON. apply_saved_layout first completes the order, then checks that it names each column
 * once, and only then takes over widths, visibility and sort. The codecs pass small widths through
 * unchanged; raising them is left to apply_saved_layout.
 */
#include "model/column_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kzo::model {

Layout default_layout() {
    Layout l;
    // The order lists column indices from first to last place, while widths and visible are
    // indexed by column: 9 leads here, yet its width is widths[9].
    l.order = {9, 0, 1, 2, 3, 4, 5, 12, 10, 11, 6, 8, 7, 13};
    l.widths.assign(kDefaultColumnWidths.begin(), kDefaultColumnWidths.end());
    l.visible.assign(kColumnCount, true);
    l.status_fits = true;
    return l;
}

namespace {

bool has(const std::vector<std::uint32_t>& order, std::uint32_t c) {
    return std::find(order.begin(), order.end(), c) != order.end();
}

// Right behind the first `after`, at the end when it is missing.
void insert_after(std::vector<std::uint32_t>& order, std::uint32_t column, std::uint32_t after) {
    auto at = std::find(order.begin(), order.end(), after);
    if (at == order.end())
        order.push_back(column);
    else
        order.insert(at + 1, column);
}

}  // namespace

Layout apply_saved_layout(const std::optional<Layout>& saved) {
    if (!saved) return default_layout();
    std::vector<std::uint32_t> order = saved->order;
    // Columns that older versions did not have, each put where it belongs.
    if (!has(order, 9)) order.insert(order.begin(), 9);
    // The sequence of these steps matters: 11 needs 10 in place, and 12 goes in behind 5 last so
    // that it lands before 10. An order of 0 to 7 ends as 9, 0 to 5, 12, 10, 11, 6, 8, 7, 13, the
    // same as the default.
    if (!has(order, 8)) insert_after(order, 8, 6);
    if (!has(order, 10)) insert_after(order, 10, 5);
    if (!has(order, 11)) insert_after(order, 11, 10);
    if (!has(order, 12)) insert_after(order, 12, 5);
    if (!has(order, 13)) order.push_back(13);

    std::vector<std::uint32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // The size test comes first so that the loop can't index past the end; a repeated or
    // out-of-range column then shows up as a mismatch with its position.
    bool full = sorted.size() == kColumnCount;
    for (std::size_t i = 0; full && i < kColumnCount; ++i) full = sorted[i] == i;
    if (!full) return default_layout();

    Layout out;
    out.order = std::move(order);
    out.widths.resize(kColumnCount);
    out.visible.resize(kColumnCount);
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        float w = i < saved->widths.size() ? saved->widths[i] : kDefaultColumnWidths[i];
        out.widths[i] = std::max(w, kMinColumnWidth);
        out.visible[i] = i < saved->visible.size() ? saved->visible[i] : true;
    }
    // Without a stored flag, a status width of exactly 65 turns fitting on, and the width is then
    // raised to 148.
    bool fits = saved->status_fits ? *saved->status_fits : out.widths[kStatusColumn] == 65.0f;
    out.status_fits = fits;
    if (fits) out.widths[kStatusColumn] = std::max(out.widths[kStatusColumn], kStatusFitsMinWidth);
    if (saved->sort && saved->sort->first < kColumnCount) out.sort = saved->sort;
    out.visible[0] = true;
    return out;
}

namespace codec {

std::expected<float, json::Error> FloatCodec::read(const json::Value& v, const json::ReadOptions& options) {
    auto d = json::Codec<double>::read(v, options);
    if (!d) return std::unexpected(std::move(d.error()));
    // A finite value such as 1e39 doesn't fit a float, and casting it would be undefined.
    if (std::isfinite(*d) && std::fabs(*d) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::unexpected(json::invalid_value(v, "f32"));
    return static_cast<float>(*d);
}

std::expected<std::vector<float>, json::Error> WidthsCodec::read(const json::Value& v,
                                                                 const json::ReadOptions& options) {
    const json::Elements* items = v.if_array();
    if (!items) return std::unexpected(json::invalid_type(v, "a sequence"));
    std::vector<float> out;
    out.reserve(items->size());
    for (const json::Value& item : *items) {
        auto r = FloatCodec::read(item, options);
        if (!r) return std::unexpected(std::move(r.error()));
        out.push_back(*r);
    }
    return out;
}

void WidthsCodec::write(const std::vector<float>& widths, json::Writer& w) {
    w.begin_array();
    for (float f : widths) FloatCodec::write(f, w);
    w.end_array();
}

}  // namespace codec
}  // namespace kzo::model

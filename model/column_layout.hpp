#pragma once
// The list view's columns as the list file keeps them, and how a saved layout is taken at start.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "json/codec.hpp"
#include "json/record.hpp"

namespace kzo::model {

inline constexpr std::size_t kColumnCount = 14;
inline constexpr std::array<float, kColumnCount> kDefaultColumnWidths = {150, 20,  75, 148, 75, 95,  65,
                                                                         200, 145, 62, 64,  92, 100, 220};
inline constexpr float kMinColumnWidth = 16;
inline constexpr float kStatusFitsMinWidth = 148;
inline constexpr std::size_t kStatusColumn = 3;

struct Layout {
    std::vector<std::uint32_t> order;
    std::vector<float> widths;                           // by column index
    std::vector<bool> visible;                           // by column index
    std::optional<std::pair<std::uint32_t, bool>> sort;  // column, ascending
    std::optional<bool> status_fits;

    bool operator==(const Layout&) const = default;
};

// Source first, Save To last, default widths, all shown, no sort, status_fits on.
Layout default_layout();

// The saved layout brought up to the current columns; the default when there is none or its order is not
// every column once (then nothing of it is used).
Layout apply_saved_layout(const std::optional<Layout>& saved);

namespace codec {
// 32-bit floating point, written with ".0" on whole numbers.
struct FloatCodec {
    static std::expected<float, json::Error> read(const json::Value& v, const json::ReadOptions& options);
    static void write(float f, json::Writer& w) { w.double_value(static_cast<double>(f)); }
};
// Widths by column index.
struct WidthsCodec {
    static std::expected<std::vector<float>, json::Error> read(const json::Value& v,
                                                               const json::ReadOptions& options);
    static void write(const std::vector<float>& widths, json::Writer& w);
};
}  // namespace codec

}  // namespace kzo::model

namespace kzo::json {

template <>
struct Record<model::Layout> {
    static constexpr std::string_view name = "Layout";
    static constexpr auto fields = std::to_array<Field<model::Layout>>({
        field<&model::Layout::order>("order").required(),
        field<&model::Layout::widths, model::codec::WidthsCodec>("widths").required(),
        field<&model::Layout::visible>("visible").required(),
        field<&model::Layout::sort>("sort"),
        field<&model::Layout::status_fits>("status_fits"),
    });
};

}  // namespace kzo::json

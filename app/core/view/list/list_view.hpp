#pragma once
// The download list's view state that outlives drawing: column order, widths, visibility, sort, the
// Status-fits mark and the column filters. The window keeps its gestures and offsets beside it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/column_layout.hpp"

namespace kzo::app {

// The fourteen columns by index.
enum Column : std::size_t {
    kFileNameColumn = 0,
    kQueueColumn = 1,
    kSizeColumn = 2,
    kStatusColumn = 3,
    kTimeLeftColumn = 4,
    kRateColumn = 5,
    kLastTryColumn = 6,
    kDescriptionColumn = 7,
    kAddedColumn = 8,
    kSourceColumn = 9,
    kPeersColumn = 10,
    kRatioColumn = 11,
    kUploadColumn = 12,
    kSaveToColumn = 13,
};
inline constexpr std::size_t kColumns = model::kColumnCount;

// The filter of one column: none, a text the cell must contain, or the choice values a row may have.
struct ColumnFilter {
    enum class Kind : std::uint8_t { None, Text, Choices };
    Kind kind = Kind::None;
    std::string text;                  // Kind::Text
    std::vector<std::string> choices;  // Kind::Choices, English choice texts

    static ColumnFilter none() { return {}; }
    static ColumnFilter contains(std::string text) { return {Kind::Text, std::move(text), {}}; }
    static ColumnFilter one_of(std::vector<std::string> choices) {
        return {Kind::Choices, {}, std::move(choices)};
    }
    bool is_set() const { return kind != Kind::None; }
    bool operator==(const ColumnFilter&) const = default;
};

struct SortSpec {
    std::size_t column = 0;
    bool ascending = true;
    bool operator==(const SortSpec&) const = default;
};

struct ListView {
    std::vector<std::uint32_t> order;  // display order of all fourteen columns, hidden ones included
    std::array<float, kColumns> widths{};
    std::array<bool, kColumns> visible{};
    std::optional<SortSpec> sort;  // none: the order of addition
    bool status_fits = true;
    std::array<ColumnFilter, kColumns> filters{};  // never saved

    bool any_filter_set() const;
    bool operator==(const ListView&) const = default;
};

// Source first, Save To last, default widths, every column shown, no sort, Status fits, no filters.
ListView default_list_view();
// The view a saved layout gives at start (brought up to the current columns first).
ListView list_view_from_layout(const std::optional<model::Layout>& saved);
// The five members that the list file keeps.
model::Layout layout_from_view(const ListView& view);

}  // namespace kzo::app

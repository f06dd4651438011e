#pragma once
// The list's selection, kept by download id so that it survives sorting, filtering and downloads coming
// and going. Row numbers in the actions are positions in the ids the list shows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace kzo::app {

struct Selection {
    std::optional<std::uint64_t> focus;
    std::optional<std::uint64_t> anchor;
    std::vector<std::uint64_t> selected;                     // in the order they were selected, no id twice
    std::optional<std::vector<std::uint64_t>> marquee_base;  // the selection when a rubber band began

    bool is_selected(std::uint64_t id) const;
    bool operator==(const Selection&) const = default;
};

namespace select {
struct Single {
    std::size_t row = 0;
};
struct Toggle {
    std::size_t row = 0;
};
struct Range {
    std::size_t row = 0;
    bool keep = false;
};
struct Focus {
    std::size_t row = 0;
};
struct Marquee {
    std::vector<std::size_t> rows;
    bool keep = false;
};
struct MarqueeEnd {};
struct All {};
struct Clear {};
}  // namespace select

using SelectAction = std::variant<select::Single, select::Toggle, select::Range, select::Focus,
                                  select::Marquee, select::MarqueeEnd, select::All, select::Clear>;

// Applies one action; `ids` are the shown download ids in display order. An action whose row is not
// below ids.size() changes nothing.
void list_selection(Selection& selection, const SelectAction& action, std::span<const std::uint64_t> ids);

// Makes one download the whole selection, its focus and its anchor.
void select_only(Selection& selection, std::uint64_t id);

}  // namespace kzo::app

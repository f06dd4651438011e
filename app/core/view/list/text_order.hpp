#pragma once
// The whole list's order by a text column (File Name, Description, Save To) from that column's sort keys:
// every download's text lowered, one after another by position, as the filters keep a column's texts (the
// File Name filter's column is the same texts and may be shared). The keys follow the list alone, never the
// running downloads, the settings or the language, so their owner keeps them by the list's revision and a
// click sorts kept keys; the other direction of an order made is that order turned, its ties put back in list
// order. Pure functions over values; they never fail.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/list/kept_filter.hpp"
#include "model/item.hpp"

namespace kzo::app {

// The text `column` sorts by, before lowering (in `scratch` when it is made); none for a column that sorts by
// number.
std::optional<std::string_view> sort_text(const model::Item& item, std::size_t column, std::string& scratch);
bool sorts_by_text(std::size_t column);
// The sort keys of text `column` over `items`.
LoweredColumn text_sort_keys(std::span<const model::Item> items, std::size_t column);

// The positions of `keys` in their texts' order byte by byte, ascending or not, ties in position order.
std::vector<std::uint32_t> text_order(const LoweredColumn& keys, bool ascending);
// `order`, an order of `keys` with its ties in position order, the other way round, its ties still in
// position order.
std::vector<std::uint32_t> turned_order(std::span<const std::uint32_t> order, const LoweredColumn& keys);

}  // namespace kzo::app

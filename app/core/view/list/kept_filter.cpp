/*
 * Narrows a kept result rather than filtering the whole list again. keep_for comes first and
 * empties flags and columns together when the list or what its cells show has moved; passed then
 * refills or thins the flags, one byte per position. Columns of lowered text are filled by
 * make_column or take_column, read back by lowered, and share the positions of the flags.
 */
#include "app/core/view/list/kept_filter.hpp"

#include <algorithm>

#include "i18n/text_case.hpp"

namespace kzo::app {
namespace {

// A filter every download passes: none, or a text filter with no text.
bool passes_all(const ColumnFilter& filter) {
    return !filter.is_set() || (filter.kind == ColumnFilter::Kind::Text && filter.text.empty());
}

// From "ab" to "abc" narrows, since a cell holding "abc" holds "ab" too; from "abc" to "ab" does
// not, as "abc" is not within "ab".
bool filter_narrows(const ColumnFilter& before, const ColumnFilter& after) {
    if (passes_all(before)) return true;
    if (before.kind != after.kind) return false;
    if (after.kind == ColumnFilter::Kind::Text)
        return i18n::lower_text(after.text).contains(i18n::lower_text(before.text));
    return std::ranges::all_of(after.choices, [&](const std::string& choice) {
        return std::ranges::find(before.choices, choice) != before.choices.end();
    });
}

}  // namespace

bool filters_narrow(const ListView& before, const ListView& after) {
    // Hiding a column lifts its filter and may let more downloads through, so a change of columns
    // counts as no narrowing.
    if (before.visible != after.visible) return false;
    for (std::size_t column = 0; column < kColumns; ++column) {
        // A hidden column's filter is not applied.
        if (!after.visible[column]) continue;
        if (!filter_narrows(before.filters[column], after.filters[column])) return false;
    }
    return true;
}

void KeptFilter::keep_for(std::uint64_t list_revision, std::uint64_t tick, std::span<const model::Item> items,
                          std::uint64_t cells) {
    if (list_revision == list_revision_ && tick == tick_ && cells == cells_ && kept_over(items)) return;
    list_revision_ = list_revision;
    tick_ = tick;
    cells_ = cells;
    items_ = items;
    tree_.reset();
    passed_.clear();
    columns_.clear();
}

bool KeptFilter::kept_over(std::span<const model::Item> items) const {
    return items.data() == items_.data() && items.size() == items_.size();
}

std::span<const char> KeptFilter::passed(const model::ViewFilter& tree, const ListView& view,
                                         const std::function<bool(std::size_t)>& shown) {
    // If 40 of 10000 downloads passed "ab", typing "abc" asks `shown` 40 times; a flag already 0
    // stays 0 unasked.
    if (tree_ && *tree_ == tree && passed_.size() == items_.size() && filters_narrow(view_, view)) {
        // Only the downloads that passed the wider filter can pass this one.
        for (std::size_t position = 0; position < passed_.size(); ++position)
            if (passed_[position] != 0 && !shown(position)) passed_[position] = 0;
    } else {
        passed_.assign(items_.size(), 0);
        for (std::size_t position = 0; position < passed_.size(); ++position)
            passed_[position] = shown(position) ? 1 : 0;
    }
    // Kept after either branch, so the next call is measured against this filter, not a wider
    // earlier one.
    tree_ = tree;
    view_.visible = view.visible;
    view_.filters = view.filters;
    return passed_;
}

std::string_view LoweredColumn::at(std::size_t position) const {
    if (position >= ends.size()) return {};
    // Cells "ab", "" and "cd" give texts "abcd" and ends 2, 2, 4: position 1 is empty, position 2
    // starts at 2 and is two bytes long.
    const std::uint32_t begin = position == 0 ? 0 : ends[position - 1];
    return std::string_view(texts).substr(begin, ends[position] - begin);
}

std::optional<LoweredColumn> lowered_column(std::size_t count, const CellWriter& write,
                                            const std::atomic<bool>* stop) {
    LoweredColumn made;
    made.ends.reserve(count);
    for (std::size_t p = 0; p < count; ++p) {
        // Position 0 is tested too, so a stop set beforehand costs no cell.
        if (stop && p % 512 == 0 && stop->load(std::memory_order_relaxed)) return std::nullopt;
        const std::size_t begin = made.texts.size();
        write(p, made.texts);
        // Lowers just the cell appended now; its end is read afterwards, as lowering may change
        // the byte length.
        i18n::lower_tail(made.texts, begin);
        made.ends.push_back(static_cast<std::uint32_t>(made.texts.size()));
    }
    made.texts.shrink_to_fit();
    return made;
}

void KeptFilter::make_column(std::size_t column, const CellWriter& write) {
    if (has_column(column)) return;
    if (auto made = lowered_column(items_.size(), write))
        columns_.push_back(Column{column, std::make_shared<const LoweredColumn>(std::move(*made))});
}

bool KeptFilter::take_column(std::size_t column, std::shared_ptr<const LoweredColumn> made) {
    if (!made || made->ends.size() != items_.size() || has_column(column)) return false;
    columns_.push_back(Column{column, std::move(made)});
    return true;
}

bool KeptFilter::has_column(std::size_t column) const {
    return std::ranges::find(columns_, column, &Column::column) != columns_.end();
}

std::optional<std::string_view> KeptFilter::lowered(std::size_t column, std::size_t position) const {
    const auto kept = std::ranges::find(columns_, column, &Column::column);
    // None means the column is not made; an empty text is a made cell without text or a position
    // past the end.
    if (kept == columns_.end()) return std::nullopt;
    return kept->made->at(position);
}

std::size_t KeptFilter::bytes() const {
    std::size_t total = passed_.capacity();
    for (const Column& c : columns_) total += c.made->bytes();
    return total;
}

}  // namespace kzo::app

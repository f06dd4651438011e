#pragma once
// The list's last filter result, kept while the list stays the same, so that typing into a column filter
// over a long list never waits: a letter added to a text filter (or a choice taken away) asks again only the
// downloads that passed before, and each filtered column's cell texts are made and lowered once. The owner
// (the window's list) names what the result follows: the list's revision, a tick that moves whenever the
// running downloads' snapshots may change a cell, and what the cells are written with (settings, language).
// A column may also come made elsewhere (the window makes the formatted ones ahead, off its thread): it is
// shared, never copied. Owned and asked on one thread; it never fails.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/list/list_view.hpp"
#include "model/item.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// One column's lowered cell texts, one after another, by position in the list.
struct LoweredColumn {
    std::string texts;
    std::vector<std::uint32_t> ends;  // by position

    std::string_view at(std::size_t position) const;
    std::size_t bytes() const { return texts.capacity() + ends.capacity() * sizeof(std::uint32_t); }
};

// Appends the cell text at `position` to `out`.
using CellWriter = std::function<void(std::size_t position, std::string& out)>;
// The cells of positions 0 to `count` written with `write`, each straight into the column's one buffer and
// lowered there; none once `stop` is set (looked at every few hundred cells).
std::optional<LoweredColumn> lowered_column(std::size_t count, const CellWriter& write,
                                            const std::atomic<bool>* stop = nullptr);

class KeptFilter {
  public:
    // Forgets what it kept unless it was made for this revision, tick and cells over these very items.
    void keep_for(std::uint64_t list_revision, std::uint64_t tick, std::span<const model::Item> items,
                  std::uint64_t cells = 0);
    // 1 by position in the kept items for each download that passes `shown` (the tree choice and the
    // filters of `view`). `shown` is asked of every download, or only of those that passed the last call
    // when `tree` and `view` narrow that call's.
    std::span<const char> passed(const model::ViewFilter& tree, const ListView& view,
                                 const std::function<bool(std::size_t position)>& shown);
    // Writes the whole of `column` with `write` (lowered_column) unless it is kept, and keeps it with the
    // rest.
    void make_column(std::size_t column, const CellWriter& write);
    // Keeps `made` as the lowered texts of `column` unless one is kept already; false when it was not taken
    // (kept already, or not one text for each kept item).
    bool take_column(std::size_t column, std::shared_ptr<const LoweredColumn> made);
    bool has_column(std::size_t column) const;
    // The lowered cell text of `column` at `position`; none while the column is not made.
    std::optional<std::string_view> lowered(std::size_t column, std::size_t position) const;
    // Whether these items are the kept ones (positions in them are the kept positions).
    bool kept_over(std::span<const model::Item> items) const;
    // What the kept flags and texts hold.
    std::size_t bytes() const;

  private:
    struct Column {
        std::size_t column = 0;
        std::shared_ptr<const LoweredColumn> made;
    };
    std::uint64_t list_revision_ = 0;
    std::uint64_t tick_ = 0;
    std::uint64_t cells_ = 0;
    std::span<const model::Item> items_;
    std::optional<model::ViewFilter> tree_;
    ListView view_;
    std::vector<char> passed_;
    std::vector<Column> columns_;
};

// Whether every download that passes `after` passed `before` too: the same columns shown, each text filter's
// lowered text holding the one before, each choice filter's choices among the ones before.
bool filters_narrow(const ListView& before, const ListView& after);

}  // namespace kzo::app

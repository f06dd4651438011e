#pragma once
// Which downloads the list shows and in which order: the tree choice (all, unfinished, finished, one
// category, one queue), the column filters, and the sort by one column with stable ties. Rebuilt from the
// list each time it is needed, except the whole list's sorted orders, which an owner may keep while the list
// stays the same.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/core/view/list/kept_filter.hpp"
#include "app/core/view/list/list_view.hpp"
#include "app/core/view/list/live_row.hpp"
#include "model/item.hpp"
#include "model/queue.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// The tree beside the list chooses with the settings' view filter (`queue` is a queue index).
using TreeChoice = model::ViewFilter;

struct ListInput {
    std::span<const model::Item> items;  // list order
    std::span<const model::Queue> queues;
    TreeChoice tree;
    LiveLookup live;                      // may be empty: nothing runs
    const LiveSide* live_side = nullptr;  // none: no download shows a torrent session's figures
};

// The text of one cell as the row builder shows it, for the text filters.
using CellText = std::function<std::string(const model::Item&, std::size_t column)>;

bool matches_tree_choice(std::span<const model::Queue> queues, const TreeChoice& tree,
                         const model::Item& item);

// done ÷ size, at most 1, and at most 0.999 for a video that is not Complete; none when the size is unknown
// or 0.
std::optional<double> progress_fraction(const model::Item& item, std::uint64_t done);

// "%b %d %H:%M:%S %Y" (English month) read as seconds since 1970 with no time-zone shift; none when it does
// not read.
std::optional<std::int64_t> last_try_seconds(std::string_view text);

struct SortKey {
    double number = 0;
    std::string text;  // empty for the columns that sort by number
    const model::Item* item = nullptr;
};

// `queued_ids`: every id in any queue's items.
SortKey sort_key(const model::Item& item, std::size_t column,
                 const std::unordered_set<std::uint64_t>& queued_ids, const LiveRow* live,
                 const ItemRuntime& run);
// Ascending order: the numbers by IEEE 754 totalOrder, then the texts byte by byte.
bool sort_key_less(const SortKey& a, const SortKey& b);

std::unordered_set<std::uint64_t> queued_ids(std::span<const model::Queue> queues);

// The tree's choice once a category is deleted: one that showed it (alone or its finished or unfinished
// downloads) shows every download.
TreeChoice tree_after_category_deleted(const TreeChoice& tree, const model::CategoryKind& category);
// The tree's choice once queue `q` is deleted: that queue's gives every download, a later queue's follows
// its queue to its new index.
TreeChoice tree_after_queue_deleted(const TreeChoice& tree, std::size_t q);

// The whole list's order by a column, kept while what it was made from stays: a filter letter, a tree click
// or a sort click back to a kept column then walks a kept order rather than sorting again. The owner names
// what the orders follow: the list's revision, and a tick that moves whenever the running downloads'
// snapshots may change a key. A text column's sort keys and orders follow the list alone (text_order.hpp):
// they stay across ticks, a click on a text column sorts its kept keys, and the other direction of a kept
// order is that order turned.
class SortedOrders {
  public:
    // Forgets the kept orders unless they were made for this revision and tick over these very items, and
    // the text columns' keys and orders unless they were made for this revision over these very items.
    void keep_for(std::uint64_t list_revision, std::uint64_t tick, std::span<const model::Item> items);
    // The positions in `input.items` of every download in `sort`'s order (ties in list order), made on
    // the first ask; valid until the next keep_for or order.
    std::span<const std::uint32_t> order(const ListInput& input, const SortSpec& sort);
    // Keeps `made` as the sort keys of text `column` (text_sort_keys of the kept items) unless some are kept;
    // false when it was not taken (kept already, not a text column, or not one key for each kept item).
    bool take_keys(std::size_t column, std::shared_ptr<const LoweredColumn> made);
    // Whether these items are the kept ones.
    bool kept_over(std::span<const model::Item> items) const {
        return items.data() == items_.data() && items.size() == items_.size();
    }
    // The kept sort keys of text `column`; null while none are.
    const LoweredColumn* kept_keys(std::size_t column) const;
    // What the kept orders and keys hold.
    std::size_t bytes() const;

  private:
    friend std::vector<const model::Item*> passed_rows(const ListInput&, const std::optional<SortSpec>&,
                                                       std::span<const char>, SortedOrders*);
    // A column each way, and one more column.
    static constexpr std::size_t kMostOrders = 3;
    struct Order {
        SortSpec sort;
        std::vector<std::uint32_t> positions;
    };
    struct Keys {
        std::size_t column = 0;
        std::shared_ptr<const LoweredColumn> made;
    };
    std::vector<std::uint32_t> made_order(const ListInput& input, const SortSpec& sort);

    std::uint64_t list_revision_ = 0;
    std::uint64_t tick_ = 0;
    std::span<const model::Item> items_;
    std::vector<Order> orders_;
    std::vector<Keys> keys_;
};

// The downloads that pass the tree choice, in display order (list order without a sort).
std::vector<const model::Item*> visible_rows(const ListInput& input, const std::optional<SortSpec>& sort);
// The same, of the downloads `keep` takes too (asked before any sort key is made, or walking the kept order
// of `orders` when it was kept for these items).
std::vector<const model::Item*> visible_rows(const ListInput& input, const std::optional<SortSpec>& sort,
                                             const std::function<bool(const model::Item&)>& keep,
                                             SortedOrders* orders = nullptr);
// The same, of the downloads flagged 1 in `passed` by their position in `input.items`.
std::vector<const model::Item*> passed_rows(const ListInput& input, const std::optional<SortSpec>& sort,
                                            std::span<const char> passed, SortedOrders* orders = nullptr);
std::vector<std::uint64_t> visible_row_ids(const ListInput& input, const std::optional<SortSpec>& sort);

// "Waiting", "Downloading", "Stopped", "Complete", "Error": the Status choice values.
std::string_view status_word(model::DownloadStatus status);
// "Web" or "Torrent" (a debrid transfer shows as a torrent too).
std::string_view source_word(const model::Item& item);
// The cells that need no formatting: file name, description, source, destination; empty for the rest.
std::string plain_cell_text(const model::Item& item, std::size_t column);

// Whether a row passes the filters of the visible columns. `cell_text` may be empty (plain_cell_text).
bool passes_column_filters(const model::Item& item, const ListView& view, bool in_queue,
                           const CellText& cell_text);

// The ids of the rows the list really shows: visible_row_ids when no filter is set (on any column, shown or
// not), else those whose row passes the filters of the visible columns. With `kept` kept for these items, a
// filter that narrows the last one asks only the downloads that passed it, over lowered cells made once.
std::vector<std::uint64_t> visible_download_ids(const ListInput& input, const ListView& view,
                                                const CellText& cell_text = {},
                                                SortedOrders* orders = nullptr, KeptFilter* kept = nullptr);

}  // namespace kzo::app

#pragma once
// Which downloads the list shows and in which order: the tree choice (all, unfinished, finished, one
// category, one queue), the column filters, and the sort by one column with stable ties. Rebuilt from the
// list each time it is needed; nothing is cached.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/core/list/list_view.hpp"
#include "app/core/list/live_row.hpp"
#include "app/model/item.hpp"
#include "app/model/queue.hpp"
#include "app/model/settings.hpp"

namespace kzo::app {

// The tree beside the list chooses with the settings' view filter (`queue` is a queue index).
using TreeChoice = model::ViewFilter;

struct ListInput {
    std::span<const model::Item> items;  // list order
    std::span<const model::Queue> queues;
    TreeChoice tree;
    LiveLookup live;  // may be empty: nothing runs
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
                 const std::unordered_set<std::uint64_t>& queued_ids, const LiveRow* live);
// Ascending order: the numbers by IEEE 754 totalOrder, then the texts byte by byte.
bool sort_key_less(const SortKey& a, const SortKey& b);

std::unordered_set<std::uint64_t> queued_ids(std::span<const model::Queue> queues);

// The tree's choice once a category is deleted: one that showed it (alone or its finished or unfinished
// downloads) shows every download.
TreeChoice tree_after_category_deleted(const TreeChoice& tree, const model::CategoryKind& category);
// The tree's choice once queue `q` is deleted: that queue's gives every download, a later queue's follows
// its queue to its new index.
TreeChoice tree_after_queue_deleted(const TreeChoice& tree, std::size_t q);

// The downloads that pass the tree choice, in display order (list order without a sort).
std::vector<const model::Item*> visible_rows(const ListInput& input, const std::optional<SortSpec>& sort);
// The same, of the downloads `keep` takes too (asked before any sort key is made).
std::vector<const model::Item*> visible_rows(const ListInput& input, const std::optional<SortSpec>& sort,
                                             const std::function<bool(const model::Item&)>& keep);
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
// not), else those whose row passes the filters of the visible columns.
std::vector<std::uint64_t> visible_download_ids(const ListInput& input, const ListView& view,
                                                const CellText& cell_text = {});

}  // namespace kzo::app

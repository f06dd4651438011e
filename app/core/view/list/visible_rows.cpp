/*
 * Chooses which downloads a list shows and in what order, handing back pointers into the caller's
 * items or their ids. Rows are tested by tree choice and column filters first, giving one pass
 * mark per list position, and passed_rows turns those marks into rows. It either walks an order of
 * the whole list held by SortedOrders or sorts just the passing rows through packed keys, and both
 * ways leave ties in list order. SortedOrders has to be told the current list and tick through
 * keep_for before passed_rows can use it. A new tick drops its number orders, while a new list
 * drops its text keys and orders too.
 */
#include "app/core/view/list/visible_rows.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>
#include <string_view>

#include "app/core/view/list/text_order.hpp"
#include "extract/text_case.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {
namespace {

// The id counts only between two Custom categories; for the other kinds, equal kinds are enough
// whatever their ids hold.
bool same_category(const model::CategoryKind& a, const model::CategoryKind& b) {
    return a.kind == b.kind && (a.kind != model::Category::Custom || a.id == b.id);
}

// With no category wanted, an item of any category passes.
bool in_category(const std::optional<model::CategoryKind>& wanted, const model::Item& item) {
    return !wanted || same_category(*wanted, item.category);
}

// IEEE 754 totalOrder as signed integers: negative values get every bit but the sign flipped.
std::int64_t total_order_bits(double d) {
    // A plain < on doubles is false both ways for a NaN, which would break the ordering std::sort
    // relies on; as integers every bit pattern has a place. For example -0.0 has just the sign bit
    // set, becomes -1 after the flip, and so lands directly below +0.0, which is 0. The flip also
    // puts -2.0 below -1.0, whose raw bits are the smaller.
    auto bits = std::bit_cast<std::int64_t>(d);
    if (bits < 0) bits ^= std::numeric_limits<std::int64_t>::max();
    return bits;
}

// A small record that std::sort can move cheaply. The text is held as an offset, not a pointer or
// view, because the shared buffer still grows while keys are being made and may move.
struct PackedKey {
    std::int64_t number = 0;  // total_order_bits
    // The text's first sixteen bytes, big-endian: integer order is byte order.
    std::array<std::uint64_t, 2> prefix{};
    std::size_t offset = 0;  // the text in the shared buffer
    std::uint32_t length = 0;
    std::uint32_t position = 0;  // in the shown rows before the sort
};

// `text`: the key's text, lowered, already at the end of `texts` from `offset`.
PackedKey pack_key(double number, std::size_t offset, std::uint32_t position, const std::string& texts) {
    PackedKey packed;
    packed.number = total_order_bits(number);
    // The view runs to the end of the buffer, so each key must be packed before the next row's
    // text is appended; otherwise its length would take in that text as well.
    const std::string_view text = std::string_view(texts).substr(offset);
    // Copied whole and read big-endian: a byte at a time was a third of the keys' making.
    std::array<char, 16> head{};
    // Texts shorter than sixteen bytes leave zeros behind them, so a short text sorts before a
    // longer one it begins. An empty text copies nothing and keeps both words zero.
    std::memcpy(head.data(), text.data(), std::min<std::size_t>(text.size(), head.size()));
    for (std::size_t word = 0; word < 2; ++word) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, head.data() + word * 8, 8);
        packed.prefix[word] = std::endian::native == std::endian::little ? std::byteswap(bits) : bits;
    }
    packed.offset = offset;
    packed.length = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
    packed.position = position;
    return packed;
}

// The order of sort_key_less as -1, 0 or 1: the numbers by total order, then the texts byte by byte (a
// shorter text that is the start of a longer one first).
int packed_compare(const PackedKey& a, const PackedKey& b, std::string_view texts) {
    // Rows of a text column all carry the number 0 and fall through to their texts; rows of a
    // number column have empty texts, so equal numbers compare as 0 here.
    if (a.number != b.number) return a.number < b.number ? -1 : 1;
    // Word by word: the array's own comparison calls memcmp, a third of a long sort.
    if (a.prefix[0] != b.prefix[0]) return a.prefix[0] < b.prefix[0] ? -1 : 1;
    if (a.prefix[1] != b.prefix[1]) return a.prefix[1] < b.prefix[1] ? -1 : 1;
    // Zero padding can make different texts look alike: "ab" and "ab" followed by a zero byte have
    // the same prefix, and only the lengths 2 and 3 tell them apart. When either text passes
    // sixteen bytes, its tail is not in the prefix and the buffer has to be read.
    if (a.length <= 16 && b.length <= 16) return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
    const int c = texts.substr(a.offset, a.length).compare(texts.substr(b.offset, b.length));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The length is checked before parsing and the parse must use up the whole text, so "5x" gives
// nothing rather than 5. The callers ask for four characters at most, which an int holds easily.
std::optional<int> read_digits(std::string_view text, std::size_t min, std::size_t max) {
    if (text.size() < min || text.size() > max) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Empty parts are kept, so two separators in a row yield an empty string between them and an empty
// text yields one empty part. The parts are views into the caller's text and live no longer than
// it does.
std::vector<std::string_view> split_on(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// The same conversion that sort_text uses for this column, so the plain cell and its sort key come
// from the same text.
std::string path_text(const std::filesystem::path& path) {
    return platform::lossy_utf8(path.native());
}

bool is_video_in_progress(const model::Item& item) {
    return item.video && item.status != model::DownloadStatus::Complete;
}

}  // namespace

// The category narrows Cat, Unfinished and Finished when it is set; All and Queue do not look at
// it.
bool matches_tree_choice(std::span<const model::Queue> queues, const TreeChoice& tree,
                         const model::Item& item) {
    using Kind = TreeChoice::Kind;
    switch (tree.kind) {
        case Kind::All:
            return true;
        case Kind::Cat:
            return in_category(tree.category, item);
        case Kind::Unfinished:
            return item.status != model::DownloadStatus::Complete && in_category(tree.category, item);
        case Kind::Finished:
            return item.status == model::DownloadStatus::Complete && in_category(tree.category, item);
        case Kind::Queue: {
            // A queue index past the end matches no item instead of reading outside the span.
            if (tree.queue >= queues.size()) return false;
            const auto& ids = queues[tree.queue].items;
            return std::find(ids.begin(), ids.end(), item.id) != ids.end();
        }
    }
    return false;
}

// An unknown size and a size of zero both give no fraction, which also keeps the division below
// from dividing by zero.
std::optional<double> progress_fraction(const model::Item& item, std::uint64_t done) {
    if (!item.size || *item.size == 0) return std::nullopt;
    // More bytes done than the stated size, say 120 of 100, still gives 1.0.
    double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(*item.size));
    // A video short of Complete stops at 0.999 even when its bytes are all there, so a full
    // fraction is left to the status.
    if (is_video_in_progress(item)) fraction = std::min(fraction, 0.999);
    return fraction;
}

// Reads text such as "Jan 2 00:00:10 1970" into seconds since the start of 1970: one whole day and
// ten seconds, 86410. No time zone is applied, so the results are good for comparing with each
// other. Earlier years give negative values.
std::optional<std::int64_t> last_try_seconds(std::string_view text) {
    static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    auto parts = split_on(text, ' ');
    // Exactly four parts are required, so a doubled space, which adds an empty part, makes the
    // text unreadable.
    if (parts.size() != 4) return std::nullopt;
    auto month = std::find(kMonths.begin(), kMonths.end(), parts[0]);
    if (month == kMonths.end()) return std::nullopt;
    auto day = read_digits(parts[1], 1, 2);
    auto clock = split_on(parts[2], ':');
    auto year = read_digits(parts[3], 4, 4);
    // The clock's part count must be known to be three before clock[0] to clock[2] are read below.
    if (!day || !year || clock.size() != 3) return std::nullopt;
    auto hour = read_digits(clock[0], 1, 2);
    auto minute = read_digits(clock[1], 1, 2);
    auto second = read_digits(clock[2], 1, 2);
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year{*year},
                                     std::chrono::month{static_cast<unsigned>(month - kMonths.begin() + 1)},
                                     std::chrono::day{static_cast<unsigned>(*day)}};
    // The day has only had its length checked so far; this refuses dates such as Feb 30, which the
    // conversion to sys_days would otherwise roll into March.
    if (!date.ok()) return std::nullopt;
    std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
    return days * 86400 + *hour * 3600 + *minute * 60 + *second;
}

// Gathered once for a whole pass so that asking whether a row is queued does not search every
// queue again. An id held by two queues appears once.
std::unordered_set<std::uint64_t> queued_ids(std::span<const model::Queue> queues) {
    std::unordered_set<std::uint64_t> ids;
    for (const auto& queue : queues) ids.insert(queue.items.begin(), queue.items.end());
    return ids;
}

// Fills either the text or the number and leaves the other at its default, which lets one
// comparison serve all columns. The key borrows the item's address, so the item must outlive it.
// `live` may be null.
SortKey sort_key(const model::Item& item, std::size_t column, const std::unordered_set<std::uint64_t>& queued,
                 const LiveRow* live, const ItemRuntime& run) {
    SortKey key;
    key.item = &item;
    std::string scratch;
    if (const auto text = sort_text(item, column, scratch)) {
        key.text = extract::lower_text(*text);
        return key;
    }
    switch (column) {
        case kQueueColumn:
            key.number = queued.contains(item.id) ? 1 : 0;
            break;
        case kSizeColumn:
            key.number = item.size ? static_cast<double>(*item.size) : 0;
            break;
        case kStatusColumn: {
            if (item.status == model::DownloadStatus::Complete) {
                // Progress fractions end at 1, so 2 puts finished downloads after all others in
                // ascending order.
                key.number = 2;
                break;
            }
            std::uint64_t done = item.downloaded;
            if (item.status == model::DownloadStatus::Downloading && live && live->done_at_completion)
                done = *live->done_at_completion;
            // An item without a usable size counts as no progress.
            key.number = progress_fraction(item, done).value_or(0);
            break;
        }
        // A live estimate is taken first. A row with neither an estimate nor a size gets the
        // largest double and so comes last in ascending order; where the size is used, a download
        // already past it counts as 0 left.
        case kTimeLeftColumn:
            if (live && live->seconds_left)
                key.number = *live->seconds_left;
            else if (item.size)
                key.number =
                    static_cast<double>(*item.size > item.downloaded ? *item.size - item.downloaded : 0);
            else
                key.number = std::numeric_limits<double>::max();
            break;
        case kRateColumn:
            key.number = live ? live->speed : 0;
            break;
        // A missing or unreadable last try becomes 0, the same key as the first second of 1970.
        case kLastTryColumn:
            key.number =
                item.last_try ? static_cast<double>(last_try_seconds(*item.last_try).value_or(0)) : 0;
            break;
        case kAddedColumn:
            key.number = static_cast<double>(item.id);
            break;
        case kSourceColumn:
            key.number = item.torrent ? 1 : 0;
            break;
        case kPeersColumn:
            key.number = item.torrent ? static_cast<double>(torrent_peers(run, live)) : 0;
            break;
        // The live upload count wins over the stored one: 150 uploaded over 100 downloaded gives
        // 1.5. With nothing downloaded the key stays at its default, and the division is not made.
        case kRatioColumn:
            if (item.torrent && item.downloaded > 0) {
                std::uint64_t uploaded = live && live->uploaded ? *live->uploaded : item.torrent->uploaded;
                key.number = static_cast<double>(uploaded) / static_cast<double>(item.downloaded);
            }
            break;
        case kUploadColumn:
            key.number = item.torrent ? torrent_upload_speed(run, live) : 0;
            break;
        // A column not handled here gives every row the same key, so a sort by it leaves list
        // order.
        default:
            break;
    }
    return key;
}

// packed_compare has to give this same order, so a change to either belongs in both.
bool sort_key_less(const SortKey& a, const SortKey& b) {
    auto na = total_order_bits(a.number);
    auto nb = total_order_bits(b.number);
    if (na != nb) return na < nb;
    // std::string compares its chars as unsigned bytes through char_traits.
    return a.text < b.text;
}

// A Finished or Unfinished choice on the deleted category goes back to the default choice as a
// whole, not just to its kind without a category.
TreeChoice tree_after_category_deleted(const TreeChoice& tree, const model::CategoryKind& category) {
    if (tree.kind == TreeChoice::Kind::All || tree.kind == TreeChoice::Kind::Queue) return tree;
    if (!tree.category || !same_category(*tree.category, category)) return tree;
    return TreeChoice{};
}

// `q` is the queue's index before its removal, and later queues move down by one. With queue 1
// deleted, a choice of queue 3 becomes 2, a choice of 1 falls back to the default, and a choice of
// 0 stays.
TreeChoice tree_after_queue_deleted(const TreeChoice& tree, std::size_t q) {
    if (tree.kind != TreeChoice::Kind::Queue || tree.queue < q) return tree;
    if (tree.queue == q) return TreeChoice{};
    TreeChoice moved = tree;
    --moved.queue;
    return moved;
}

std::vector<const model::Item*> visible_rows(const ListInput& input, const std::optional<SortSpec>& sort) {
    return visible_rows(input, sort, {});
}

namespace {

const ItemRuntime& runtime_of(const ListInput& input, std::uint64_t id) {
    // Static because the reference handed back may point into it after this call has returned.
    static const LiveSide kNone;
    return (input.live_side ? *input.live_side : kNone).of(id);
}

// `rows`, in list order, ordered by `sort` with ties kept in that order. Packed keys over one buffer of
// texts: a 100,000-row sort moves and compares small records, and most comparisons end in the number or the
// first eight bytes.
void sort_rows(std::vector<const model::Item*>& rows, const ListInput& input, const SortSpec& sort) {
    const auto queued = queued_ids(input.queues);
    std::vector<PackedKey> keys;
    keys.reserve(rows.size());
    std::string texts;
    std::string scratch;
    for (const model::Item* item : rows) {
        // Taken before the append, so it marks where this row's text will begin.
        const std::size_t offset = texts.size();
        double number = 0;
        if (const auto text = sort_text(*item, sort.column, scratch))
            i18n::append_lower_text(texts, *text);
        else
            number = sort_key(*item, sort.column, queued, input.live ? input.live(*item) : nullptr,
                              runtime_of(input, item->id))
                         .number;
        // keys.size() is read before the new key goes in, so the position equals the row's index
        // in `rows`; the gathering at the end depends on that.
        keys.push_back(pack_key(number, offset, static_cast<std::uint32_t>(keys.size()), texts));
    }
    // Viewed only now that the buffer has stopped growing, since a view taken during the loop
    // could be left pointing at freed memory.
    const std::string_view all(texts);
    const int sign = sort.ascending ? 1 : -1;
    std::sort(keys.begin(), keys.end(), [all, sign](const PackedKey& a, const PackedKey& b) {
        // The sign turns the comparison but not the tie-break, and std::sort does not keep equal
        // elements in place by itself. Rows keyed 5, 5, 7 sorted descending come out as positions
        // 2, 0, 1, with the two fives still in list order.
        const int c = sign * packed_compare(a, b, all);
        return c < 0 || (c == 0 && a.position < b.position);
    });
    std::vector<const model::Item*> sorted;
    sorted.reserve(keys.size());
    for (const auto& key : keys) sorted.push_back(rows[key.position]);
    rows = std::move(sorted);
}

}  // namespace

void SortedOrders::keep_for(std::uint64_t list_revision, std::uint64_t tick,
                            std::span<const model::Item> items) {
    // The address and count identify the list, and the revision catches changes made in place.
    // items_ is a span, so the caller's items must stay alive while orders over them are used.
    const bool same_list =
        list_revision == list_revision_ && items.data() == items_.data() && items.size() == items_.size();
    if (same_list && tick == tick_) return;
    tick_ = tick;
    if (same_list) {
        // A text column's keys and orders follow the list alone.
        std::erase_if(orders_, [](const Order& o) { return !sorts_by_text(o.sort.column); });
        return;
    }
    list_revision_ = list_revision;
    items_ = items;
    orders_.clear();
    keys_.clear();
}

// Accepts a column made elsewhere only if it is a text column, has one text per item and is not
// held yet; a refusal changes nothing. Only the count is checked, so the texts must be those of
// the list last given to keep_for, in position order.
bool SortedOrders::take_keys(std::size_t column, std::shared_ptr<const LoweredColumn> made) {
    if (!made || !sorts_by_text(column) || made->ends.size() != items_.size() || kept_keys(column))
        return false;
    keys_.push_back(Keys{column, std::move(made)});
    return true;
}

// The pointer leads to the shared column, not into keys_, so it survives keys_ growing; it should
// not be held across keep_for, which may let the column go.
const LoweredColumn* SortedOrders::kept_keys(std::size_t column) const {
    const auto kept = std::ranges::find(keys_, column, &Keys::column);
    return kept == keys_.end() ? nullptr : kept->made.get();
}

std::vector<std::uint32_t> SortedOrders::made_order(const ListInput& input, const SortSpec& sort) {
    if (sorts_by_text(sort.column)) {
        if (!kept_keys(sort.column))
            keys_.push_back(Keys{sort.column, std::make_shared<const LoweredColumn>(
                                                  text_sort_keys(input.items, sort.column))});
        const LoweredColumn& keys = *kept_keys(sort.column);
        // order() has already looked for this exact sort, so an order found here runs the other
        // way and can be turned without sorting. Texts b, a, b ascend as 1, 0, 2; reversed that is
        // 2, 0, 1, and putting the run of b back in list order gives 0, 2, 1.
        for (const Order& o : orders_)
            if (o.sort.column == sort.column) return turned_order(o.positions, keys);
        return text_order(keys, sort.ascending);
    }
    // Number columns are sorted afresh over the whole list, unfiltered, so that the kept order
    // serves any later filter.
    std::vector<const model::Item*> rows;
    rows.reserve(input.items.size());
    for (const model::Item& item : input.items) rows.push_back(&item);
    sort_rows(rows, input, sort);
    std::vector<std::uint32_t> positions;
    positions.reserve(rows.size());
    // The rows point into input.items, so subtracting its start gives back the list position.
    for (const model::Item* item : rows)
        positions.push_back(static_cast<std::uint32_t>(item - input.items.data()));
    return positions;
}

// The span points into a kept order, so use it before the next call to order() or keep_for(),
// either of which may drop that order.
std::span<const std::uint32_t> SortedOrders::order(const ListInput& input, const SortSpec& sort) {
    for (const Order& o : orders_)
        if (o.sort == sort) return o.positions;
    // Made before the oldest order is erased, because that one may be the opposite direction that
    // made_order turns.
    std::vector<std::uint32_t> made = made_order(input, sort);
    // The order made earliest goes first, however recently it was asked for.
    if (orders_.size() >= kMostOrders) orders_.erase(orders_.begin());
    return orders_.emplace_back(Order{sort, std::move(made)}).positions;
}

// Capacity is counted rather than size, and a column shared with another owner is counted here in
// full.
std::size_t SortedOrders::bytes() const {
    std::size_t total = 0;
    for (const Order& o : orders_) total += o.positions.capacity() * sizeof(std::uint32_t);
    for (const Keys& k : keys_) total += k.made->bytes();
    return total;
}

std::vector<const model::Item*> visible_rows(const ListInput& input, const std::optional<SortSpec>& sort,
                                             const std::function<bool(const model::Item&)>& keep,
                                             SortedOrders* orders) {
    // Chars rather than bools, because std::vector<bool> packs its bits and cannot be viewed as a
    // span.
    std::vector<char> passed(input.items.size());
    for (std::size_t i = 0; i < input.items.size(); ++i) {
        const model::Item& item = input.items[i];
        // The tree choice is tested first, so `keep` is asked only about rows that it lets
        // through.
        passed[i] = matches_tree_choice(input.queues, input.tree, item) && (!keep || keep(item)) ? 1 : 0;
    }
    return passed_rows(input, sort, passed, orders);
}

// `passed` needs one entry for each of input.items, since it is indexed by list position on both
// paths.
std::vector<const model::Item*> passed_rows(const ListInput& input, const std::optional<SortSpec>& sort,
                                            std::span<const char> passed, SortedOrders* orders) {
    std::vector<const model::Item*> rows;
    // Kept orders hold positions, which mean nothing over another list; if the address or count
    // differs, the passing rows are sorted on their own. With the order 2, 0, 1 and marks 1, 0, 1,
    // the rows are items 2 and 0.
    if (sort && orders && orders->items_.data() == input.items.data() &&
        orders->items_.size() == input.items.size()) {
        // The kept order of the whole list, less the rows not shown, is the shown rows' order. The rows are
        // asked in list order: in the sort's order every download would be a jump in memory.
        for (const std::uint32_t position : orders->order(input, *sort))
            if (passed[position] != 0) rows.push_back(&input.items[position]);
        return rows;
    }
    for (std::size_t i = 0; i < input.items.size(); ++i)
        if (passed[i] != 0) rows.push_back(&input.items[i]);
    if (sort) sort_rows(rows, input, *sort);
    return rows;
}

std::vector<std::uint64_t> visible_row_ids(const ListInput& input, const std::optional<SortSpec>& sort) {
    std::vector<std::uint64_t> ids;
    for (const model::Item* item : visible_rows(input, sort)) ids.push_back(item->id);
    return ids;
}

// passes_filters_with compares these words with a filter's choices, so changing one changes which
// choices match.
std::string_view status_word(model::DownloadStatus status) {
    switch (status) {
        case model::DownloadStatus::Queued:
            return "Waiting";
        case model::DownloadStatus::Downloading:
            return "Downloading";
        case model::DownloadStatus::Stopped:
            return "Stopped";
        case model::DownloadStatus::Complete:
            return "Complete";
        case model::DownloadStatus::Error:
            return "Error";
    }
    return "Error";
}

std::string_view source_word(const model::Item& item) {
    return item.torrent || item.remote ? "Torrent" : "Web";
}

// Columns without a plain text here give an empty string; the filters use this function when the
// caller supplies no cell text of its own.
std::string plain_cell_text(const model::Item& item, std::size_t column) {
    switch (column) {
        case kFileNameColumn:
            return item.file_name;
        case kDescriptionColumn:
            return item.description;
        case kSourceColumn:
            return std::string(source_word(item));
        case kSaveToColumn:
            return path_text(item.dest);
        default:
            return {};
    }
}

namespace {

// The text filters' needles, lowered once for a whole pass rather than once per row.
std::array<std::string, kColumns> lowered_needles(const ListView& view) {
    // Needles of columns without a text filter stay empty and are not read.
    std::array<std::string, kColumns> needles;
    for (std::size_t column = 0; column < kColumns; ++column)
        if (view.filters[column].kind == ColumnFilter::Kind::Text)
            needles[column] = extract::lower_text(view.filters[column].text);
    return needles;
}

// A column's cell text lowered, in `scratch` or kept elsewhere.
using LoweredCell = std::function<std::string_view(std::size_t column, std::string& scratch)>;

// A row must pass each filter that counts, and the first one it fails ends the test. `needles`
// must come from the same view.
bool passes_filters_with(const model::Item& item, const ListView& view, bool in_queue,
                         const CellText& cell_text, const std::array<std::string, kColumns>& needles,
                         const LoweredCell& lowered_cell = {}) {
    auto cell = [&](std::size_t column) {
        return cell_text ? cell_text(item, column) : plain_cell_text(item, column);
    };
    std::string scratch;
    // The result may point into `scratch`, which the next call overwrites, so it is searched at
    // once and not kept.
    auto lowered = [&](std::size_t column) -> std::string_view {
        if (lowered_cell) return lowered_cell(column, scratch);
        scratch = extract::lower_text(cell(column));
        return scratch;
    };
    for (std::size_t column = 0; column < kColumns; ++column) {
        const ColumnFilter& filter = view.filters[column];
        // A filter on a hidden column is ignored, though it remains set.
        if (!filter.is_set() || !view.visible[column]) continue;
        if (filter.kind == ColumnFilter::Kind::Text) {
            if (filter.text.empty()) continue;
            if (lowered(column).find(needles[column]) == std::string::npos) return false;
            continue;
        }
        // Queue, status and source are matched by the fixed words here, whatever cell_text would
        // show for them.
        std::string value;
        if (column == kQueueColumn)
            value = in_queue ? "In a queue" : "Not in a queue";
        else if (column == kStatusColumn)
            value = status_word(item.status);
        else if (column == kSourceColumn)
            value = source_word(item);
        else
            value = cell(column);
        // One matching choice is enough, and it must equal the value exactly, letter case
        // included.
        if (std::find(filter.choices.begin(), filter.choices.end(), value) == filter.choices.end())
            return false;
    }
    return true;
}

std::vector<std::uint64_t> ids_of(const std::vector<const model::Item*>& rows) {
    std::vector<std::uint64_t> ids;
    ids.reserve(rows.size());
    for (const model::Item* item : rows) ids.push_back(item->id);
    return ids;
}

std::vector<std::uint64_t> kept_filter_ids(const ListInput& input, const ListView& view,
                                           const CellText& cell_text, SortedOrders* orders, KeptFilter& kept,
                                           const std::unordered_set<std::uint64_t>& queued,
                                           const std::array<std::string, kColumns>& needles) {
    const bool filtered = view.any_filter_set();
    // Made once, not once a row: the row asked is `at`.
    std::size_t at = 0;
    // The first row to ask for a column has it lowered for the whole list, and later rows read
    // their own entry. The scratch string is not needed, as the text is held by `kept`.
    const LoweredCell lowered = [&](std::size_t column, std::string&) {
        if (const auto text = kept.lowered(column, at)) return *text;
        kept.make_column(column, [&](std::size_t p, std::string& out) {
            out += cell_text ? cell_text(input.items[p], column) : plain_cell_text(input.items[p], column);
        });
        return kept.lowered(column, at).value_or(std::string_view{});
    };
    const auto shown = [&](std::size_t position) {
        const model::Item& item = input.items[position];
        if (!matches_tree_choice(input.queues, input.tree, item)) return false;
        if (!filtered) return true;
        // `lowered` reads its row through this variable, so it must be set before the filters run.
        at = position;
        return passes_filters_with(item, view, queued.contains(item.id), cell_text, needles, lowered);
    };
    return ids_of(passed_rows(input, view.sort, kept.passed(input.tree, view, shown), orders));
}

}  // namespace

// Suits testing a single row: the needles are lowered again on each call, whereas
// visible_download_ids lowers them once for the whole list.
bool passes_column_filters(const model::Item& item, const ListView& view, bool in_queue,
                           const CellText& cell_text) {
    return passes_filters_with(item, view, in_queue, cell_text, lowered_needles(view));
}

// The filters first, so that the sort orders only the rows that pass them.
std::vector<std::uint64_t> visible_download_ids(const ListInput& input, const ListView& view,
                                                const CellText& cell_text, SortedOrders* orders,
                                                KeptFilter* kept) {
    std::function<bool(const model::Item&)> keep;
    const auto queued = queued_ids(input.queues);
    const auto needles = lowered_needles(view);
    // The kept filter is used only when it covers these very items; otherwise each row's cells are
    // lowered afresh.
    if (kept && kept->kept_over(input.items))
        return kept_filter_ids(input, view, cell_text, orders, *kept, queued, needles);
    // With no filter set, `keep` stays empty and the tree choice alone decides. The lambda holds
    // references to locals, which is sound because it is used only before this function returns.
    if (view.any_filter_set())
        keep = [&](const model::Item& i) {
            return passes_filters_with(i, view, queued.contains(i.id), cell_text, needles);
        };
    return ids_of(visible_rows(input, view.sort, keep, orders));
}

}  // namespace kzo::app

/*
 * Prepares the lowered texts of the filterable columns on a worker thread. follow, called once per
 * pass, copies the needed values out of the list a slice at a time; after the last slice, start
 * gives the copy to a worker, and hand_to later passes the finished columns to the filter and the
 * sorted orders. The build is shared by both threads: its stop flag asks the worker to give up,
 * and its done flag says that the made columns may be read. A new key, or a wanted column the
 * build lacks, abandons it and begins another.
 */
#include "app/window/main/list/filter_texts_ahead.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/column_cells.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::window {

// The values the columns show, copied from the list on the window's thread.
struct AheadValues {
    // Texts one after another, by position.
    struct Texts {
        std::string text;
        // Where each text ends in the joined string. "ab", "" and "cde" give "abcde" with ends 2,
        // 2 and 5, so at(1) is empty and at(2) starts at 2 and takes 3 characters.
        std::vector<std::uint32_t> ends;

        void push(std::string_view t) {
            text += t;
            ends.push_back(static_cast<std::uint32_t>(text.size()));
        }
        std::string_view at(std::size_t p) const {
            const std::uint32_t begin = p == 0 ? 0 : ends[p - 1];
            return std::string_view(text).substr(begin, ends[p] - begin);
        }
    };
    std::vector<std::optional<std::uint64_t>> sizes;
    std::array<Texts, app::kColumns> texts;  // the stored times and destinations, by column
    // Made on the window's thread: the cells are written with the language's texts as the pass has them.
    ColumnCells cells;
};

namespace {

using Columns = std::array<bool, app::kColumns>;

// A missing value becomes an empty text and is still pushed, which keeps the positions in step
// with the items.
std::string_view stored_text(const std::optional<std::string>& text) {
    return text ? std::string_view(*text) : std::string_view{};
}

void reserve(AheadValues& values, std::size_t count, const Columns& columns) {
    if (columns[app::kSizeColumn]) values.sizes.reserve(count);
    for (std::size_t c = 0; c < app::kColumns; ++c)
        if (columns[c] && c != app::kSizeColumn) values.texts[c].ends.reserve(count);
}

// Adds exactly one entry per item to each wanted column, so a position means the same item in all
// of them, across slices too.
void copy_values(AheadValues& values, std::span<const model::Item> items, const Columns& columns) {
    for (const model::Item& item : items) {
        if (columns[app::kFileNameColumn]) values.texts[app::kFileNameColumn].push(item.file_name);
        if (columns[app::kSizeColumn]) values.sizes.push_back(item.size);
        if (columns[app::kLastTryColumn]) values.texts[app::kLastTryColumn].push(stored_text(item.last_try));
        if (columns[app::kAddedColumn]) values.texts[app::kAddedColumn].push(stored_text(item.added));
        if (columns[app::kSaveToColumn]) values.texts[app::kSaveToColumn].push(item.dest.native());
    }
}

// Runs on the worker, after the last slice was copied. The folder texts are kept under views into
// the copied destinations, which holds only because that string no longer grows.
void write_cell(AheadValues& values, std::size_t column, std::size_t p, std::string& out) {
    switch (column) {
        case app::kFileNameColumn:
            out += values.texts[column].at(p);
            break;
        case app::kSizeColumn:
            values.cells.write_size(out, values.sizes[p]);
            break;
        case app::kSaveToColumn:
            values.cells.write_folder(out, values.texts[column].at(p));
            break;
        // Last Try Date and Added come here; follow lets no other column through.
        default:
            values.cells.write_time(out, values.texts[column].at(p));
            break;
    }
}

}  // namespace

FilterTextsAhead::~FilterTextsAhead() {
    // The worker holds its own shares of the build and the values, so it can still read them after
    // this object lets go.
    if (build_) build_->stop = true;
}

// Returns true while values are left to copy, so the caller knows another pass is needed; false
// once the worker was given its work or when there is nothing to do. The items must be the list
// the key describes, since an equal key continues at the position reached before.
bool FilterTextsAhead::follow(const AheadKey& key, std::span<const model::Item> items, const Columns& shown) {
    Columns wanted{};
    bool any = false;
    for (std::size_t c = 0; c < app::kColumns; ++c) {
        wanted[c] = shown[c] && (ColumnCells::writes(c) || c == app::kFileNameColumn);
        any = any || wanted[c];
    }
    // A build with more columns than now wanted still counts, so hiding a column does not start
    // the work again.
    const auto covered = [&] {
        for (std::size_t c = 0; c < app::kColumns; ++c)
            if (wanted[c] && !build_->columns[c]) return false;
        return true;
    };
    if (!build_ || !(build_->key == key) || !covered()) {
        // Flagged before the pointer is dropped, as the worker's own share would otherwise let it
        // run on for a result nobody takes.
        if (build_) build_->stop = true;
        build_.reset();
        copying_.reset();
        // Lists shorter than the threshold get no build and are left to the filter itself.
        if (!any || items.size() < from_) return false;
        build_ = std::make_shared<Build>();
        build_->key = key;
        build_->columns = wanted;
        copying_ = std::make_shared<AheadValues>();
        copied_ = 0;
        reserve(*copying_, items.size(), wanted);
    }
    // Empty once the copy went to the worker: later passes with the same key stop here.
    if (!copying_) return false;
    // Bounds the copying done in one pass. With a slice of 1000, a list of 2500 is copied as 1000,
    // 1000 and 500, and the third call starts the worker.
    const std::size_t slice = std::min(slice_, items.size() - copied_);
    copy_values(*copying_, items.subspan(copied_, slice), build_->columns);
    copied_ += slice;
    if (copied_ < items.size()) return true;
    // The move leaves copying_ empty, which is what marks the copying as finished.
    start(build_, std::move(copying_));
    return false;
}

void FilterTextsAhead::start(std::shared_ptr<Build> build, std::shared_ptr<AheadValues> values) {
    auto started = workers_.start("filter texts", [build, values, count = build->key.count] {
        for (std::size_t column = 0; column < app::kColumns; ++column) {
            if (!build->columns[column]) continue;
            auto made = app::lowered_column(
                count, [&](std::size_t p, std::string& out) { write_cell(*values, column, p, out); },
                &build->stop);
            // A stopped build returns without setting done, so columns already made for it are
            // never handed out.
            if (!made) return;
            build->made.emplace_back(column, std::make_shared<const app::LoweredColumn>(std::move(*made)));
        }
        // Set after the last column is stored; the release here pairs with the acquire in hand_to
        // and bytes, which makes the whole vector visible to a thread that sees true.
        build->done.store(true, std::memory_order_release);
    });
    // Without a worker the filter makes its columns itself; the build stays, so no pass copies again.
    if (!started)
        log::warn("kzo_ui::list", "filter texts: no thread to make them on: " +
                                      platform::thread_start_failure_text(started.error()));
}

// Gives nothing until the build for this very key is done and the filter is kept over the same
// items. The result counts acceptances, not columns: File Name taken by both the orders and the
// filter counts as two.
std::size_t FilterTextsAhead::hand_to(app::KeptFilter& kept, const AheadKey& key, bool none_running,
                                      app::SortedOrders* orders) {
    if (!build_ || !(build_->key == key) || !build_->done.load(std::memory_order_acquire)) return 0;
    const std::span<const model::Item> items(key.items, key.count);
    if (!kept.kept_over(items)) return 0;
    std::size_t handed = 0;
    for (const auto& [column, made] : build_->made) {
        // The lowered names are the File Name sort's keys too.
        if (column == app::kFileNameColumn && orders && orders->kept_over(items) &&
            orders->take_keys(column, made))
            ++handed;
        // A running download's size may change without a change of the list.
        if (column == app::kSizeColumn && !none_running) continue;
        // Only a column the filter accepts is counted; both sides share the made texts rather than
        // copying them.
        if (kept.take_column(column, made)) ++handed;
    }
    handed_ += handed;
    return handed;
}

std::size_t FilterTextsAhead::bytes() const {
    // Zero until the worker is done, because it may still be adding to the vector summed below.
    if (!build_ || !build_->done.load(std::memory_order_acquire)) return 0;
    std::size_t total = 0;
    for (const auto& [column, made] : build_->made) total += made->bytes();
    return total;
}

}  // namespace kzo::window

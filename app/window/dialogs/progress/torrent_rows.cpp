/*
 * Formats the figures of an item and its torrent into the strings that table cells show, and works
 * out the file choice that a tick leads to. The row builders call the smaller text functions,
 * which translate the wording and format the numbers. Nothing is kept between calls, so they can
 * be made in any order. The strings of a returned row must stay in the order of the columns of the
 * table that shows them.
 */
#include "app/window/dialogs/progress/torrent_rows.hpp"

#include <algorithm>
#include <cstdio>

#include "app/core/view/scheduler.hpp"
#include "app/window/base/window_namespace.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/number_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"

namespace kzo::window {

namespace {

// English is formatted directly with a point; other languages go through the number formatter.
std::string decimal_text(double value, int decimals) {
    if (i18n::active_language_code() == "en") {
        char text[64];
        const int n = std::snprintf(text, sizeof text, "%.*f", decimals, value);
        // snprintf returns the length it wanted to write, not what fitted, so the length is capped
        // at the 63 characters the buffer can hold. A negative return, meaning an error, gives an
        // empty string.
        return std::string(text,
                           n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1) : 0);
    }
    return i18n::format_fixed(*i18n::number_formatter(), value, decimals);
}

std::uint64_t have_count(std::span<const std::uint8_t> have) {
    return static_cast<std::uint64_t>(std::ranges::count_if(have, [](std::uint8_t b) { return b != 0; }));
}

}  // namespace

// The order of the tests matters: an unwanted empty file reads "Skipped", and an empty one is
// settled before the division by its size. Capping `done` at the size keeps the share at or below
// 1, so 1100 bytes of 1000 still read as 100%.
std::string file_done_text(const app::TorrentFileRow& row, std::uint64_t done) {
    if (!row.wanted) return std::string(i18n::translate("Skipped"));
    if (row.size == 0) return i18n::format_percent(1.0, 0);
    const double share = static_cast<double>(std::min(done, row.size)) / static_cast<double>(row.size);
    return i18n::format_percent(share, 1);
}

// Looks up by the row's own `index`, not by its position in the table.
std::uint64_t row_done(const app::TorrentTabData& data, const app::TorrentFileRow& row) {
    return row.index < data.file_done.size() ? data.file_done[row.index] : 0;
}

std::vector<std::string> file_cells(const app::TorrentTabData& data, const app::TorrentFileRow& row) {
    return {row.path, i18n::format_size(row.size), file_done_text(row, row_done(data, row))};
}

// Builds the whole new selection and leaves `rows` as they are. With three wanted files of 10, 20
// and 30 bytes, flipping row 1 gives the indexes of rows 0 and 2, a size of 40 and `all` false.
// `files` holds each row's `index`, not its table position.
std::optional<app::TorrentFileChoice> toggled_choice(std::span<const app::TorrentFileRow> rows,
                                                     std::size_t row) {
    if (row >= rows.size()) return std::nullopt;
    app::TorrentFileChoice choice;
    choice.all = true;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool wanted = i == row ? !rows[i].wanted : rows[i].wanted;
        if (!wanted) {
            choice.all = false;
            continue;
        }
        choice.files.push_back(rows[i].index);
        choice.size += rows[i].size;
    }
    if (choice.files.empty()) return std::nullopt;  // the last wanted file stays
    return choice;
}

// A peer whose client is not known gets an empty cell, so the row keeps its four strings.
std::vector<std::string> peer_cells(const app::TorrentPeerRow& peer) {
    return {peer.address, peer.client.value_or(""), i18n::format_size(peer.received),
            i18n::format_size(peer.sent)};
}

std::vector<std::string> tracker_rows(const std::vector<std::string>& trackers) {
    if (trackers.empty())
        return {std::string(i18n::translate("None: peers come from the DHT and other peers"))};
    return trackers;
}

// Goes over all flags on each call; a caller that already has the count uses the other overload.
std::string pieces_count_text(std::span<const std::uint8_t> have, std::uint32_t piece_length, bool worded) {
    return pieces_count_text(have_count(have), have.size(), piece_length, worded);
}

std::string pieces_count_text(std::uint64_t had, std::uint64_t all, std::uint32_t piece_length, bool worded) {
    const std::string got = i18n::format_count(had);
    const std::string total = i18n::format_count(all);
    const std::string size = i18n::format_size(piece_length);
    // The sentence is translated as a whole with named places, so a translation may put the
    // figures in another order.
    return i18n::format_named(i18n::translate(worded ? "{have} of {total} pieces ({size} each)"
                                                     : "{have} of {total} ({size} each)"),
                              {{"have", got}, {"total", total}, {"size", size}});
}

std::string share_ratio_text(std::uint64_t uploaded, std::uint64_t downloaded) {
    if (downloaded == 0) return decimal_text(0, 2);
    // Both counts become doubles before the division; in integers, 1500 over 1000 would give 1
    // rather than 1.50.
    return decimal_text(static_cast<double>(uploaded) / static_cast<double>(downloaded), 2);
}

std::vector<std::array<std::string, 2>> general_rows(const model::Item& item, const app::TorrentTabData& data,
                                                     bool keep_sharing) {
    // An item without a torrent gets a default spec, so the rows are still all there.
    const model::TorrentSpec spec = item.torrent.value_or(model::TorrentSpec{});
    auto tr = [](std::string_view text) { return std::string(i18n::translate(text)); };
    std::string peers;
    if (data.has_figures)
        peers = i18n::format_named(
            i18n::translate("{live} connected, {known} known"),
            {{"live", i18n::format_count(data.live_peers)}, {"known", i18n::format_count(data.known_peers)}});
    // The amount sent comes from the item's spec in either case; just the divisor of the ratio
    // changes its source.
    const std::uint64_t downloaded = data.has_figures ? data.downloaded : item.downloaded;
    return {
        {tr("Info hash"), spec.hash},
        {tr("Pieces"), pieces_count_text(data.have, data.piece_length, false)},
        {tr("Peers"), peers},
        {tr("Sent"), i18n::format_size(spec.uploaded)},
        {tr("Share ratio"), share_ratio_text(spec.uploaded, downloaded)},
        {tr("Shared for"), app::duration_text(static_cast<double>(spec.seeded_secs))},
        {tr("Saved in"), spec.folder.string()},
        {tr("Sharing"),
         tr(keep_sharing ? "Goes on after the download finishes" : "Stops when the download finishes")},
    };
}

}  // namespace kzo::window

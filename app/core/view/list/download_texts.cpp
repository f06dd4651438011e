/*
 * Turns a download's item and the facts of its run into the words shown for it. The status text
 * asks a chain of helpers in a fixed order; each returns nothing when its case does not apply, and
 * the plain status comes last. The helpers read the item for lasting marks such as damaged or
 * testing, and the run facts for live progress. Nothing is kept between calls, so a text is as
 * fresh as the facts passed in, which for an engine run are first copied out of its snapshot.
 */
#include "app/core/view/list/download_texts.hpp"

#include <algorithm>
#include <cmath>

#include "app/core/view/list/visible_rows.hpp"
#include "engine/net/addresses/url.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/number_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

namespace {

using model::DownloadStatus;

std::string text(std::string_view english) {
    return std::string(i18n::translate(english));
}

std::string filled(std::string_view pattern, std::initializer_list<i18n::NamedValue> values) {
    return i18n::format_named(i18n::translate(pattern), values);
}

// NaN is tested first because std::clamp would hand it back unchanged; it counts as 0.
double clamped(double fraction) {
    return std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
}

std::optional<std::string> percent_of(std::optional<double> fraction) {
    if (!fraction) return std::nullopt;
    return i18n::format_percent(clamped(*fraction), 0);
}

// The archive test of a finished file: percent from its counter, none before the counter is there.
std::optional<std::string> test_phase_text(const RunFacts& run, bool short_form) {
    std::optional<std::string> percent;
    // The counter is in thousandths: 400 gives 0.4 and shows as 40%, and a value above 1000 is
    // held at 100%.
    if (run.test_thousandths)
        percent = i18n::format_percent(std::min<std::uint32_t>(*run.test_thousandths, 1000) / 1000.0, 0);
    if (short_form) return checking_text(percent ? *percent : "...");
    if (!percent) return text("Testing the archive...");
    return filled("Testing the archive... ({percent})", {{"percent", *percent}});
}

// An address that is only a site's root: "/" as its path, no query, no fragment.
bool is_site_root(std::string_view candidate) {
    // Text that does not parse is not a root, so download_source_text accepts it as a page.
    const std::optional<net::Url> address = net::Url::parse(candidate);
    if (!address) return false;
    const net::ParsedUrl& parts = address->parts();
    return parts.path == "/" && !parts.query && !parts.fragment;
}

std::string status_by_state(const model::Item& item, const RunFacts& run) {
    switch (item.status) {
        case DownloadStatus::Complete:
            return text("Complete");
        case DownloadStatus::Error:
            return text("Error");
        case DownloadStatus::Queued:
            // A magnet waits for its file list from peers before it is a torrent.
            if (!item.torrent && !item.remote && model::is_magnet(item.url))
                return text("Looking for peers...");
            // A queued download that already has bytes goes on to the percentage below, so a
            // partly fetched file keeps showing how far it came.
            if (item.downloaded == 0) return text("Waiting");
            break;
        case DownloadStatus::Downloading:
        case DownloadStatus::Stopped:
            break;
    }
    // While downloading, the count of the last tick is preferred, so the text changes at the pace
    // of the ticks and not with each frame. In other states that count is ignored, even if one is
    // still set.
    const std::uint64_t bytes =
        item.status == DownloadStatus::Downloading && run.tick_bytes ? *run.tick_bytes : item.downloaded;
    // Without a fraction to show, the text falls back to a word for a queued or stopped download,
    // and to the size so far for a running one, which is empty before the first byte.
    if (const std::optional<double> fraction = progress_fraction(item, bytes))
        return i18n::format_percent(*fraction, 2);
    if (item.status == DownloadStatus::Queued) return text("Waiting");
    if (item.status == DownloadStatus::Stopped) return text("Stopped");
    return bytes > 0 ? progress_size_text(bytes) : std::string();
}

}  // namespace

SnapshotFacts snapshot_facts(const engine::Snapshot& snapshot) {
    SnapshotFacts facts;
    facts.state = snapshot.state;
    if (snapshot.detail.after_fraction) facts.phase_fraction = *snapshot.detail.after_fraction;
    facts.total = snapshot.size;
    facts.done = snapshot.bytes_done;
    facts.service = snapshot.detail.service;
    if (snapshot.detail.service_fraction) facts.service_fraction = *snapshot.detail.service_fraction;
    facts.current_url = snapshot.current_url;
    return facts;
}

// The first text that applies wins, so the order is the priority. The torrent check stands before
// the phase text because both answer to the Verifying state, and a torrent's progress comes from
// its piece counts, not from the phase fraction. The damaged and checksum texts must come before
// the plain status, which would otherwise show "Complete" for those items.
std::string download_status_text(const model::Item& item, const RunFacts& run) {
    if (item.move_from) return text("Moving...");
    if (auto debrid = debrid_progress_text(item, run)) return std::move(*debrid);
    if (auto check = torrent_check_text(item, run)) return std::move(*check);
    if (auto phase = progress_phase_text(item, run, true)) return std::move(*phase);
    if (auto damaged = damaged_text(item, true)) return std::move(*damaged);
    if (auto warning = checksum_warning_text(item, true)) return std::move(*warning);
    return status_by_state(item, run);
}

std::string progress_size_text(std::uint64_t bytes) {
    std::string size = i18n::format_size(bytes);
    // Only the English text gets the second blank; in other languages the size is returned as
    // format_size wrote it.
    if (i18n::active_language_code() != i18n::kEnglishCode) return size;
    if (const std::size_t blank = size.find(' '); blank != std::string::npos) size.insert(blank, 1, ' ');
    return size;
}

std::optional<std::string> torrent_check_text(const model::Item& item, const RunFacts& run) {
    if (!item.torrent) return std::nullopt;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    // Without a run, the kept piece counts are the sign that a check is going on; with a run, its
    // snapshot must say Verifying, and kept counts are ignored.
    if (!run.live_run) {
        if (!run.stored_check) return std::nullopt;
        std::tie(done, total) = *run.stored_check;
    } else {
        if (!run.snapshot || run.snapshot->state != engine::RunState::Verifying) return std::nullopt;
        done = run.snapshot->done;
        total = run.snapshot->total.value_or(0);
    }
    // A total of 0 also stands for an unknown one and gives 0% instead of a division by zero. 3 of
    // 4 gives 75%, and a count beyond the total stays at 100%.
    const double fraction =
        total == 0 ? 0.0 : std::min(static_cast<double>(done) / static_cast<double>(total), 1.0);
    return checking_text(i18n::format_percent(fraction, 0));
}

std::optional<std::string> progress_phase_text(const model::Item& item, const RunFacts& run,
                                               bool short_form) {
    // The archive test is decided by the item alone and needs no snapshot, so it is looked at
    // before the snapshot is required.
    if (item.testing && item.status == DownloadStatus::Complete) return test_phase_text(run, short_form);
    if (!run.snapshot) return std::nullopt;
    const engine::RunState state = run.snapshot->state;
    if (state != engine::RunState::Verifying && state != engine::RunState::Merging) return std::nullopt;
    const std::optional<std::string> percent = percent_of(run.snapshot->phase_fraction);
    const bool verifying = state == engine::RunState::Verifying;
    if (short_form) {
        // Before a fraction is known, the short form puts "..." in the place of the percentage,
        // while the long form switches to a text without one.
        const std::string shown = percent ? *percent : "...";
        return verifying ? checking_text(shown) : filled("Merging {percent}", {{"percent", shown}});
    }
    if (!percent) return text(verifying ? "Verifying..." : "Merging...");
    return filled(verifying ? "Verifying... ({percent})" : "Merging... ({percent})", {{"percent", *percent}});
}

// A torrent transfer's own facts take precedence over the snapshot. Once that transfer has
// finished or has named no service yet, the result is none, without a look at the snapshot, and
// the status text moves on to its next case.
std::optional<std::string> debrid_progress_text(const model::Item& /*item*/, const RunFacts& run) {
    if (!run.live_run) return std::nullopt;
    std::string_view service;
    std::optional<double> fraction;
    if (run.debrid) {
        if (run.debrid->finished || !run.debrid->service) return std::nullopt;
        service = *run.debrid->service;
        fraction = run.debrid->fraction;
    } else {
        if (!run.snapshot || !run.snapshot->service) return std::nullopt;
        service = *run.snapshot->service;
        fraction = run.snapshot->service_fraction;
    }
    const std::string percent = fraction ? i18n::format_percent(*fraction, 2) : std::string("...");
    return filled("{percent} at {service}", {{"percent", percent}, {"service", service}});
}

std::optional<std::string> damaged_text(const model::Item& item, bool short_form) {
    // A file being tested again gives way to the test's progress; the mark shows once more if it
    // is still set after the test.
    if (!item.damaged || item.status != DownloadStatus::Complete || item.testing) return std::nullopt;
    return text(short_form
                    ? "Damaged"
                    : "Damaged: its archive test found errors. Right-click → Redownload downloads it again");
}

std::optional<std::string> checksum_warning_text(const model::Item& item, bool short_form) {
    // Damaged rules this text out, so at most one of the two warnings applies to an item,
    // whichever is asked for first.
    if (!item.checksum_warning || item.status != DownloadStatus::Complete || item.testing || item.damaged)
        return std::nullopt;
    if (short_form) return text("Checksum warning");
    return filled(
        "Downloaded, but the server's {algorithm} checksum didn't match; the file may still be fine. Check "
        "it if "
        "it matters",
        {{"algorithm", model::hash_algo_display_name(*item.checksum_warning)}});
}

std::string checking_text(std::string_view percent) {
    return filled("Checking {percent}", {{"percent", percent}});
}

// The result is a view into the item or the run facts, so both must outlive it and stay unchanged
// while it is used. The candidates are held by pointer for the same reason: copies would leave the
// view dangling.
std::optional<std::string_view> download_source_text(const model::Item& item, const RunFacts& run) {
    if (item.video || item.gallery) return std::string_view(item.url);
    std::optional<std::string_view> first;
    for (const std::optional<std::string>* candidate : {&item.page, &run.request_referer, &item.referer}) {
        if (!*candidate || (*candidate)->empty()) continue;
        const std::string_view page = **candidate;
        if (!is_site_root(page)) return page;
        // Only the first bare root is remembered. If the page is a root and the request referer a
        // full page, the referer is returned; if all are roots, the page is.
        if (!first) first = page;
    }
    return first;
}

}  // namespace kzo::app

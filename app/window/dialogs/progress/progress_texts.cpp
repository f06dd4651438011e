/*
 * Turns the state of a download and its run into the strings, the run button and the yes/no
 * choices its window shows. The functions keep no state; they read the item, the facts and the
 * snapshot on each call. Two different tests tell when a transfer has ended: is_finishing drives
 * the status text and transfer_over empties the rate. The kind of failure, found in one place,
 * decides both the web page case and the wide error, and the status text then shortens itself when
 * the wide error is shown.
 */
#include "app/window/dialogs/progress/progress_texts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/net/error_texts.hpp"
#include "engine/request/send_request.hpp"
#include "i18n/message_format.hpp"
#include "i18n/number_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"

namespace kzo::window {

namespace {

using model::DownloadStatus;
using net::ConnectionState;

// An unknown size or a size of 0 does not count as received. More bytes than the size do.
bool all_received(const engine::Snapshot& s) {
    return s.size && *s.size >= 1 && s.bytes_done >= *s.size;
}

// A live run has no failure kind, whatever was recorded. Otherwise the recorded last failure comes
// before the error in the snapshot, and only a download error there has a kind.
std::optional<engine::FailureKind> failure_kind(const app::ProgressFacts& facts) {
    if (facts.live_run) return std::nullopt;
    if (facts.last_failure) return facts.last_failure->kind();
    if (facts.snapshot && facts.snapshot->error && facts.snapshot->error->download())
        return facts.snapshot->error->download()->kind();
    return std::nullopt;
}

// One receiving connection is enough; no snapshot or no rows gives false.
bool receiving(const app::ProgressFacts& facts) {
    if (!facts.snapshot) return false;
    return std::ranges::any_of(facts.snapshot->rows, [](const engine::ConnectionRow& r) {
        return r.state == ConnectionState::Receiving;
    });
}

}  // namespace

std::string progress_title(std::string_view file_name, std::optional<double> fraction) {
    const std::string name = i18n::isolate_text(U'\u2068', file_name);
    if (!fraction) return name;
    // Cut down, so 0.999 shows 99% and 100% needs a fraction of at least 1. The clamp keeps a
    // negative or huge value within what the integer cast can take.
    const double percent = std::clamp(std::floor(*fraction * 100.0), 0.0, 4294967295.0);
    return std::to_string(static_cast<std::uint64_t>(percent)) + "% " + name;
}

// A connection still marked Receiving does not hold this back, unlike in transfer_over. With 1000
// of 1000 bytes done and one row Receiving, this is true while transfer_over is false. With no
// rows at all, a full byte count is enough.
bool is_finishing(const std::optional<engine::Snapshot>& snapshot) {
    if (!snapshot) return false;
    if (snapshot->state == engine::RunState::Finishing) return true;
    if (!all_received(*snapshot)) return false;
    return std::ranges::none_of(snapshot->rows, [](const engine::ConnectionRow& r) {
        return r.state == ConnectionState::Connecting;
    });
}

bool transfer_over(const engine::Snapshot& s) {
    using engine::RunState;
    // These phases end the transfer whatever the byte count says, so they also cover a download of
    // unknown size.
    if (s.state == RunState::Verifying || s.state == RunState::Merging || s.state == RunState::Finishing)
        return true;
    if (!all_received(s)) return false;
    return std::ranges::none_of(s.rows, [](const engine::ConnectionRow& r) {
        return r.state == ConnectionState::Connecting || r.state == ConnectionState::Receiving;
    });
}

bool sent_a_web_page(const model::Item& item, const app::ProgressFacts& facts) {
    return item.status == DownloadStatus::Error && failure_kind(facts) == engine::FailureKind::GotWebPage;
}

// A video with parts qualifies whatever its failure kind, even when none is known; other downloads
// need one of the two kinds.
bool shows_wide_error(const model::Item& item, const app::ProgressFacts& facts) {
    if (item.status != DownloadStatus::Error) return false;
    const auto kind = failure_kind(facts);
    if (kind == engine::FailureKind::GotWebPage || kind == engine::FailureKind::NotTheFile) return true;
    return item.video && !item.video->parts.empty();
}

// The first match wins, so the order matters: a live recording or its saving, then a torrent
// check, then a phase text, and only then the item's status. Moving the switch up would hide those
// phases behind "Receiving data..." or "Connecting...".
std::string progress_status_text(const model::Item& item, const app::ProgressFacts& facts,
                                 const app::RunFacts& run, double speed) {
    if (facts.video && facts.live_run) {
        if (facts.video->code == 0) return std::string(i18n::translate("Recording..."));
        if (facts.video->code == 1) return std::string(i18n::translate("Saving..."));
    }
    if (auto check = app::torrent_check_text(item, run)) return *check;
    if (auto phase = app::progress_phase_text(item, run, false)) return *phase;
    switch (item.status) {
        case DownloadStatus::Queued:
            return std::string(i18n::translate("Waiting"));
        case DownloadStatus::Downloading:
            if (auto debrid = app::debrid_progress_text(item, run)) return *debrid;
            // Tested before receiving(), because a row can still be Receiving when every byte is
            // in. Torrents skip this test.
            if (!item.torrent && is_finishing(facts.snapshot))
                return std::string(i18n::translate("Finishing..."));
            // A video or torrent may have no receiving row in the snapshot, so a positive speed
            // during a live run counts as receiving too.
            if (receiving(facts) || ((item.video || item.torrent) && facts.live_run && speed > 0))
                return std::string(i18n::translate("Receiving data..."));
            return std::string(i18n::translate("Connecting..."));
        case DownloadStatus::Stopped:
            return std::string(i18n::translate("Paused"));
        case DownloadStatus::Complete:
            return std::string(i18n::translate("Complete"));
        case DownloadStatus::Error:
            break;
    }
    // The wide error text carries the details in this case, so the row holds the bare word.
    if (shows_wide_error(item, facts)) return std::string(i18n::translate("Error"));
    const std::string error = item.error ? *item.error : std::string(i18n::translate("unknown"));
    return i18n::format_named(i18n::translate("Error: {error}"), {{"error", error}});
}

std::string downloaded_text(std::uint64_t done, std::optional<double> fraction) {
    std::string out = app::size_text(done);
    if (!fraction) return out;
    if (i18n::is_english()) {
        char percent[64];
        // English writes the percentage itself, scaled by 100: 0.456 gives "45.60 %". Other
        // languages pass the unscaled fraction to format_percent, which must not be multiplied
        // first.
        std::snprintf(percent, sizeof percent, "%.2f %%", *fraction * 100.0);
        return out + " ( " + percent + " )";
    }
    return out + " ( " + i18n::format_percent(*fraction, 2) + " )";
}

std::uint64_t progress_bytes_done(const model::Item& item, const app::ProgressFacts& facts) {
    // A live run without a snapshot yet still uses the item's figure.
    if (facts.live_run && facts.snapshot) return facts.snapshot->bytes_done;
    return item.downloaded;
}

std::string transfer_rate_text(const model::Item& item, const app::ProgressFacts& facts, double speed,
                               bool with_limit) {
    if (item.status != DownloadStatus::Downloading) return {};
    // A torrent keeps its rate even with all bytes received.
    if (!item.torrent && facts.snapshot && transfer_over(*facts.snapshot)) return {};
    // Without a live run the rate is shown as zero, whatever `speed` holds.
    std::string rate = app::format_speed(facts.live_run ? speed : 0.0);
    if (!with_limit || !facts.shown_limit) return rate;
    const std::string limit = app::format_speed_kb(facts.shown_limit->bytes_per_sec);
    const std::string_view pattern =
        facts.shown_limit->for_all ? "{rate} (limit for all downloads: {limit})" : "{rate} (limit: {limit})";
    return i18n::format_named(i18n::translate(pattern), {{"rate", rate}, {"limit", limit}});
}

// The video cases come first, so they override the item's status. During saving (code 1) the
// button keeps the caption "Stop and save" but is disabled and has no action; `stop_and_save`
// stays true in both cases, which the window uses to size the button.
RunButton run_button(const model::Item& item, const app::ProgressFacts& facts) {
    using K = app::ProgressActionKind;
    if (facts.live_run && facts.video && facts.video->code == 0)
        return {"Stop and save", K::Pause, true, false, true};
    if (facts.live_run && facts.video && facts.video->code == 1)
        return {"Stop and save", K::None, false, false, true};
    switch (item.status) {
        case DownloadStatus::Downloading: {
            const bool plain = !item.video && !item.torrent && !item.gallery;
            const engine::Snapshot* s = facts.snapshot ? &*facts.snapshot : nullptr;
            // Keeping the bytes so far is offered only for a plain download of unknown size with
            // something received. 5000 bytes with no size gives "Stop and keep"; the same bytes
            // with a size of 9000 give "Pause".
            const bool keep = plain && facts.live_run && s != nullptr &&
                              s->state == engine::RunState::Downloading && !s->size && s->bytes_done > 0;
            if (keep) return {"Stop and keep", K::StopAndKeep, true, true, false};
            return {"Pause", K::Pause, true, false, false};
        }
        case DownloadStatus::Stopped:
        case DownloadStatus::Error:
            return {"Resume", K::Resume, true, false, false};
        case DownloadStatus::Queued:
        case DownloadStatus::Complete:
            break;
    }
    // Queued and complete downloads get a disabled "Pause", so the button stays in its place.
    return {"Pause", K::None, false, false, false};
}

// Only the protocol case puts a value into its text; a reason without its own text ends in the
// general sentence.
std::string helper_fetch_text(const app::HelperFetch& fetch) {
    using Why = app::HelperFetch::Why;
    switch (fetch.why) {
        case Why::Live:
            return std::string(i18n::translate("yt-dlp downloads it itself: a live stream"));
        case Why::InPieces:
            return std::string(i18n::translate("yt-dlp downloads it itself: a stream in pieces"));
        case Why::Protocol:
            return i18n::format_named(i18n::translate("yt-dlp downloads it itself: {protocol}"),
                                      {{"protocol", fetch.protocol}});
        case Why::Protected:
            return std::string(i18n::translate("yt-dlp downloads it itself: protected (DRM)"));
        case Why::Other:
            break;
    }
    return std::string(i18n::translate("yt-dlp downloads it itself"));
}

// An idle connection has an empty text. A retry or failure without a recorded error leaves the
// part after the colon empty.
std::string connection_info_text(const engine::ConnectionRow& row) {
    switch (row.state) {
        case ConnectionState::Connecting:
            return std::string(i18n::translate("Connecting..."));
        case ConnectionState::Receiving:
            return std::string(i18n::translate("Receiving data..."));
        case ConnectionState::Retrying:
            return i18n::format_named(
                i18n::translate("Retrying: {error}"),
                {{"error", row.error ? engine::failure_text(*row.error) : std::string()}});
        case ConnectionState::Idle:
            return {};
        case ConnectionState::Failed:
            return i18n::format_named(
                i18n::translate("Error: {error}"),
                {{"error", row.error ? engine::failure_text(*row.error) : std::string()}});
        case ConnectionState::Limited: {
            // A missing limit record counts as 0 connections and an empty host.
            const std::uint32_t n = row.limit ? row.limit->n : 0;
            // U+2066 starts a left-to-right isolate, so the host name keeps its order inside
            // right-to-left text.
            const std::string host =
                i18n::isolate_text(U'\u2066', row.limit ? row.limit->host : std::string());
            return i18n::format_named(
                i18n::plural_text(n, "{host} allows {n} connection", "{host} allows {n} connections"),
                {{"host", host}});
        }
    }
    return {};
}

}  // namespace kzo::window

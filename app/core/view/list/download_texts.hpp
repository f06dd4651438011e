#pragma once
// The words the interface shows about one download's state: the status text of the list's Status column
// (and of every window that shows a status), the downloaded-size text, the after-step texts (archive test,
// verifying, merging, a torrent's piece check, a debrid service fetching the file), and the damaged and
// checksum-warning texts. Pure functions of the item and what its run shows now (`RunFacts`, which the caller
// fills: the item alone knows nothing of its run); evaluated every frame, they allocate only the text they
// return. Every text is translated; percentages come from i18n::format_percent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/request/running.hpp"
#include "model/item.hpp"

namespace kzo::app {

// What a debrid service's torrent transfer reported, copied under its lock.
struct DebridFacts {
    std::optional<std::string> service;  // none: no state from the service yet
    std::optional<double> fraction;      // 0 to 1
    bool finished = false;
};

// What the run's latest snapshot shows.
struct SnapshotFacts {
    engine::RunState state = engine::RunState::Starting;  // Verifying is also a torrent's piece check
    std::optional<double> phase_fraction;                 // of verifying or merging, 0 to 1
    std::optional<std::uint64_t> total;
    std::uint64_t done = 0;
    std::optional<std::string> service;  // a debrid service fetching the file
    std::optional<double> service_fraction;
    std::optional<std::string> current_url;  // the address the run fetches now
};

// What a download's running work shows beyond its item; the default is a download at rest.
struct RunFacts {
    bool live_run = false;              // a task runs it
    std::optional<DebridFacts> debrid;  // the run is a debrid service's torrent transfer
    std::optional<SnapshotFacts> snapshot;
    // A torrent's piece check (done, total) kept while the torrent has no run.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> stored_check;
    std::optional<std::uint32_t> test_thousandths;  // the archive test's progress, 0 to 1000
    std::optional<std::uint64_t> tick_bytes;     // the downloaded count noted at the last quarter-second tick
    std::optional<std::string> request_referer;  // the Referer the download's requests carry
};

// What the status texts read of an engine snapshot (a debrid transfer's service state comes this way too).
SnapshotFacts snapshot_facts(const engine::Snapshot& snapshot);

// The Status column's text: moving, a debrid fetch, a piece check, an after-step, damaged, a checksum
// warning, then by status ("Complete", "Error", "Waiting", a percentage with two decimals, "Stopped", the
// size so far).
std::string download_status_text(const model::Item& item, const RunFacts& run);
// format_size of the bytes; in English with the first blank doubled ("1.50  MB").
std::string progress_size_text(std::uint64_t bytes);
// "Checking {percent}" of a torrent's piece check; none when it is not checking.
std::optional<std::string> torrent_check_text(const model::Item& item, const RunFacts& run);
// The archive test of a finished file, or verifying or merging; short: "Checking 40%", "Merging ...", long:
// "Testing the archive... (40%)", "Verifying...".
std::optional<std::string> progress_phase_text(const model::Item& item, const RunFacts& run, bool short_form);
// "{percent} at {service}" while a debrid service fetches the file.
std::optional<std::string> debrid_progress_text(const model::Item& item, const RunFacts& run);
// A finished download whose archive test found errors (not while it is tested again).
std::optional<std::string> damaged_text(const model::Item& item, bool short_form);
// A finished download whose server checksum did not match (not while tested, nor when damaged).
std::optional<std::string> checksum_warning_text(const model::Item& item, bool short_form);
// "Checking {percent}".
std::string checking_text(std::string_view percent);
// The page a download came from: a video's or gallery's own address, else the first of its page, request
// referer and referer that is a real page (not a bare site root), else the first of them; none without one.
std::optional<std::string_view> download_source_text(const model::Item& item, const RunFacts& run);

}  // namespace kzo::app

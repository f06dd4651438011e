#pragma once
// The texts and choices of a download's progress window, pure functions of the download, what its run
// shows now and the window's record: the title, the status, downloaded and transfer rate rows, when the
// wide error text replaces the rows, the run button's caption and action, and a connection's state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/view/commands.hpp"
#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "engine/request/running.hpp"
#include "model/item.hpp"

namespace kzo::window {

// "NN% name" with the whole percentage cut down, or the name alone while the fraction is not known; the name
// is isolated as a first-strong run.
std::string progress_title(std::string_view file_name, std::optional<double> fraction);

// The transfer is over but the download is not done yet: the finishing phase, or every byte of a known
// total received and no connection still connecting.
bool is_finishing(const std::optional<engine::Snapshot>& snapshot);
// The transfer is over for the rate row: verifying, merging, finishing, or all of a known total received and
// every connection past receiving.
bool transfer_over(const engine::Snapshot& snapshot);

// A failed download shows its whole error under the Status row: its run ended with a web page for the file
// or a short body the browser had reported, or it is a video with parts.
bool shows_wide_error(const model::Item& item, const app::ProgressFacts& facts);
// Whether the run ended with the site's web page instead of the file ("Open in browser" is offered).
bool sent_a_web_page(const model::Item& item, const app::ProgressFacts& facts);

std::string progress_status_text(const model::Item& item, const app::ProgressFacts& facts,
                                 const app::RunFacts& run, double speed);
// The size done, then " ( 45.60 % )" while the fraction is known.
std::string downloaded_text(std::uint64_t done, std::optional<double> fraction);
// The bytes the download has now: its run's latest figure while it runs, else the list's.
std::uint64_t progress_bytes_done(const model::Item& item, const app::ProgressFacts& facts);
// Empty unless the download runs and receives; the limit in force follows the rate.
std::string transfer_rate_text(const model::Item& item, const app::ProgressFacts& facts, double speed,
                               bool with_limit);

// The run button for the download as it is now.
struct RunButton {
    std::string_view caption;  // English
    app::ProgressActionKind action = app::ProgressActionKind::None;
    bool enabled = true;
    bool stop_and_keep = false;  // "Stop and keep" is offered
    bool stop_and_save = false;  // "Stop and save" is offered
};
RunButton run_button(const model::Item& item, const app::ProgressFacts& facts);

// The Info column of a connection row.
std::string connection_info_text(const engine::ConnectionRow& row);

// The status page's line for a video that yt-dlp fetches itself, saying why.
std::string helper_fetch_text(const app::HelperFetch& fetch);

}  // namespace kzo::window

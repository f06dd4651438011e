#pragma once
// What the application keeps for starting downloads: the in-memory facts of each list download, the
// download limit's waiting ids, the user's stops, the place lookup's marks and the speed shares. The kinds
// whose components come later start through their ports.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/ports/torrent_tabs.hpp"
#include "app/core/view/commands/command_state.hpp"
#include "app/core/view/commands/progress_window.hpp"
#include "app/core/view/commands/window_records.hpp"
#include "app/core/view/jobs/install_failure.hpp"
#include "app/core/view/list/live_item.hpp"
#include "engine/net/http/allowed_cert.hpp"
#include "engine/resolve/first_answer.hpp"
#include "model/queue.hpp"
#include "tools/helpers/tool_records.hpp"

namespace kzo::tools {
struct FirstLookup;
}  // namespace kzo::tools

namespace kzo::app {

struct RenameCheckSlot;  // the window door's

// A speed limit handed to a run: whether it limits, and at how many bytes per second.
struct LimitPair {
    bool on = false;
    std::uint64_t bytes_per_sec = 0;
    bool operator==(const LimitPair&) const = default;
};

// What a helper-program run started with: the limits it should run with then, and the pair handed to it
// (lowered to its share of the shared cap).
struct RunLimit {
    SpeedLimits limits;
    LimitPair handed;
    bool operator==(const RunLimit&) const = default;
};

// The helper programs the program keeps copies of; their names are shown as they are.
using tools::ToolKind;
std::string_view helper_name(ToolKind kind);

// What a look-up of a newer helper answered: the newer version, none newer, or why it could not look (the
// fetch's failure, worded as the download's log line is written, or what the look-up threw).
struct HelperLookupAnswer {
    enum class Kind : std::uint8_t { Newer, NoNewer, Failed };
    Kind kind = Kind::NoNewer;
    std::string text;                       // the version (Newer); what the look-up threw (Failed)
    std::optional<InstallFailure> failure;  // Failed: the fetch's
};
// Failed's problem and advice in the interface language, or what the look-up threw.
std::string helper_lookup_failure_text(const HelperLookupAnswer& answer);
// Filled by the look-up on its own thread, taken by the tick.
struct HelperLookupSlot {
    std::mutex mutex;
    std::optional<HelperLookupAnswer> answer;
};
// A failed download parked until the look-up ends; it shows as Downloading without a run meanwhile.
struct HelperUpdateWait {
    ToolKind helper = ToolKind::YtDlp;
    std::string former_error;
    std::shared_ptr<HelperLookupSlot> slot;
    std::function<void()> release;  // lets the look-up go when the wait is dropped before its answer
};

struct StartState {
    std::map<std::uint64_t, ItemMemory> memory;  // by download id

    // The download limit: reached, and the ids it holds back in arrival order.
    bool limit_reached = false;
    std::vector<std::uint64_t> limit_waiting;

    std::set<std::uint64_t> stopped_ids;
    std::set<std::uint64_t> stopping_ids;

    // The place lookup: ids whose free destination is settled, ids being looked up, and the starts that
    // wait for an answer (with their show flag).
    std::set<std::uint64_t> place_known;
    std::set<std::uint64_t> looking;
    std::map<std::uint64_t, bool> pending_starts;

    std::map<std::uint64_t, engine::FirstAnswer> first_answers;
    std::map<std::uint64_t, std::vector<net::AllowedCert>> cert_allowed_once;
    // Downloads the user started: a certificate refusal of theirs is put to the user (the tick's own
    // restarts are not).
    std::set<std::uint64_t> cert_prompt_ids;
    std::set<std::uint64_t> show_progress_ids;
    std::vector<ProgressWindowState> progress_windows;  // in the order they were asked for
    std::set<std::uint64_t> minimized_progress;
    // The progress windows' questions whether a download's file must keep its name, by download id.
    std::map<std::uint64_t, std::shared_ptr<RenameCheckSlot>> rename_checks;

    // Speed shares of helper-program runs: the cap in bytes per second (0: off), what each run started
    // with and the user's per-download overrides.
    std::uint64_t shared_cap = 0;
    std::map<std::uint64_t, RunLimit> run_limits;
    std::map<std::uint64_t, std::uint64_t> limit_overrides;

    // Downloads parked until a look-up of a newer helper ends, and those restarted once after one (a
    // second failure of these stands).
    std::map<std::uint64_t, HelperUpdateWait> helper_update_waits;
    std::set<std::uint64_t> retried_after_update;
    // The helper version each helper-program run started with, for the outdated-helper check.
    std::map<std::uint64_t, std::string> started_helper_version;

    // What a look-up already read of a new video, taken by its first start.
    std::map<std::uint64_t, std::shared_ptr<const tools::FirstLookup>> first_lookups;

    std::optional<PendingQueuePick> queue_pick;
    bool private_notice_asked = false;  // the request intake shows the notice once
};

}  // namespace kzo::app

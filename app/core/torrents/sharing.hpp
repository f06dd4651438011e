#pragma once
// The torrent work of each pass while a session runs: the bytes a download sent and the seconds it shared
// are added to its saved totals, and sharing stops once the share ratio or the sharing time reaches its
// limit. Only table look-ups: the engine's work goes to the runtime.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/view/list/item_runtime.hpp"
#include "app/core/view/list/status_change.hpp"
#include "model/item.hpp"
#include "model/settings.hpp"
#include "torrent/session.hpp"

namespace kzo::app {

struct SharingState {
    std::optional<std::chrono::steady_clock::time_point> seeding_clock;
    std::map<std::string, std::uint64_t> upload_baselines;
    // Stops under way, each set once the engine answered: a torrent still sharing then is asked again.
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> stopping;
    // The own upload limit each torrent without a run was given last in the current session.
    std::map<std::string, std::optional<std::uint64_t>> told_limits;
    std::optional<std::chrono::steady_clock::time_point> figures_saved_at;
    std::vector<std::string> live_keys;  // the session's keys at the last pass, sorted
    // Torrents whose pieces are checked again on request, and whether the check's end is logged.
    std::map<std::string, bool> checking;
    bool any_checking = false;  // a torrent of the session checked its pieces at the last pass
    // Some download may still show a session's peers or upload speed: only a session's pass sets them.
    bool figures_shown = false;
};

// Without a session no torrent has peers or sends; once cleared, a pass without one walks nothing.
void clear_live_figures(LiveSide& live, SharingState& state);

// Whole seconds since the last pass, the fraction carried over.
std::uint64_t advance_seeding_clock(SharingState& state, std::chrono::steady_clock::time_point now);

struct SharingStop {
    std::string key;
    std::size_t item = 0;  // index in the list
    std::shared_ptr<std::atomic<bool>> answered = std::make_shared<std::atomic<bool>>(false);
};

// Adds the totals and decides the stops (logged on their items); true when the list should be saved. The
// peers and sending speeds the session shows go to the list's live side.
bool update_torrent_figures(std::vector<model::Item>& items, LiveSide& live,
                            const torrent::TorrentSession& session, const model::Settings& settings,
                            SharingState& state, std::uint64_t seconds,
                            std::chrono::steady_clock::time_point now, std::uint64_t unix_now,
                            std::vector<SharingStop>& stops);

enum class CheckTask { Stop, Pause };
// What the end of a check asks for a download: the stop or pause of its torrent, and its new status.
struct CheckOutcome {
    std::optional<CheckTask> task;
    std::optional<StatusChange> status;
    bool operator==(const CheckOutcome&) const = default;
};
struct CheckEnd {
    std::uint64_t id = 0;
    std::string key;
    CheckOutcome outcome;
};

// What the end of a check asks of the core.
struct CheckSeams {
    std::function<bool(const model::Item&)> in_use;  // moved, renamed or acted on now
    std::function<bool(std::uint64_t id)> has_run;   // the download runs
};

// The checks asked for that the session finished since the last pass: logged, their bytes and status
// written on their downloads, and the stop or pause and status each needs; true when the list should be
// saved. After
// update_torrent_figures, whose keys it uses.
bool end_torrent_checks(std::vector<model::Item>& items, const torrent::TorrentSession& session,
                        const model::Settings& settings, SharingState& state, const CheckSeams& seams,
                        std::uint64_t unix_now, std::vector<CheckEnd>& ends);

// A torrent's own upload limit (bytes a second, none for no limit of its own) the engine is to be given.
struct LimitChange {
    std::string key;
    std::optional<std::uint64_t> upload;
};

// The torrents of the session without a run whose stored upload limit the engine was not given yet, each
// once until it changes. After update_torrent_figures, whose keys it uses.
std::vector<LimitChange> torrent_limit_changes(const std::vector<model::Item>& items, SharingState& state,
                                               const std::function<bool(std::uint64_t id)>& has_run);

// No download limit of its own and the stored upload limit; a torrent the session lost is left as it is.
void tell_torrent_limit(torrent::TorrentSession& session, const LimitChange& change);

// What the end of a check does to a download without a run: its bytes and sizes written, Complete only
// when every byte of a known total is there (a Complete one short of it is Stopped), and the stop or pause
// it needs.
CheckOutcome end_check_on(model::Item& item, std::uint64_t have, std::uint64_t total, bool report,
                          bool sharing_goes_on);

// "2 h 5 min", "3 min 20 s", "45 s".
std::string sharing_time_text(std::uint64_t seconds);

}  // namespace kzo::app

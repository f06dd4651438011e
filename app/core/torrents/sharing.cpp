/*
 * Keeps the saved sharing totals of listed torrents in step with the session and decides when
 * sharing ends. In a pass update_torrent_figures comes first, fed with the whole seconds from
 * advance_seeding_clock: it refreshes the sorted live_keys that end_torrent_checks and
 * torrent_limit_changes search afterwards. Stops, check ends and limit changes are handed back as
 * lists for the caller to carry out; only tell_torrent_limit changes the session itself.
 * SharingState carries counters, pending stops and told limits from pass to pass, and nothing here
 * locks it.
 */
#include "app/core/torrents/sharing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

// Both limits in the units they are compared in, filled in whether or not they are switched on;
// the callers test the switches.
struct Limits {
    double ratio;
    std::uint64_t seconds;
};

Limits limits_of(const model::Settings& s) {
    // A setting of 150 percent and 90 minutes gives 1.5 and 5400 seconds, and a stored 0 counts as
    // 1. The minutes are widened to 64 bits before the multiplication, which in 32 bits would wrap
    // above 71582788 minutes.
    return {(s.torrent_stop_ratio == 0 ? 1 : s.torrent_stop_ratio) / 100.0,
            static_cast<std::uint64_t>(s.torrent_stop_minutes == 0 ? 1 : s.torrent_stop_minutes) * 60};
}

// The engine's counter since the last pass; a counter that went back started again.
std::uint64_t new_upload(SharingState& state, const std::string& key, std::uint64_t counter) {
    // Counters of 500, 800 and then 100 give 500, 300 and 100: a key without a baseline counts in
    // full, and so does a counter that fell.
    auto [at, fresh] = state.upload_baselines.try_emplace(key, counter);
    if (fresh) return counter;
    const std::uint64_t before = std::exchange(at->second, counter);
    return before > counter ? counter : counter - before;
}

// The first eight characters of a key, lower-cased, as one number: most downloads of a long list are not in
// the session, and one probe of a small set tells so without comparing or lower-casing their whole keys.
std::uint64_t key_prefix(std::string_view key) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        // A key shorter than eight characters is filled up with zeros. The unsigned type keeps a
        // character above 127 from spreading its sign over the whole word. Equal prefixes do not
        // prove equal keys, so a hit still needs the full search.
        unsigned char c = i < key.size() ? static_cast<unsigned char>(key[i]) : 0;
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        word = word << 8 | c;
    }
    return word;
}

// Sharing goes on while it is wanted and neither limit is reached.
bool sharing_goes_on(const model::Settings& settings, const model::TorrentSpec& torrent, std::uint64_t have) {
    const Limits limit = limits_of(settings);
    // With no bytes there the ratio limit cannot be reached; the time limit still can.
    const double ratio = have > 0 ? static_cast<double>(torrent.uploaded) / static_cast<double>(have) : 0;
    return settings.torrent_keep_sharing &&
           !(settings.torrent_stop_ratio_on && have > 0 && ratio >= limit.ratio) &&
           !(settings.torrent_stop_minutes_on && torrent.seeded_secs >= limit.seconds);
}

}  // namespace

std::uint64_t advance_seeding_clock(SharingState& state, std::chrono::steady_clock::time_point now) {
    // The first call only sets the clock and so returns 0.
    if (!state.seeding_clock) state.seeding_clock = now;
    if (now <= *state.seeding_clock) return 0;
    // The clock moves on by the counted seconds, not to now: 2.7 s after it was set the call
    // returns 2, and at 3.4 s it returns 1, because 0.7 s was carried over.
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(now - *state.seeding_clock);
    *state.seeding_clock += whole;
    return static_cast<std::uint64_t>(whole.count());
}

void clear_live_figures(LiveSide& live, SharingState& state) {
    if (!state.figures_shown) return;
    state.figures_shown = false;
    live.clear_torrent_figures();
}

std::string sharing_time_text(std::uint64_t seconds) {
    // Seconds are dropped from one hour on, so 3659 reads "1 h 0 min", and 120 reads "2 min"
    // without a zero part.
    const std::uint64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0) return fmt::format("{} h {} min", h, m);
    if (m > 0) return s > 0 ? fmt::format("{} min {} s", m, s) : fmt::format("{} min", m);
    return fmt::format("{} s", s);
}

bool update_torrent_figures(std::vector<model::Item>& items, LiveSide& live_side,
                            const torrent::TorrentSession& session, const model::Settings& settings,
                            SharingState& state, std::uint64_t seconds,
                            std::chrono::steady_clock::time_point now, std::uint64_t unix_now,
                            std::vector<SharingStop>& stops) {
    const Limits limit = limits_of(settings);
    // One look at the table's keys, so that downloads the session does not hold cost no lock and no copy.
    std::vector<std::string>& live = state.live_keys;
    live = torrent::torrent_keys(session);
    // The binary searches here and in the later steps of the pass need this order.
    std::ranges::sort(live);
    std::vector<std::uint64_t> prefixes;
    prefixes.reserve(live.size());
    for (const std::string& key : live) prefixes.push_back(key_prefix(key));
    std::ranges::sort(prefixes);
    bool changed = false;
    bool stopped = false;
    state.any_checking = false;
    // A stop the engine answered is seen through; a torrent that still shares is tested afresh below.
    std::erase_if(state.stopping, [](const auto& entry) { return entry.second->load(); });
    // Holds the lower-cased copy that the view `key` points into when a hash has capitals. It
    // lives outside the loop so that its buffer is used again.
    std::string lowered;
    state.figures_shown = true;
    // Cleared first: a torrent the session does not hold has no peers.
    live_side.clear_torrent_figures();
    for (std::size_t i = 0; i < items.size(); ++i) {
        model::Item& item = items[i];
        if (!item.torrent) continue;
        if (!std::ranges::binary_search(prefixes, key_prefix(item.torrent->hash))) continue;
        std::string_view key = item.torrent->hash;
        if (std::ranges::any_of(key, [](char c) { return c >= 'A' && c <= 'Z'; })) {
            lowered = platform::to_ascii_lower(key);
            key = lowered;
        }
        if (!std::ranges::binary_search(live, key)) continue;
        std::optional<torrent::TorrentFigures> figures = torrent::copy_torrent_stats(session, key);
        // The torrent may have left the session since its key was read.
        if (!figures) continue;
        if (figures->state == torrent::TorrentPhase::Checking) state.any_checking = true;
        ItemRuntime& run = live_side.at(item.id);
        run.live_peers = figures->live_peers;
        run.live_upload_speed = figures->upload_speed;
        // The maps and the stop need a string of their own, as the view ends with this round of
        // the loop.
        const std::string owned(key);
        if (const std::uint64_t sent = new_upload(state, owned, figures->uploaded); sent > 0) {
            item.torrent->uploaded += sent;
            changed = true;
        }
        // Sent bytes count in every phase, but seconds and limits only for a finished torrent.
        if (figures->state != torrent::TorrentPhase::Finished) continue;
        if (seconds > 0) {
            item.torrent->seeded_secs += seconds;
            changed = true;
        }
        const double have = static_cast<double>(figures->checking_done.value_or(figures->done));
        const double ratio = have > 0 ? static_cast<double>(item.torrent->uploaded) / have : 0;
        std::optional<std::string> why;
        // When both limits are reached in one pass, the ratio is the reason logged.
        if (settings.torrent_stop_ratio_on && have > 0 && ratio >= limit.ratio)
            why = i18n::format_named(i18n::translate("Sharing stopped: the share ratio reached {ratio}"),
                                     {{"ratio", fmt::format("{:.2f}", ratio)}});
        else if (settings.torrent_stop_minutes_on && item.torrent->seeded_secs >= limit.seconds)
            why = i18n::format_named(i18n::translate("Sharing stopped after sharing for {time}"),
                                     {{"time", sharing_time_text(item.torrent->seeded_secs)}});
        // While a stop is under way the limit stays reached on each pass; without this test every
        // pass would log and ask again.
        if (!why || state.stopping.contains(owned)) continue;
        model::add_log_entry(item, unix_now, *why);
        // The index holds only as long as the list is not reordered or shortened before the stop
        // is carried out.
        SharingStop& stop = stops.emplace_back(SharingStop{owned, i});
        // The same flag is held by the state and the stop. Once it is set, the next pass removes
        // the entry, and a torrent that still shares is asked again.
        state.stopping.emplace(owned, stop.answered);
        stopped = true;
    }
    // Torrents the session let go: their counters start again, and a stop is seen through.
    const auto gone = [&](const std::string& key) { return !std::ranges::binary_search(live, key); };
    std::erase_if(state.upload_baselines, [&](const auto& entry) { return gone(entry.first); });
    std::erase_if(state.stopping, [&](const auto& entry) { return gone(entry.first); });
    // Forgetting the told limit makes torrent_limit_changes report it again when the torrent comes
    // back.
    std::erase_if(state.told_limits, [&](const auto& entry) { return gone(entry.first); });
    // A stop is saved at once; mere growth of the totals at most every ten seconds. A pass held
    // back here loses no figures, as the new totals already stand in the items.
    if (stopped) return true;
    if (!changed) return false;
    if (state.figures_saved_at && now - *state.figures_saved_at < std::chrono::seconds(10)) return false;
    state.figures_saved_at = now;
    return true;
}

bool end_torrent_checks(std::vector<model::Item>& items, const torrent::TorrentSession& session,
                        const model::Settings& settings, SharingState& state, const CheckSeams& seams,
                        std::uint64_t unix_now, std::vector<CheckEnd>& ends) {
    bool changed = false;
    for (auto at = state.checking.begin(); at != state.checking.end();) {
        // A copy, because the map entry is erased before the key's last use below.
        const std::string key = at->first;
        auto item = std::ranges::find_if(items, [&](const model::Item& i) {
            // Only the hash is lower-cased here, so the keys of `checking` must already be in
            // lower case to match.
            return i.torrent && platform::to_ascii_lower(i.torrent->hash) == key;
        });
        std::optional<torrent::TorrentFigures> figures;
        if (item != items.end() && std::ranges::binary_search(state.live_keys, key))
            figures = torrent::copy_torrent_stats(session, key);
        // A download that left the list or a torrent the session let go is checked no longer: kept, it
        // would hold the engine busy for ever.
        if (!figures) {
            at = state.checking.erase(at);
            continue;
        }
        // The check stays on the list for a later pass while it still runs or while the item is in
        // use, so nothing is written on such an item. The figures are tested first because they
        // prove that the item exists.
        if (figures->state == torrent::TorrentPhase::Checking || seams.in_use(*item)) {
            ++at;
            continue;
        }
        // Read before the erase, which ends the entry.
        const bool report = at->second;
        at = state.checking.erase(at);
        changed = true;
        const std::uint64_t have = figures->checking_done.value_or(figures->done), total = figures->total;
        if (report)
            model::add_log_entry(
                *item, unix_now,
                i18n::format_named(i18n::translate("Checked: {have} of {total} there"),
                                   {{"have", i18n::format_size(have)}, {"total", i18n::format_size(total)}}));
        // A running download's own run says how far it is.
        if (seams.has_run(item->id)) continue;
        // The bytes and size are written on the item even when the outcome is empty; only a task
        // or a new status makes an entry for the caller.
        if (CheckOutcome outcome =
                end_check_on(*item, have, total, report, sharing_goes_on(settings, *item->torrent, have));
            outcome.task || outcome.status)
            ends.push_back({item->id, key, std::move(outcome)});
    }
    return changed;
}

CheckOutcome end_check_on(model::Item& item, std::uint64_t have, std::uint64_t total, bool report,
                          bool goes_on) {
    item.downloaded = have;
    item.size = total;
    // A total of 0 proves nothing is there: never Complete.
    if (total > 0 && have >= total) {
        CheckOutcome outcome{std::nullopt,
                             StatusChange{model::DownloadStatus::Complete, "the check found every piece"}};
        // The stop is asked for only with `report` set; otherwise a full check yields the status
        // alone.
        if (report && !goes_on) outcome.task = CheckTask::Stop;
        return outcome;
    }
    // With 990 of 1000 bytes there, a Complete download becomes Stopped and its torrent is paused,
    // while one with another status keeps it and only has its figures corrected.
    if (item.status != model::DownloadStatus::Complete) return {};
    return {CheckTask::Pause, StatusChange{model::DownloadStatus::Stopped, "the check found pieces missing"}};
}

std::vector<LimitChange> torrent_limit_changes(const std::vector<model::Item>& items, SharingState& state,
                                               const std::function<bool(std::uint64_t id)>& has_run) {
    std::vector<LimitChange> changes;
    for (const model::Item& item : items) {
        if (!item.torrent) continue;
        std::string key = platform::to_ascii_lower(item.torrent->hash);
        // A run gives the engine its own limits; once it ends they are told again.
        if (has_run(item.id)) state.told_limits.erase(key);
        if (has_run(item.id) || !std::ranges::binary_search(state.live_keys, key)) continue;
        // A new entry is reported even when the torrent has no limit of its own. After that, going
        // from none to 5000 is reported once and then not again while it stays 5000.
        auto [at, fresh] = state.told_limits.try_emplace(key, item.torrent->upload_limit);
        if (!fresh && at->second == item.torrent->upload_limit) continue;
        // Noted as told before the caller passes it on, so each returned change has to reach
        // tell_torrent_limit: the next pass will not repeat it.
        at->second = item.torrent->upload_limit;
        changes.push_back({std::move(key), item.torrent->upload_limit});
    }
    return changes;
}

// The switch and the number travel apart, so no limit (false, 0) stays distinct from a stored
// limit of 0 (true, 0).
void tell_torrent_limit(torrent::TorrentSession& session, const LimitChange& change) {
    (void)torrent::set_torrent_limits(session, change.key, false, 0, change.upload.has_value(),
                                      change.upload.value_or(0));
}

}  // namespace kzo::app

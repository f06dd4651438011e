/*
 * Brings finished torrents in line with the sharing setting: with sharing on they are resumed or
 * started again, with it off they are stopped and their session claims dropped.
 * finished_torrents_to_share and list_claims_of turn the list into plain copies for a ShareRun,
 * and sharing_needs_run tells whether a run is due. share_finished_torrents then takes one torrent
 * after the other, with its lower-cased hash as the key for the session, the claim table and the
 * set of starts under way. Those last two are shared with other work and are read or changed here
 * under their own mutexes.
 */
#include "app/core/torrents/share_finished.hpp"

#include "app/core/commands/destination_claims.hpp"
#include "engine/paths/inside.hpp"

#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "torrent/session.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo::torrents";

// The ratio setting is in percent: with 150 set and 1000 bytes downloaded, the limit is reached at
// 1500 bytes uploaded. Either limit alone is enough, and a limit that is switched off is not
// tested.
bool reached_a_limit(const model::Item& item, const model::Settings& s) {
    const model::TorrentSpec& t = *item.torrent;
    // A stored 0 counts as 1 percent, since a ratio of 0 would be reached before anything was
    // sent.
    const double ratio = (s.torrent_stop_ratio == 0 ? 1 : s.torrent_stop_ratio) / 100.0;
    // With nothing downloaded there is no ratio to form, so the test is left out rather than
    // divide by zero.
    if (s.torrent_stop_ratio_on && item.downloaded != 0 &&
        static_cast<double>(t.uploaded) / static_cast<double>(item.downloaded) >= ratio)
        return true;
    const std::uint64_t minutes = s.torrent_stop_minutes == 0 ? 1 : s.torrent_stop_minutes;
    return s.torrent_stop_minutes_on && t.seeded_secs >= minutes * 60;
}

// Back into the session from its kept .torrent; the reason when not.
std::optional<engine::RunError> start_again(const TorrentContext& context, const KeptWrites& writes,
                                            const ShareRun& run, const std::shared_ptr<BatchClaims>& batch,
                                            const FinishedTorrent& torrent, const std::string& key) {
    TorrentStartInput input;
    // Its own paths do not count against it; every other download's do.
    for (const auto& [id, paths] : run.list_claims)
        if (id != torrent.id) input.claims.insert(input.claims.end(), paths.begin(), paths.end());
    // Every start of one run gets the same batch object, while the claims above are gathered anew
    // for each torrent.
    input.batch = batch;
    input.key = key;
    input.spec = torrent.spec;
    input.dest = torrent.destination;
    input.known = run.known;
    input.binding = run.binding;
    input.peers = run.peers;
    input.may_ask = false;  // nobody is asked: a foreign file keeps it unshared
    input.write_roots = torrent.write_roots;
    TorrentStartState state;
    run_torrent_start(context, writes, std::move(input), state);
    std::lock_guard hold(state.mutex);
    // Only the Failed phase counts as a failure; any other phase gives no reason back, and the
    // caller logs nothing.
    if (state.phase == TorrentStartState::Phase::Failed) return state.failure;
    return std::nullopt;
}

// Resumed where it is, unless its folder leads out of the folders it is held to now: then it leaves the
// session rather than share (or fetch again into) a place outside.
void resume_inside(const TorrentContext& context, torrent::TorrentSession& session,
                   const FinishedTorrent& torrent, const std::string& key) {
    if (auto outside = engine::outside_roots(torrent.write_roots, torrent.spec.folder)) {
        // The session is told to stop before the claim is dropped, so the claim is not given up
        // ahead of the stop.
        context.gate->run([&] { (void)torrent::stop_torrent(session, key); });
        drop_session_claim(*context.session_claims, key);
        log::info(kLogTarget, "torrents: " + key + " is not shared again: " +
                                  engine::run_error_log_text(
                                      engine::RunError(engine::DownloadFailure(std::move(*outside)))));
        return;
    }
    context.gate->run([&] { (void)torrent::resume_torrent(session, key); });
}

}  // namespace

std::vector<FinishedTorrent> finished_torrents_to_share(const std::vector<model::Item>& items,
                                                        const model::Settings& settings) {
    std::vector<FinishedTorrent> out;
    for (const model::Item& item : items) {
        if (item.status != model::DownloadStatus::Complete || !item.torrent || item.torrent->hash.empty())
            continue;
        if (reached_a_limit(item, settings)) continue;
        // The folders to hold the torrent to stay unset here; resume_inside and start_again use
        // what the entry holds when the run reaches it.
        out.push_back({*item.torrent, item.dest, item.id, std::nullopt});
    }
    return out;
}

ListClaims list_claims_of(const std::vector<model::Item>& items) {
    ListClaims out;
    out.reserve(items.size());
    for (const model::Item& item : items) {
        std::vector<fs::path> paths;
        add_destination_claims(item, paths);
        // An item that adds no paths still gets its entry, so the result has one entry for each
        // item, in list order.
        out.emplace_back(item.id, std::move(paths));
    }
    return out;
}

SharingChoice sharing_choice(const model::Settings& s) {
    // The values go in by position and must keep the order of SharingChoice's fields: the ratio
    // pair and the minutes pair have the same types, so a swap would still compile.
    return {s.torrent_keep_sharing, s.torrent_stop_ratio_on, s.torrent_stop_ratio, s.torrent_stop_minutes_on,
            s.torrent_stop_minutes};
}

bool sharing_needs_run(const std::optional<SharingChoice>& before, const SharingChoice& now) {
    // With no earlier choice and sharing off there is nothing to follow yet.
    if (!before) return now.keep_sharing;
    if (before->keep_sharing != now.keep_sharing) return true;
    if (!now.keep_sharing) return false;
    // A limit's number matters only while the limit is on: 100 to 200 with it off on both sides is
    // no change, the same step with it on is one.
    auto limit_changed = [](bool on_a, std::uint32_t a, bool on_b, std::uint32_t b) {
        return on_a != on_b || (on_b && a != b);
    };
    return limit_changed(before->ratio_on, before->ratio, now.ratio_on, now.ratio) ||
           limit_changed(before->minutes_on, before->minutes, now.minutes_on, now.minutes);
}

void share_finished_torrents(const TorrentContext& context, const KeptWrites& writes,
                             StartingTorrents& starting, ShareRun run) {
    if (run.torrents.empty()) return;
    // With sharing off and no session there is nothing to stop, and start_torrents is not called
    // just for that.
    if (!run.share && !borrow_torrent_session(*context.slot)) return;
    auto started = start_torrents(context, run.known, run.binding);
    auto* session = std::get_if<torrent::SessionPtr>(&started);
    if (!session) return;
    auto batch = std::make_shared<BatchClaims>();
    for (const FinishedTorrent& torrent : run.torrents) {
        const std::string key = platform::to_ascii_lower(torrent.spec.hash);
        if (!run.share) {
            context.gate->run([&] { (void)torrent::stop_torrent(**session, key); });
            drop_session_claim(*context.session_claims, key);
            continue;
        }
        if (torrent::session_has_torrent(**session, key)) {
            resume_inside(context, **session, torrent, key);
            continue;
        }
        {
            // A start of it is under way elsewhere. A claim that is through is one the session let go a
            // moment ago, before a pass dropped it: the start takes it over.
            std::lock_guard hold(context.session_claims->mutex);
            const auto claim = context.session_claims->table.find(key);
            if (claim != context.session_claims->table.end() && claim->second.starting) continue;
        }
        {
            std::lock_guard hold(starting.mutex);
            // The insert is both test and reservation under one lock: a second run that comes to
            // the same key finds it taken and goes on.
            if (!starting.keys.insert(key).second) continue;
        }
        // Neither mutex is held during this blocking call, so other work can use both tables
        // meanwhile.
        std::optional<engine::RunError> failure = start_again(context, writes, run, batch, torrent, key);
        {
            std::lock_guard hold(starting.mutex);
            // The key is given back after a failure too, so that a later run can try this torrent
            // again.
            starting.keys.erase(key);
        }
        if (failure)
            log::info(kLogTarget,
                      "torrents: " + key + " is not shared again: " + engine::run_error_log_text(*failure));
    }
}

}  // namespace kzo::app

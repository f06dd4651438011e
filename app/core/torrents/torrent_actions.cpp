/*
 * Carries out one action on a torrent already in the list: check its pieces again, ask its
 * trackers again, add trackers or choose its files. run_torrent_action is the way in; apart from
 * asking the trackers again, each action starts from the bytes of the kept torrent file, which it
 * reads once and passes on. An action then works on the session shared through the context,
 * starting one only where it needs it. The result travels back as an ActionOutcome, with failures
 * naming their action, and action_log_text turns it into the line for the download's log.
 */
#include "app/core/torrents/torrent_actions.hpp"

#include "app/core/torrents/lists/public_list_apply.hpp"
#include "engine/paths/inside.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/io_error_from_code.hpp"
#include "safesave/safe_save.hpp"
#include "torrent/session.hpp"
#include "torrent/storage/storage_files.hpp"
#include "torrent/trackers.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

using Kind = TorrentAction::Kind;

using Words = engine::RunError::Words;

std::string translated(std::string_view text) {
    return std::string(i18n::translate(text));
}

engine::RunError message(std::string_view source) {
    return engine::RunError::Message{source, {}};
}

std::string failure_line(const ActionFailed& failed) {
    // The default wording serves both tracker actions, the typed ones and the public list; the
    // other kinds replace it below.
    std::string_view text = "The trackers could not be added: {error}";
    if (failed.action == Kind::ChooseFiles) text = "The files could not be chosen: {error}";
    if (failed.action == Kind::Recheck) text = "Recheck failed: {error}";
    if (failed.action == Kind::Reannounce) text = "Reannounce failed: {error}";
    return i18n::format_named(i18n::translate(text), {{"error", engine::run_error_text(failed.error)}});
}

// A session that holds the torrent, or none.
torrent::SessionPtr session_holding(torrent::SessionPtr session, const std::string& key) {
    if (session && torrent::session_has_torrent(*session, key)) return session;
    return nullptr;
}

// A torrent the session holds is added again from its bytes; one it lacks goes through a normal
// start and is then paused. Either way the outcome says only that the check has begun, not how it
// ended.
ActionOutcome recheck(const TorrentContext& context, const KeptWrites& writes,
                      const TorrentActionInput& input, const std::string& bytes) {
    auto started = start_torrents(context, input.known, input.binding);
    if (auto* failure = std::get_if<engine::RunError>(&started)) return ActionFailed{*failure, Kind::Recheck};
    // The reference stays valid because started keeps the session pointer until the function
    // returns.
    torrent::TorrentSession& session = *std::get<torrent::SessionPtr>(started);
    if (torrent::session_has_torrent(session, input.key)) {
        if (auto again = torrent::readd_torrent(session, input.key, bytes, true); !again)
            return ActionFailed{torrent::torrent_run_error(again.error()), Kind::Recheck};
        return RecheckStarted{};
    }
    // Out of the session: back in, its saved pieces forgotten so that every one is checked. The engine checks
    // no torrent added paused, so it is added running and paused once its check is done.
    torrent::remove_piece_map(session, input.key);
    TorrentStartInput start;
    start.key = input.key;
    start.spec = input.spec;
    start.dest = input.dest;
    start.known = input.known;
    start.binding = input.binding;
    start.write_roots = input.write_roots;
    TorrentStartState state;
    run_torrent_start(context, writes, std::move(start), state);
    if (state.phase == TorrentStartState::Phase::Failed) return ActionFailed{*state.failure, Kind::Recheck};
    // The session that the start reports is the one to pause; the one from above serves when it
    // reports none.
    if (auto paused = torrent::pause_torrent(state.session ? *state.session : session, input.key); !paused)
        return ActionFailed{torrent::torrent_run_error(paused.error()), Kind::Recheck};
    return RecheckStarted{};
}

// The session is only borrowed here, never started: a torrent that is not in a session has no
// running announce to repeat.
ActionOutcome reannounce(const TorrentContext& context, const std::string& key) {
    torrent::SessionPtr session = session_holding(borrow_torrent_session(*context.slot), key);
    if (!session) return Reannounced{};
    auto state = torrent::torrent_state(*session, key);
    if (!state) return ActionFailed{torrent::torrent_run_error(state.error()), Kind::Reannounce};
    // Only a live torrent goes through the pause and resume below, since the resume would set a
    // paused one running.
    if (*state != torrent::EngineState::Live) return Reannounced{};
    // A pause and a resume make the engine ask its trackers again.
    auto paused = torrent::engine_pause(*session, key);
    // The resume is tried only after a pause that worked. Otherwise an empty success stands in for
    // it, and the pause's own error is the one returned below.
    auto resumed = paused ? torrent::engine_resume(*session, key) : torrent::TorrentResult<void>{};
    // Refreshed before either error is returned, so the entry also follows a torrent that was
    // paused but could not be resumed.
    torrent::refresh_torrent_entry(*session, key);
    if (!paused) return ActionFailed{torrent::torrent_run_error(paused.error()), Kind::Reannounce};
    if (!resumed) return ActionFailed{torrent::torrent_run_error(resumed.error()), Kind::Reannounce};
    return Reannounced{};
}

// Both tracker actions meet here: they differ in how the new bytes and the count are made, then
// share the saving and the update of the session. The order is file first, session second, so a
// failed save leaves the running torrent as it was.
ActionOutcome add_trackers(const TorrentContext& context, const TorrentActionInput& input,
                           const fs::path& folder, const std::string& bytes) {
    const bool public_list = input.action.kind == Kind::AddPublicTrackers;
    std::string merged;
    std::size_t count = 0;
    if (public_list) {
        auto [applied, outcome] = apply_public_list(bytes, input.action.trackers);
        // No outcome from the list ends the action before anything is written, and is kept apart
        // from a list that was applied but added 0.
        if (!outcome) return PublicListApplied{false, 0};
        merged = std::move(applied);
        count = *outcome;
    } else {
        // Checked first because the merge below falls back to the unchanged bytes, which would
        // make an unreadable torrent look like one that has the trackers already.
        if (!torrent::read_torrent_files(bytes))
            return ActionFailed{torrent::torrent_run_error(torrent::NotATorrent{}), input.action.kind};
        merged = torrent::merge_torrent_trackers(bytes, input.action.trackers).value_or(bytes);
        const std::size_t before = torrent::count_trackers(bytes);
        const std::size_t after = torrent::count_trackers(merged);
        // The count is what the merge really added: 2 trackers before and 5 after give 3, however
        // many were typed. The comparison keeps the unsigned subtraction from wrapping round.
        count = after > before ? after - before : 0;
    }
    auto done = [&]() -> ActionOutcome {
        if (public_list) return PublicListApplied{true, count};
        return TrackersAdded{count};
    };
    // Unchanged bytes need neither a save nor a second adding to the session, which would disturb
    // a running torrent for nothing.
    if (merged == bytes) return done();
    if (auto failed = keep_torrent_file(folder, input.key, merged))
        return ActionFailed{engine::io_run_error(*failed), input.action.kind};
    // The kept file carries them to the next start when the engine does not hold the torrent now.
    if (torrent::SessionPtr session = session_holding(borrow_torrent_session(*context.slot), input.key))
        if (auto again = torrent::readd_torrent(*session, input.key, merged, false); !again)
            return ActionFailed{torrent::torrent_run_error(again.error()), input.action.kind};
    return done();
}

// Whether the session folder keeps pieces of a newly wanted file: then it must be in the session to merge
// them.
bool stored_parts(const fs::path& torrents_folder, const std::string& key,
                  const std::vector<std::uint64_t>& files) {
    // Stored pieces lie in files named by file index, so a choice of file 4 looks for a file
    // called 4 in the torrent's parts folder.
    auto parts = torrent::parts_folder_path(torrents_folder / "session", key);
    if (!parts) return false;
    std::error_code ec;
    for (std::uint64_t index : files)
        if (fs::is_regular_file(*parts / std::to_string(index), ec)) return true;
    return false;
}

// Checks the indexes, finds or starts a session if one is needed, then lets run_torrent_start
// prepare the files. Only a torrent that was already in the session needs the further steps: its
// wanted files changed in place and, if asked, its stopped state put back.
ActionOutcome choose_files(const TorrentContext& context, const KeptWrites& writes,
                           const TorrentActionInput& input, const fs::path& folder,
                           const std::string& bytes) {
    const std::vector<std::uint64_t>& files = input.action.files;
    const FilesChosen chosen{files};
    // Refused before anything changes, as the engine words it.
    auto listed = torrent::read_torrent_files(bytes);
    if (!listed) return ActionFailed{torrent::torrent_run_error(torrent::NotATorrent{}), Kind::ChooseFiles};
    // Indexes count from 0: of three files, 2 is accepted and 3 refused. One bad index refuses the
    // whole choice.
    for (std::uint64_t index : files)
        if (index >= listed->size())
            return ActionFailed{torrent::torrent_run_error(torrent::NoSuchFile{index}), Kind::ChooseFiles};
    torrent::SessionPtr session = borrow_torrent_session(*context.slot);
    if (!session && !stored_parts(folder, input.key, files)) return chosen;  // taken at the next start
    if (!session) {
        auto started = start_torrents(context, input.known, input.binding);
        if (auto* failure = std::get_if<engine::RunError>(&started))
            return ActionFailed{*failure, Kind::ChooseFiles};
        session = std::get<torrent::SessionPtr>(started);
    }
    // Read before the start below, which may itself add the torrent; asked afterwards, the answer
    // could no longer tell the two cases apart.
    const bool held = torrent::session_has_torrent(*session, input.key);
    // The files it may use now, the newly chosen ones made or allowed; added when the session lacks it.
    TorrentStartInput start;
    start.key = input.key;
    start.spec = input.spec;
    // The new choice replaces the files in the copied spec, so the start works with it and not
    // with the earlier one.
    start.spec.files = files;
    start.dest = input.dest;
    start.known = input.known;
    start.binding = input.binding;
    start.paused = input.action.keep_stopped;
    // A torrent already held is only registered by this start; its choice reaches the engine
    // through update_wanted_files further down.
    start.register_only = held;
    start.write_roots = input.write_roots;
    TorrentStartState state;
    run_torrent_start(context, writes, std::move(start), state);
    if (state.phase == TorrentStartState::Phase::Failed)
        return ActionFailed{*state.failure, Kind::ChooseFiles};
    // A torrent just added got its files and its paused state from the start input, so nothing is
    // left to do.
    if (!held) return chosen;
    if (auto wanted = torrent::update_wanted_files(*session, input.key, files); !wanted)
        return ActionFailed{torrent::torrent_run_error(wanted.error()), Kind::ChooseFiles};
    torrent::refresh_torrent_entry(*session, input.key);
    if (!input.action.keep_stopped) return chosen;
    // The figures are read after the new choice took effect, as it can change whether the torrent
    // is finished. A finished one is stopped; any other, or one without figures, is paused.
    auto figures = torrent::copy_torrent_stats(*session, input.key);
    auto kept = figures && figures->state == torrent::TorrentPhase::Finished
                    ? torrent::stop_torrent(*session, input.key)
                    : torrent::pause_torrent(*session, input.key);
    if (!kept) return ActionFailed{torrent::torrent_run_error(kept.error()), Kind::ChooseFiles};
    return chosen;
}

}  // namespace

// No text means that nothing is to be logged for the outcome. The visitor has one overload for
// each kind of outcome, so a new kind does not compile until its wording is decided here.
std::optional<std::string> action_log_text(const ActionOutcome& outcome) {
    struct Visitor {
        std::optional<std::string> operator()(const RecheckStarted&) const {
            return translated("Checking every piece again");
        }
        std::optional<std::string> operator()(const Reannounced&) const {
            return translated("Asked the trackers for peers again");
        }
        std::optional<std::string> operator()(const TrackersAdded& added) const {
            if (added.count == 0) return translated("No tracker added: it has them already");
            return i18n::plural_text(added.count, "{n} tracker added", "{n} trackers added");
        }
        std::optional<std::string> operator()(const PublicListApplied& applied) const {
            // A list that was not applied is passed as no value, so its message differs from that
            // of a list applied with 0 new trackers.
            return public_list_message(applied.applied ? PublicListOutcome(applied.count) : std::nullopt);
        }
        std::optional<std::string> operator()(const FilesChosen&) const { return std::nullopt; }
        std::optional<std::string> operator()(const ActionFailed& failed) const {
            return failure_line(failed);
        }
    };
    return std::visit(Visitor{}, outcome);
}

// Returns nothing on success and the error otherwise, so a caller's test for a value is a test for
// failure.
std::optional<platform::IoError> keep_torrent_file(const fs::path& torrents_folder, std::string_view key,
                                                   std::string_view bytes) {
    const fs::path path = kept_torrent_path(torrents_folder, key);
    std::error_code ec;
    // The folder may not exist yet at the first save; one already there is no error.
    fs::create_directories(path.parent_path(), ec);
    if (ec) return platform::io_error_from(ec);
    if (auto saved = safesave::save_file(path, bytes); !saved) return saved.error();
    return std::nullopt;
}

// The order of the checks is part of the contract: the folder check comes before any file is read,
// and the kept torrent before the action that needs its bytes.
ActionOutcome run_torrent_action(const TorrentContext& context, const KeptWrites& writes,
                                 TorrentActionInput input) {
    // Asking the trackers again needs neither the torrents folder nor the kept file, so it works
    // without them.
    if (input.action.kind == Kind::Reannounce) return reannounce(context, input.key);
    // A check or a choice of files reads and writes the files: not where the folder leads out now.
    const bool touches_files = input.action.kind == Kind::Recheck || input.action.kind == Kind::ChooseFiles;
    if (touches_files)
        if (auto outside = engine::outside_roots(input.write_roots, input.spec.folder))
            return ActionFailed{engine::DownloadFailure(std::move(*outside)), input.action.kind};
    std::optional<fs::path> folder = context.torrents_folder();
    if (!folder) return ActionFailed{message("no data folder for torrents"), input.action.kind};
    // The read is capped at the largest torrent file size, and a read that fails for whatever
    // reason is reported with the same message as a missing file.
    auto bytes =
        platform::read_regular_file(kept_torrent_path(*folder, input.key), torrent::kMaxTorrentFileBytes);
    if (!bytes) return ActionFailed{message(kKeptTorrentMissing), input.action.kind};
    if (input.action.kind == Kind::Recheck) return recheck(context, writes, input, *bytes);
    if (input.action.kind == Kind::ChooseFiles) return choose_files(context, writes, input, *folder, *bytes);
    // What remains are the two tracker kinds. A new kind needs its own branch above, or it would
    // be handled as an adding of trackers.
    return add_trackers(context, input, *folder, *bytes);
}

}  // namespace kzo::app

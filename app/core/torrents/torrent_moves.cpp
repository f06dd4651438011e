#include "app/core/torrents/torrent_moves.hpp"

#include <sys/stat.h>

#include "platform/runtime/log.hpp"
#include "torrent/session.hpp"
#include "torrent/storage/storage_files.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo::torrents";

// A plain file (not a folder or a link) and its size.
std::optional<std::uint64_t> plain_file_size(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

PrepareRequest request_at(const model::TorrentSpec& spec, const fs::path& torrents_folder,
                          const fs::path& root, const fs::path& path) {
    PrepareRequest request;
    request.ownership = *spec.ownership;
    request.torrents_folder = torrents_folder;
    request.root = root;
    if (request.ownership.files.size() == 1) request.single_file = path;
    return request;
}

// What the torrent was like in the session, to be the same when it comes back.
struct TakenOut {
    std::optional<torrent::TorrentLimits> limits;
    std::optional<std::uint8_t> order;
};

std::optional<TakenOut> take_out_for_move(const TorrentContext& context, torrent::TorrentSession& session,
                                          const std::string& key) {
    if (!torrent::session_has_torrent(session, key)) return std::nullopt;
    // Its old paths are free for the move itself; a start from the new place claims the new ones.
    drop_session_claim(*context.session_claims, key);
    TakenOut taken{torrent::torrent_limits(session, key), torrent::piece_order(session, key)};
    // Its piece map is written, so it comes back without fetching or checking again.
    if (auto stopped = torrent::stop_torrent(session, key); !stopped)
        log::warn(kLogTarget,
                  "torrent " + key + ": not stopped for the move: " + torrent::describe(stopped.error()));
    torrent::forget_authorized_torrent(torrent::session_folder(session), key);
    return taken;
}

// Shared again from `place`; the reason when it could not be.
std::optional<engine::RunError> share_again(const TorrentContext& context, const KeptWrites& writes,
                                            const TorrentMoveInput& input, const fs::path& path,
                                            const fs::path& folder, const TakenOut& taken) {
    TorrentStartInput start;
    start.key = input.key;
    start.spec = input.spec;
    start.spec.folder = folder;
    start.dest = path;
    start.known = input.known;
    start.binding = input.binding;
    start.peers = input.peers;
    start.write_roots = input.write_roots;
    TorrentStartState state;
    run_torrent_start(context, writes, std::move(start), state);
    std::lock_guard hold(state.mutex);
    if (state.phase == TorrentStartState::Phase::Failed) return state.failure;
    if (state.session) {
        if (taken.limits)
            (void)torrent::set_torrent_limits(*state.session, input.key, taken.limits->download != 0,
                                              taken.limits->download, taken.limits->upload != 0,
                                              taken.limits->upload);
        if (taken.order) (void)torrent::set_piece_order(*state.session, input.key, *taken.order);
    }
    return std::nullopt;
}

// The session a change of files works with; a folder renamed while sharing is on starts it, since the
// torrent is shared again from the new folder. Why it could not start goes to `why`.
torrent::SessionPtr session_for_change(const TorrentContext& context, const TorrentMoveInput& input,
                                       std::optional<engine::RunError>& why) {
    if (input.change != FileChange::RenameFolder || !input.keep_sharing)
        return borrow_torrent_session(*context.slot);
    auto started = start_torrents(context, input.known, input.binding);
    if (auto* failure = std::get_if<engine::RunError>(&started)) {
        why = std::move(*failure);
        return nullptr;
    }
    return std::get<torrent::SessionPtr>(started);
}

}  // namespace

std::map<std::uint64_t, std::uint64_t> owned_files_present(const Ledger& ledger,
                                                           const PrepareRequest& request) {
    std::map<std::uint64_t, std::uint64_t> present;
    for (const model::Claim& claim : request.ownership.files) {
        const fs::path full = claim_full_path(request, claim);
        auto size = plain_file_size(full);
        if (!size) continue;
        auto identity = platform::file_identity(full);
        if (!identity) continue;
        for (const auto* list : {&ledger.files, &ledger.consented})
            for (const Receipt& receipt : *list)
                if (receipt.index == claim.index && receipt.identity == *identity)
                    present[claim.index] = *size;
    }
    return present;
}

bool follow_owned_files(Ledger& ledger, const PrepareRequest& moved,
                        const std::map<std::uint64_t, std::uint64_t>& remembered) {
    std::map<std::uint64_t, platform::FileIdentity> now;
    for (const model::Claim& claim : moved.ownership.files) {
        auto size = remembered.find(claim.index);
        if (size == remembered.end()) continue;
        const fs::path full = claim_full_path(moved, claim);
        // A file whose size changed meanwhile is not the one that moved.
        if (plain_file_size(full) != size->second) continue;
        if (auto identity = platform::file_identity(full)) now[claim.index] = *identity;
    }
    bool changed = false;
    for (auto* list : {&ledger.files, &ledger.consented})
        for (Receipt& receipt : *list) {
            auto found = now.find(receipt.index);
            if (found == now.end() || found->second == receipt.identity) continue;
            receipt.identity = found->second;
            changed = true;
        }
    return changed;
}

fs::path moved_torrent_folder(const model::TorrentSpec& spec, const fs::path& from, const fs::path& to) {
    if (spec.folder.lexically_normal() == from.lexically_normal()) return to;
    return to.has_parent_path() ? to.parent_path() : to;
}

TorrentMoveResult run_torrent_move(const TorrentContext& context, const KeptWrites& writes,
                                   TorrentMoveInput input, const FileMove& move) {
    std::optional<engine::RunError> no_session;
    torrent::SessionPtr session = session_for_change(context, input, no_session);
    std::optional<TakenOut> taken;
    if (session) context.gate->run([&] { taken = take_out_for_move(context, *session, input.key); });
    // A rename counts the torrent as taken out of a session at hand even when the session lacked it.
    if (session && !taken && input.change != FileChange::Move) taken = TakenOut{};

    std::optional<fs::path> torrents = context.torrents_folder();
    std::optional<Ledger> ledger;
    std::map<std::uint64_t, std::uint64_t> remembered;
    if (torrents && input.spec.ownership) {
        const PrepareRequest before = request_at(input.spec, *torrents, input.spec.folder, input.from);
        std::lock_guard hold(*ownership_lock(input.spec.ownership->token));
        if (auto read = read_ownership(*input.spec.ownership, *torrents)) {
            remembered = owned_files_present(*read, before);
            ledger = std::move(*read);
        }
    }

    TorrentMoveResult result{move(), std::nullopt};
    const fs::path path = result.path ? *result.path : input.from;
    const fs::path folder =
        result.path ? moved_torrent_folder(input.spec, input.from, path) : input.spec.folder;
    if (result.path && ledger && !remembered.empty()) {
        const PrepareRequest moved = request_at(input.spec, *torrents, folder, path);
        std::lock_guard hold(*ownership_lock(input.spec.ownership->token));
        if (auto again = read_ownership(*input.spec.ownership, *torrents);
            again && follow_owned_files(*again, moved, remembered))
            if (auto written = write_ownership(*again, *torrents); !written)
                log::warn(kLogTarget, "torrent " + input.key + ": its ownership record was not updated: " +
                                          engine::run_error_log_text(record_failure(written.error())));
    }
    // A torrent that was shared before is shared again, from wherever its files are now; a renamed single
    // file stays out (a failed rename goes back to where it was).
    const bool back = !result.path || input.change != FileChange::RenameFile;
    if (taken && input.keep_sharing && back)
        result.sharing_error = share_again(context, writes, input, path, folder, *taken);
    result.sharing_error = result.sharing_error ? result.sharing_error : no_session;
    return result;
}

}  // namespace kzo::app

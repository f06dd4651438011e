/*
 * Keeps two torrents from writing to one path by comparing normalized path keys and holding the
 * names in a table by torrent key. claim_torrent_destination enters a torrent as starting;
 * confirm_session_claim clears that mark, and from then on follow_session_claims drops the entry
 * once the session no longer lists the torrent. A start that fails has to call drop_session_claim,
 * because a starting entry is never swept. The table is read and changed under the mutex in
 * SessionClaims.
 */
#include "app/core/torrents/torrent_claims.hpp"

#include <algorithm>

#include "i18n/text_case.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

std::string canonical_path_key(const fs::path& path) {
    std::error_code ec;
    // Neither step can fail the call: without an absolute path the given one is used, and without
    // a resolved one the path is only tidied as text.
    fs::path full = fs::absolute(path, ec);
    if (ec) full = path;
    fs::path resolved = fs::weakly_canonical(full, ec);
    if (ec) resolved = full.lexically_normal();
    std::string text = resolved.string();
    while (text.size() > 1 && text.ends_with('/')) text.pop_back();
    return i18n::lower_text(text);
}

std::vector<fs::path> torrent_destination_paths(const model::Ownership& ownership, const fs::path& folder,
                                                const fs::path& destination) {
    std::vector<fs::path> out;
    if (ownership.files.size() == 1) {
        out.push_back(destination);
        return out;
    }
    for (const model::Claim& claim : ownership.files) out.push_back(folder / claim.path);
    return out;
}

std::vector<fs::path> collect_session_claims(SessionClaims& claims) {
    std::vector<fs::path> out;
    std::lock_guard hold(claims.mutex);
    for (const auto& [key, entry] : claims.table)
        out.insert(out.end(), entry.paths.begin(), entry.paths.end());
    return out;
}

std::vector<fs::path> claim_torrent_destination(SessionClaims& claims, const std::string& key,
                                                std::span<const fs::path> paths,
                                                std::span<const fs::path> others, BatchClaims* batch) {
    SessionClaim entry;
    entry.paths.assign(paths.begin(), paths.end());
    // Keys are worked out before the mutex is taken, since resolving a path reads the disk.
    for (const fs::path& path : paths) entry.keys.push_back(canonical_path_key(path));
    std::set<std::string> taken;
    for (const fs::path& other : others) taken.insert(canonical_path_key(other));

    std::lock_guard hold(claims.mutex);
    for (const auto& [owner, held] : claims.table)
        if (owner != key) taken.insert(held.keys.begin(), held.keys.end());
    std::unique_lock<std::mutex> batch_hold;
    if (batch) {
        batch_hold = std::unique_lock(batch->mutex);
        taken.insert(batch->keys.begin(), batch->keys.end());
    }
    std::vector<fs::path> colliding;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (taken.contains(entry.keys[i])) colliding.push_back(paths[i]);
    // All or nothing: one collision leaves the table, the batch and the torrent's earlier entry as
    // they were.
    if (!colliding.empty()) return colliding;
    if (batch) batch->keys.insert(entry.keys.begin(), entry.keys.end());
    // Its own earlier names go first, so that it can take them again.
    claims.table.erase(key);
    for (const fs::path& path : paths) entry.held.push_back(engine::claim_file_name(*claims.paths, path));
    claims.table.insert_or_assign(key, std::move(entry));
    return colliding;
}

void confirm_session_claim(SessionClaims& claims, const std::string& key) {
    std::lock_guard hold(claims.mutex);
    if (auto found = claims.table.find(key); found != claims.table.end()) found->second.starting = false;
}

void drop_session_claim(SessionClaims& claims, const std::string& key) {
    std::lock_guard hold(claims.mutex);
    claims.table.erase(key);
}

void follow_session_claims(SessionClaims& claims, const std::vector<std::string>* live) {
    std::lock_guard hold(claims.mutex);
    // `live` must be sorted for the binary search. A null `live` removes every entry that is not
    // starting.
    std::erase_if(claims.table, [&](const auto& entry) {
        return !entry.second.starting && (!live || !std::ranges::binary_search(*live, entry.first));
    });
    for (auto& [key, entry] : claims.table)
        for (std::size_t i = 0; i < entry.held.size(); ++i)
            if (!entry.held[i]) entry.held[i] = engine::claim_file_name(*claims.paths, entry.paths[i]);
}

}  // namespace kzo::app

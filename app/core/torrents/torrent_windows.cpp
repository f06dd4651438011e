// What the torrent windows ask of the torrent services: the consent questions, a download's file list, the
// proxy's presence and the tracker check.
#include "app/core/torrents/torrent_run.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "app/core/torrents/torrent_tab_data.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/text/text.hpp"
#include "torrent/renames.hpp"
#include "torrent/session.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/trackers.hpp"

namespace kzo::app {

void TorrentServices::allow_consent_questions(std::function<void()> wake) {
    may_ask_ = true;
    context_->consent->set_wake(std::move(wake));
}

std::optional<TorrentTabData> TorrentServices::torrent_file_list(std::uint64_t id) {
    const CoreParts& core = bound_core();
    const model::Item* item = core.list.find_item(id);
    if (!item || !item->torrent || item->torrent->hash.empty()) return std::nullopt;
    if (std::optional<TorrentTabData> live = torrent_tab_data(id); live && !live->files->empty()) return live;
    // No session holds it: the kept .torrent file's list, with the download's own choice.
    const std::optional<std::filesystem::path> folder = context_->torrents_folder();
    if (!folder) return std::nullopt;
    auto bytes = platform::read_regular_file(kept_torrent_path(*folder, item->torrent->hash),
                                             torrent::kMaxTorrentFileBytes);
    if (!bytes) return std::nullopt;
    const std::filesystem::path session = *folder / "session";
    torrent::RenameTable renames;
    torrent::load_renames(renames, session);
    auto files = torrent::read_torrent_files(*bytes, &renames);
    if (!files) return std::nullopt;
    TorrentTabData data;
    data.files =
        std::make_shared<const std::vector<TorrentFileRow>>(torrent_file_rows(*files, item->torrent->files));
    // The pieces the engine saved as checked, not the files' lengths: a preallocated file is not yet had.
    const auto map = platform::read_regular_file(
        torrent::piece_map_path(session, platform::to_ascii_lower(item->torrent->hash)),
        torrent::kMostPieceMapBytes);
    if (map) {
        if (auto done = torrent::bytes_done_per_file(*bytes, *map)) data.file_done = std::move(*done);
    }
    return data;
}

TorrentWantedFiles TorrentServices::torrent_wanted_files() {
    const std::optional<std::filesystem::path> folder = context_->torrents_folder();
    if (!folder) return nullptr;
    return [folder = *folder](const model::Item& item) -> std::optional<std::vector<std::filesystem::path>> {
        if (!item.torrent || item.torrent->hash.empty()) return std::nullopt;
        auto bytes = platform::read_regular_file(
            kept_torrent_path(folder, platform::to_ascii_lower(item.torrent->hash)),
            torrent::kMaxTorrentFileBytes);
        if (!bytes) return std::nullopt;
        auto files = torrent::read_torrent_files(*bytes);
        if (!files) return std::nullopt;
        return torrent_wanted_paths(*files, item.torrent->files, item.torrent->folder);
    };
}

bool TorrentServices::torrent_proxy_available() {
    return core_ && torrent_proxy_url(core_->network.snapshot()->proxy).has_value();
}

bool TorrentServices::tracker_is_public(std::string_view address) {
    // The literal host only: a name meets the session's announce filter when it is resolved there.
    return torrent::tracker_allowed(address, false);
}

}  // namespace kzo::app

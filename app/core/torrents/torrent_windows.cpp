// What the torrent windows ask of the torrent services: the consent questions, a download's file list, the
// proxy's presence and the tracker check.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/core/torrents/torrent_run.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "app/core/torrents/torrent_tab_data.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/text/text.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/trackers.hpp"

namespace kzo::app {

namespace {

// Each file's length on the disk below the torrent's folder, at most its size; 0 for one that cannot be read.
std::vector<std::uint64_t> bytes_on_disk(const std::vector<TorrentFileRow>& rows,
                                         const std::filesystem::path& folder) {
    std::vector<std::uint64_t> done;
    for (const TorrentFileRow& row : rows) {
        if (done.size() <= row.index) done.resize(row.index + 1, 0);
        std::error_code ec;
        const std::uintmax_t length = std::filesystem::file_size(folder / row.path, ec);
        if (!ec) done[row.index] = std::min<std::uint64_t>(length, row.size);
    }
    return done;
}

}  // namespace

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
    auto files = torrent::read_torrent_files(*bytes);
    if (!files) return std::nullopt;
    TorrentTabData data;
    data.files =
        std::make_shared<const std::vector<TorrentFileRow>>(torrent_file_rows(*files, item->torrent->files));
    // A finished one has every wanted file whole; an unfinished one has what its files hold so far.
    if (item->status != model::DownloadStatus::Complete)
        data.file_done = bytes_on_disk(*data.files, item->torrent->folder);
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

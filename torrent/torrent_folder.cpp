/*
 * Turns a torrent's name and file list into paths under a destination, and a user's speed limit
 * into the number the engine takes. Whether a sub-folder is used is decided in one place, the
 * overload that takes a name, a hash and a count; the overload for a listed torrent only counts
 * its real files and passes on. The search for files on disk starts from that same folder, so both
 * agree on where a torrent lives. Nothing is kept between calls.
 */
#include "torrent/torrent_folder.hpp"

#include <algorithm>

#include "platform/text/text.hpp"

namespace kzo::torrent {

namespace {

// The name with the characters Windows refuses and control characters as "_", blanks trimmed, then the
// trailing dots dropped.
std::string folder_name(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        char32_t cp = 0;
        const std::size_t length = platform::decode_utf8(name, i, cp);
        if (length == 0) {
            // A byte that does not decode becomes U+FFFD and is skipped alone, so decoding takes
            // up again at the very next byte.
            out += "\uFFFD";
            ++i;
            continue;
        }
        const bool refused = std::u32string_view(U"<>:\"/\\|?*").find(cp) != std::u32string_view::npos ||
                             cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        if (refused) {
            out += '_';
        } else {
            out.append(name.substr(i, length));
        }
        i += length;
    }
    // Blanks go first so that dots hidden behind them come to the end: "Show.. " becomes "Show..",
    // then "Show".
    std::string trimmed(platform::trim_unicode_space(out));
    while (!trimmed.empty() && trimmed.back() == '.') trimmed.pop_back();
    return trimmed;
}

}  // namespace

std::string safe_torrent_name(std::string_view name, std::string_view info_hash) {
    std::string safe = folder_name(name);
    return safe.empty() ? std::string(info_hash) : safe;
}

std::uint64_t engine_limit(bool on, std::uint64_t bytes_per_second) {
    // Zero must leave before the clamp, which would raise it from unlimited to 16 KiB/s. A limit
    // of 1000 becomes 16384.
    if (!on || bytes_per_second == 0) return 0;
    return std::clamp(bytes_per_second, kMinTorrentLimit, kMaxTorrentLimit);
}

std::filesystem::path resolve_torrent_folder(const ListedTorrent& torrent,
                                             const std::filesystem::path& destination,
                                             bool create_subfolder) {
    // Padding does not count: one real file with one padding file goes straight into the
    // destination.
    const auto real = std::count_if(torrent.files.begin(), torrent.files.end(),
                                    [](const TorrentFileEntry& file) { return !file.padding; });
    return resolve_torrent_folder(torrent.name, torrent.info_hash, static_cast<std::size_t>(real),
                                  destination, create_subfolder);
}

std::filesystem::path resolve_torrent_folder(std::string_view name, std::string_view info_hash,
                                             std::size_t real_files, const std::filesystem::path& destination,
                                             bool create_subfolder) {
    if (!create_subfolder || real_files <= 1) return destination;
    return destination / safe_torrent_name(name, info_hash);
}

std::vector<std::filesystem::path> list_torrent_file_paths(const ListedTorrent& torrent,
                                                           const std::filesystem::path& destination,
                                                           bool create_subfolder) {
    const std::filesystem::path folder = resolve_torrent_folder(torrent, destination, create_subfolder);
    std::vector<std::filesystem::path> out;
    for (const TorrentFileEntry& file : torrent.files) {
        if (file.padding) continue;
        std::string relative = file.path;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        std::filesystem::path full = folder / relative;
        std::error_code ec;
        // A path whose status can't be read is left out just as a missing one is.
        if (std::filesystem::status(full, ec).type() != std::filesystem::file_type::not_found && !ec)
            out.push_back(std::move(full));
    }
    return out;
}

}  // namespace kzo::torrent

#pragma once
// Walking a folder's sub-folders: a web server's folder index pages, or an FTP folder on one session. The
// walk goes breadth-first, stays below the first folder on its host, and stops at the limits.

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/failure.hpp"
#include "engine/request/fetched_page.hpp"

namespace kzo::engine {

struct FolderEntry {
    std::optional<std::uint64_t> size;
    std::string address;
    std::string folder_address;           // the folder page or FTP folder it was found in
    std::vector<std::string> subfolders;  // from the listed folder down to the file's folder
    bool operator==(const FolderEntry&) const = default;
};

struct FolderListing {
    std::string name;
    std::vector<FolderEntry> entries;
    bool partial = false;
};

inline constexpr std::size_t kFolderFileLimit = 10000;
inline constexpr std::size_t kFolderLimit = 500;
// The most of one index page that is read.
inline constexpr std::size_t kFolderPageLimit = 8 * 1024 * 1024;

// Walks a fetched folder index page and the index pages of its sub-folders, fetched with the request. Only
// links to the folder's own children are taken: other hosts, parent links, column-sort links ("?C=N;O=D") and
// names that would lead out of the folder are skipped. A sub-folder whose page can't be fetched or is no
// index is left out and the listing is partial.
asio::awaitable<std::expected<FolderListing, engine::DownloadFailure>> list_web_folder(
    FetchedPage first, ListingRequest request);

// One entry of an FTP folder as the FTP client lists it.
struct RemoteEntry {
    std::string name;
    bool folder = false;
    std::optional<std::uint64_t> size;
};

// The FTP side of a walk: lists a folder ("ftp://host/pub/sub/") on the session already open.
class FtpFolderSource {
  public:
    virtual ~FtpFolderSource() = default;
    virtual asio::awaitable<std::expected<std::vector<RemoteEntry>, engine::DownloadFailure>> list(
        const net::Url& folder) = 0;
};

// Walks an FTP folder from its listing already made, listing its sub-folders on the same session. The
// session is borrowed and must outlive the walk.
asio::awaitable<std::expected<FolderListing, engine::DownloadFailure>> list_web_folder(
    net::Url first_folder, std::vector<RemoteEntry> first_entries, FtpFolderSource& session);

}  // namespace kzo::engine

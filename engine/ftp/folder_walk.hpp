#pragma once
// An FTP folder and its sub-folders listed on one control connection, as a folder listing; and what an
// address names there, a folder (also one written without its closing "/") or a file.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>

#include "engine/failure/download_failure.hpp"
#include "engine/ftp/session.hpp"
#include "engine/request/web_folder.hpp"

namespace kzo::ftp {

// Lists folders on a signed-in session; the session is borrowed.
class SessionFolders final : public engine::FtpFolderSource {
  public:
    explicit SessionFolders(FtpSession& session) : session_(session) {}
    asio::awaitable<std::expected<std::vector<engine::RemoteEntry>, engine::DownloadFailure>> list(
        const net::Url& folder) override;

  private:
    FtpSession& session_;
};

// Signs in at the folder's server, lists the folder and walks its sub-folders breadth-first with the
// walk's limits, then signs off.
asio::awaitable<std::expected<engine::FolderListing, engine::DownloadFailure>> list_ftp_folder(
    net::Url folder, FtpRequest request);

// What the server says an address names: a folder, or a file with its size when the server gives one.
struct FtpProbe {
    bool folder = false;
    std::optional<std::uint64_t> size;
};

// Signs in at the address's server and asks it to change into the address's path (CWD): a folder when it
// did; else SIZE: the file's size, or the server's refusal as the failure (550: nothing there); then signs
// off.
asio::awaitable<std::expected<FtpProbe, engine::DownloadFailure>> probe_ftp_address(net::Url address,
                                                                                    FtpRequest request);

}  // namespace kzo::ftp

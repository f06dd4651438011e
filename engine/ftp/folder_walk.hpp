#pragma once
// An FTP folder and its sub-folders listed on one control connection, as a folder listing.

#include <asio/awaitable.hpp>

#include <expected>

#include "engine/ftp/session.hpp"
#include "engine/request/web_folder.hpp"

namespace kzo::ftp {

// Lists folders on a signed-in session; the session is borrowed.
class SessionFolders final : public engine::FtpFolderSource {
  public:
    explicit SessionFolders(FtpSession& session) : session_(session) {}
    asio::awaitable<std::expected<std::vector<engine::RemoteEntry>, net::DownloadError>> list(
        const net::Url& folder) override;

  private:
    FtpSession& session_;
};

// Signs in at the folder's server, lists the folder and walks its sub-folders breadth-first with the
// walk's limits, then signs off.
asio::awaitable<std::expected<engine::FolderListing, net::DownloadError>> list_ftp_folder(net::Url folder,
                                                                                          FtpRequest request);

}  // namespace kzo::ftp

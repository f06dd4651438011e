/*
 * Answers two questions about an FTP address on a connection signed in for that purpose: what a
 * folder and its sub-folders hold, and whether a path is a folder or a file. Both entry points
 * parse the address, sign in through ftp_connect_folder, ask, and call quit() before handing back
 * the result of the walk or probe. SessionFolders lends the open session to list_web_folder, so
 * sub-folders are listed without signing in again.
 */
#include "engine/ftp/folder_walk.hpp"

#include <charconv>

namespace kzo::ftp {

namespace {

std::vector<engine::RemoteEntry> remote_entries(const std::vector<FtpEntry>& entries) {
    std::vector<engine::RemoteEntry> out;
    for (const auto& entry : entries) {
        // Links are left out: they could lead anywhere on the server, the walk's own folder included.
        if (entry.kind != FtpEntryKind::File && entry.kind != FtpEntryKind::Folder) continue;
        out.push_back(engine::RemoteEntry{entry.name, entry.kind == FtpEntryKind::Folder, entry.size});
    }
    return out;
}

}  // namespace

asio::awaitable<std::expected<std::vector<engine::RemoteEntry>, engine::DownloadFailure>>
SessionFolders::list(const net::Url& folder) {
    auto address = parse_ftp_address(folder.serialize());
    if (!address)
        co_return std::unexpected(engine::DownloadFailure(address_refusal(std::move(address.error()))));
    // ftp_list_folder changes into the path before it lists, so each call moves the session's
    // current folder.
    auto listing = ftp_list_folder(session_, address->path);
    auto entries = co_await std::move(listing);
    if (!entries) co_return std::unexpected(std::move(entries.error()));
    co_return remote_entries(*entries);
}

asio::awaitable<std::expected<engine::FolderListing, engine::DownloadFailure>> list_ftp_folder(
    net::Url folder, FtpRequest request) {
    auto address = parse_ftp_address(folder.serialize());
    if (!address)
        co_return std::unexpected(engine::DownloadFailure(address_refusal(std::move(address.error()))));
    auto connecting = ftp_connect_folder(*address, std::move(request));
    auto session = co_await std::move(connecting);
    if (!session) co_return std::unexpected(std::move(session.error()));
    SessionFolders folders(*session);
    // The first folder is listed here, so its failure fails the whole request; the walk then
    // starts from its entries.
    auto first = folders.list(folder);
    auto entries = co_await std::move(first);
    if (!entries) co_return std::unexpected(std::move(entries.error()));
    auto walking = engine::list_web_folder(folder, std::move(*entries), folders);
    auto walked = co_await std::move(walking);
    // The walk's result is not looked at yet: the session is signed off after a failed walk too.
    auto quitting = session->quit();
    co_await std::move(quitting);
    co_return walked;
}

namespace {

asio::awaitable<std::expected<FtpProbe, engine::DownloadFailure>> probe_on(FtpSession& session,
                                                                           const std::string& path) {
    // The session refuses a path with a line break before sending it.
    auto changed = co_await session.command("CWD " + path);
    if (!changed) co_return std::unexpected(std::move(changed.error()));
    if (changed->code == 250) co_return FtpProbe{true, std::nullopt};
    auto sized = co_await session.command("SIZE " + path);
    if (!sized) co_return std::unexpected(std::move(sized.error()));
    // A refused CWD does not prove a file, so SIZE decides. 550 and 421 are failures, while a
    // server that answers 500 because it lacks SIZE falls through to a file of unknown size.
    if (sized->code == 550 || sized->code == 421)
        co_return std::unexpected(engine::DownloadFailure(net::fail::FtpReply{sized->code, sized->text}));
    std::uint64_t size = 0;
    const auto [end, ec] = std::from_chars(sized->text.data(), sized->text.data() + sized->text.size(), size);
    if (sized->code != 213 || ec != std::errc()) co_return FtpProbe{};
    co_return FtpProbe{false, size};
}

}  // namespace

asio::awaitable<std::expected<FtpProbe, engine::DownloadFailure>> probe_ftp_address(net::Url address,
                                                                                    FtpRequest request) {
    auto parsed = parse_ftp_address(address.serialize());
    if (!parsed)
        co_return std::unexpected(engine::DownloadFailure(address_refusal(std::move(parsed.error()))));
    // probe_on takes the path by reference, so it has to stay in this frame until the probe has
    // ended.
    const std::string path = parsed->path;
    auto connecting = ftp_connect_folder(*parsed, std::move(request));
    auto session = co_await std::move(connecting);
    if (!session) co_return std::unexpected(std::move(session.error()));
    auto probing = probe_on(*session, path);
    auto probed = co_await std::move(probing);
    auto quitting = session->quit();
    co_await std::move(quitting);
    co_return probed;
}

}  // namespace kzo::ftp

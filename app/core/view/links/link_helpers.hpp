#pragma once
// The small decisions of the link intake: what a handed-in text is (a torrent source, a web address, a
// torrent download, a Drive file), where its download goes (queue and folder by name) and whom it came from.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/net/addresses/url.hpp"
#include "ipc/request.hpp"
#include "model/queue.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// The text without the white space around it when it begins with "magnet:?" (any letter case), else none.
std::optional<std::string> as_magnet_link(std::string_view text);
// The text itself when it is a magnet link or a local torrent file path, else none.
std::optional<std::string> torrent_source_of(std::string_view text);
// Trimmed and unquoted, it ends with ".torrent" (any case) and is no web address: it does not parse as a
// URL, or its scheme is one letter (a drive).
bool is_torrent_file_path(std::string_view text);

// The trimmed text as an absolute URL; `web_link_address` keeps only the schemes downloads use;
// `parse_final_address` reads the request's final address as given.
std::optional<net::Url> parse_link_address(std::string_view text);
std::optional<net::Url> web_link_address(std::string_view text);
std::optional<net::Url> parse_final_address(std::string_view text);

// An http(s) address whose path, or the suggested name, ends with ".torrent", or whose type is
// "application/x-bittorrent".
bool is_torrent_download(const net::Url& url, const std::optional<std::string>& name,
                         const std::optional<std::string>& mime);

// The first queue of that exact name; the main queue (0) for an empty or unknown name.
std::size_t queue_by_name(std::span<const model::Queue> queues, std::string_view name);

// The request's folder when it names one, else the category's (the General one while `one_folder` is on),
// else `fallback`.
std::filesystem::path request_save_folder(const ipc::IpcRequest& request, const model::CategoryKind& category,
                                          const model::Settings& settings,
                                          const std::filesystem::path& fallback);

// http, https, ftp, ftps or ftpes, by the address's scheme (any letter case).
bool is_web_address(std::string_view url);
// A magnet link or a local path ending in ".torrent" (any letter case). A web address ending in ".torrent"
// is no source: it is a web file that the torrent route fetches (`is_torrent_request`).
bool is_torrent_source(std::string_view url);
// The request's address, suggested name, type or final address make it a torrent.
bool is_torrent_request(const ipc::IpcRequest& request);
// An address of a plain Google Drive file (not a folder, nor a Docs document, sheet, slide deck or
// drawing).
bool is_drive_file_address(std::string_view address);

// The source text of a request still in the channel: a paired device, an assistant, the browser or the
// command line, by the client the request names when it names one.
std::string request_source(const ipc::IpcRequest& request);

}  // namespace kzo::app

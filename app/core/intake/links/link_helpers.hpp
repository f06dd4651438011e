#pragma once
// The small decisions of the link intake: what a handed-in text is (a torrent source, a web address, a
// torrent download) and where its download goes (queue and folder by name).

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

}  // namespace kzo::app

#include "app/core/intake/links/link_helpers.hpp"

#include "app/core/categories/categories.hpp"
#include "app/core/intake/links/incoming_links.hpp"
#include "engine/naming/mime.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

bool ends_with_torrent(std::string_view text) {
    return text.size() >= 8 && platform::equal_ignoring_ascii_case(text.substr(text.size() - 8), ".torrent");
}

}  // namespace

std::optional<std::string> as_magnet_link(std::string_view text) {
    text = platform::trim_unicode_space(text);
    if (text.size() < 8 || !platform::equal_ignoring_ascii_case(text.substr(0, 8), "magnet:?"))
        return std::nullopt;
    return std::string(text);
}

bool is_torrent_file_path(std::string_view text) {
    text = platform::trim_unicode_space(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    if (!ends_with_torrent(text)) return false;
    auto url = net::Url::parse(text);
    return !url || url->scheme().size() == 1;
}

std::optional<std::string> torrent_source_of(std::string_view text) {
    if (as_magnet_link(text) || is_torrent_file_path(text)) return std::string(text);
    return std::nullopt;
}

std::optional<net::Url> parse_link_address(std::string_view text) {
    return net::Url::parse(platform::trim_unicode_space(text));
}

std::optional<net::Url> web_link_address(std::string_view text) {
    auto url = parse_link_address(text);
    if (!url || !engine::is_supported_scheme(url->scheme())) return std::nullopt;
    return url;
}

std::optional<net::Url> parse_final_address(std::string_view text) {
    return net::Url::parse(text);
}

bool is_torrent_download(const net::Url& url, const std::optional<std::string>& name,
                         const std::optional<std::string>& mime) {
    if (url.scheme() != "http" && url.scheme() != "https") return false;
    if (ends_with_torrent(url.path()) || (name && ends_with_torrent(*name))) return true;
    if (!mime) return false;
    std::string_view type = *mime;
    type = platform::trim_unicode_space(type.substr(0, type.find(';')));
    return platform::equal_ignoring_ascii_case(type, "application/x-bittorrent");
}

std::size_t queue_by_name(std::span<const model::Queue> queues, std::string_view name) {
    if (name.empty()) return 0;
    for (std::size_t i = 0; i < queues.size(); ++i)
        if (queues[i].name == name) return i;
    return 0;
}

std::filesystem::path request_save_folder(const ipc::IpcRequest& request, const model::CategoryKind& category,
                                          const model::Settings& settings,
                                          const std::filesystem::path& fallback) {
    if (request.dir && !request.dir->empty()) return std::filesystem::path(*request.dir);
    return category_folder(settings, settings.one_folder ? model::CategoryKind{} : category, fallback);
}

}  // namespace kzo::app

/*
 * Answers small questions about a link's text or a request: is it a magnet, a torrent, a web or
 * Drive file address, who sent it, and which queue and folder it gets. The functions are pure
 * apart from the values they return, and the larger ones are built from the smaller:
 * is_torrent_request chains the text test, the address test and the final address. They differ in
 * how much they tidy their input, since some trim or unquote and others take the text as it is, so
 * they can't be swapped freely.
 */
#include "app/core/view/links/link_helpers.hpp"

#include "app/core/view/categories/categories.hpp"
#include "app/core/view/links/entered_address.hpp"
#include "engine/naming/mime.hpp"
#include "engine/sites/google_drive.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

bool ends_with_torrent(std::string_view text) {
    return text.size() >= 8 && platform::equal_ignoring_ascii_case(text.substr(text.size() - 8), ".torrent");
}

}  // namespace

// Looks at the 8-character prefix alone, in any letter case; what follows "magnet:?" is not
// checked. The result is the trimmed text.
std::optional<std::string> as_magnet_link(std::string_view text) {
    text = platform::trim_unicode_space(text);
    if (text.size() < 8 || !platform::equal_ignoring_ascii_case(text.substr(0, 8), "magnet:?"))
        return std::nullopt;
    return std::string(text);
}

bool is_torrent_file_path(std::string_view text) {
    text = platform::trim_unicode_space(text);
    // The size test keeps a lone quote from being taken as both the opening and the closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    if (!ends_with_torrent(text)) return false;
    auto url = net::Url::parse(text);
    return !url || url->scheme().size() == 1;
}

// Gives the text back as it came, with outer spaces and quotes still on it.
std::optional<std::string> torrent_source_of(std::string_view text) {
    if (as_magnet_link(text) || is_torrent_file_path(text)) return std::string(text);
    return std::nullopt;
}

std::optional<net::Url> parse_link_address(std::string_view text) {
    return net::Url::parse(platform::trim_unicode_space(text));
}

// Checks the scheme but not the host, so it asks less than HandedLink::is_web.
std::optional<net::Url> web_link_address(std::string_view text) {
    auto url = parse_link_address(text);
    if (!url || !engine::is_supported_scheme(url->scheme())) return std::nullopt;
    return url;
}

std::optional<net::Url> parse_final_address(std::string_view text) {
    return net::Url::parse(text);
}

// Either name or path ending in ".torrent" is enough, whatever the type says; the type matters
// when neither does.
bool is_torrent_download(const net::Url& url, const std::optional<std::string>& name,
                         const std::optional<std::string>& mime) {
    if (url.scheme() != "http" && url.scheme() != "https") return false;
    if (ends_with_torrent(url.path()) || (name && ends_with_torrent(*name))) return true;
    if (!mime) return false;
    std::string_view type = *mime;
    // Parameters are cut off before comparing: "application/x-bittorrent; a=b" still matches.
    // Without a semicolon find gives npos and substr keeps the whole text.
    type = platform::trim_unicode_space(type.substr(0, type.find(';')));
    return platform::equal_ignoring_ascii_case(type, "application/x-bittorrent");
}

// 0 means the first queue as well as "not found", and also comes back for an empty list, so check
// the list before indexing with it. Names must match exactly; of two equal names the first wins.
std::size_t queue_by_name(std::span<const model::Queue> queues, std::string_view name) {
    if (name.empty()) return 0;
    for (std::size_t i = 0; i < queues.size(); ++i)
        if (queues[i].name == name) return i;
    return 0;
}

std::filesystem::path request_save_folder(const ipc::IpcRequest& request, const model::CategoryKind& category,
                                          const model::Settings& settings,
                                          const std::filesystem::path& fallback) {
    // A folder named in the request beats the settings, one_folder included.
    if (request.dir && !request.dir->empty()) return std::filesystem::path(*request.dir);
    return category_folder(settings, settings.one_folder ? model::CategoryKind{} : category, fallback);
}

bool is_web_address(std::string_view url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos) return false;
    const std::string scheme = platform::to_ascii_lower(url.substr(0, colon));
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ftps" || scheme == "ftpes";
}

bool is_torrent_source(std::string_view url) {
    return torrent_source_of(url).has_value();
}

bool is_torrent_request(const ipc::IpcRequest& request) {
    // Without an address the answer is no, even when a final address is present.
    if (!request.url) return false;
    if (torrent_source_of(*request.url)) return true;
    auto web = web_link_address(*request.url);
    if (web && is_torrent_download(*web, request.name, request.mime)) return true;
    auto final_address = request.final_url ? parse_final_address(*request.final_url) : std::nullopt;
    return final_address && is_torrent_download(*final_address, request.name, request.mime);
}

bool is_drive_file_address(std::string_view address) {
    const std::optional<net::Url> url = net::Url::parse(address);
    if (!url) return false;
    const std::optional<engine::sites::DriveId> id = engine::sites::drive_file_id(*url);
    if (!id || id->kind != engine::sites::DriveKind::File) return false;
    // Addresses under these editor paths can carry a file id too, but they name online documents
    // and not stored files.
    for (std::string_view editor : {"/document/", "/spreadsheets/", "/presentation/", "/drawings/"})
        if (url->path().starts_with(editor)) return false;
    return true;
}

// The order matters: a paired device or an assistant is named even if the client field says
// something else.
std::string request_source(const ipc::IpcRequest& request) {
    if (request.from_remote || request.api.value_or(false)) return "from a paired device";
    if (request.assistant) return "from an assistant";
    if (request.client == ipc::kBrowserClient) return "from the browser";
    if (request.client == kAddUrlClient) return std::string(kAddUrlSource);
    if (request.client == ipc::kConsoleClient) return "from the command line";
    // A sender that does not say who it is: what a browser knows about a download tells it.
    bool browser = request.browser_handoff || request.referer || request.page_url || request.origin ||
                   request.cookies || !request.cookie_jar.empty() || request.final_url;
    return browser ? "from the browser" : "from the command line";
}
}  // namespace kzo::app

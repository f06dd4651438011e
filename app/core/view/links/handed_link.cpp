/*
 * Turns a request from outside into one HandedLink: the address is trimmed and parsed once, then
 * text, parsed address and the request's hints decide the kind. read_handed_link fills text and
 * address before it calls kind_of, which reads both. The outcome goes to the debug log and back to
 * the caller.
 */
#include "app/core/view/links/handed_link.hpp"

#include "app/core/view/links/link_helpers.hpp"
#include "engine/naming/mime.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::intake";

// ".torrent" has 8 characters; the size test keeps the subtraction from wrapping on shorter text.
bool ends_with_torrent(std::string_view text) {
    return text.size() >= 8 && platform::equal_ignoring_ascii_case(text.substr(text.size() - 8), ".torrent");
}

// is_torrent_file_path's rule over the address already read: only a quoted text is read again, unquoted.
bool is_torrent_path(std::string_view text, const std::optional<net::Url>& address) {
    // A closing quote would hide the ".torrent" ending, so quoted text takes the longer way.
    // Below, a one-letter scheme is a drive letter: "C:\a.torrent" may parse as an address with
    // scheme "c".
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return is_torrent_file_path(text);
    return ends_with_torrent(text) && (!address || address->scheme().size() == 1);
}

// Order decides: magnet and torrent tests come before the video hint, so a torrent seen on a video
// page is still a Torrent. The final address is tried before the web test, so it can make a
// Torrent of a request whose own address is no web address.
LinkKind kind_of(const HandedLink& link, const ipc::IpcRequest& request) {
    if (as_magnet_link(link.text)) return LinkKind::Magnet;
    if (is_torrent_path(link.text, link.address)) return LinkKind::Torrent;
    if (link.is_web() && is_torrent_download(*link.address, request.name, request.mime))
        return LinkKind::Torrent;
    // The address the browser ended on may tell a torrent that the first one did not.
    if (request.final_url)
        if (auto final_address = parse_final_address(*request.final_url))
            if (is_torrent_download(*final_address, request.name, request.mime)) return LinkKind::Torrent;
    if (!link.is_web()) return LinkKind::Other;
    return request.video_page ? LinkKind::VideoPage : LinkKind::File;
}

}  // namespace

std::string_view link_kind_name(LinkKind kind) {
    switch (kind) {
        case LinkKind::File:
            return "file";
        case LinkKind::VideoPage:
            return "video page";
        case LinkKind::Torrent:
            return "torrent";
        case LinkKind::Magnet:
            return "magnet";
        case LinkKind::Other:
            break;
    }
    return "other";
}

bool HandedLink::is_web() const {
    return address && engine::is_supported_scheme(address->scheme()) && !address->host().empty();
}

std::string_view HandedLink::scheme() const {
    return address ? std::string_view(address->scheme()) : std::string_view();
}

// A request without an address is read as empty text instead of being turned away.
HandedLink read_handed_link(const ipc::IpcRequest& request) {
    HandedLink link;
    link.text = std::string(platform::trim_unicode_space(request.url.value_or("")));
    link.address = net::Url::parse(link.text);
    link.source = request_source(request);
    link.kind = kind_of(link, request);
    // The display form leaves a login out of the log.
    const std::string shown = link.address ? link.address->display() : link.text;
    log::debug(kLogTarget,
               "link " + shown + ": read as " + std::string(link_kind_name(link.kind)) + " " + link.source);
    return link;
}

}  // namespace kzo::app

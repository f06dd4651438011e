#pragma once
// A link handed in from outside (the browser's host, a second start, the command line, a phone), read once
// where it enters the intake: every intake rule reads this record instead of reading the text again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/addresses/url.hpp"
#include "ipc/request.hpp"

namespace kzo::app {

enum class LinkKind : std::uint8_t {
    File,       // a web address (http, https, ftp, ftps, ftpes) of a download
    VideoPage,  // a web address the browser saw a video on
    Torrent,    // a local .torrent file, or a web address of one
    Magnet,
    Other,  // nothing the intake downloads (empty, another scheme, a plain text)
};

// "file", "video page", "torrent", "magnet", "other" (for the log).
std::string_view link_kind_name(LinkKind kind);

struct HandedLink {
    std::string text;                 // the request's address, trimmed
    std::optional<net::Url> address;  // none when the text is no absolute address
    LinkKind kind = LinkKind::Other;
    std::string source;  // request_source's words ("from the browser", ...)

    // An address of a scheme downloads use, with a host.
    bool is_web() const;
    // The address's scheme, lower case; empty when the text is no address.
    std::string_view scheme() const;
};

// Reads the request's address once and logs it at debug level ("link {address}: read as {kind} {source}").
HandedLink read_handed_link(const ipc::IpcRequest& request);

}  // namespace kzo::app

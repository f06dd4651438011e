#pragma once
// Media types, extensions and address schemes the naming rules look at.

#include <optional>
#include <string>
#include <string_view>

namespace kzo::engine {

// The extension (without the dot, "mp4") of a media type; the part before ";" is compared in lower case.
std::optional<std::string> extension_for_mime(std::string_view mime);
// True when the extension (a leading "." is allowed) is one the media-type table gives, in any ASCII case.
bool is_known_extension(std::string_view ext);
// True when the extension of the last path part is a server-script one (php, asp, jsp, cgi, ...): such a
// name says nothing about the file it serves.
bool is_page_extension(std::string_view path_or_name);
// The part before the first ";", trimmed, is text/html or application/xhtml+xml in any case.
bool is_html_type(std::string_view content_type);

// http, https, ftp, ftps or ftpes, exactly as the address parser gives the scheme (lower case).
bool is_supported_scheme(std::string_view scheme);
// ftp, ftps or ftpes.
bool is_ftp_scheme(std::string_view scheme);

}  // namespace kzo::engine

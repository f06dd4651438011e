/*
 * Answers questions about media types, file extensions and address schemes from fixed tables and
 * literals. Content types are first reduced to their bare lower-case type, so parameters and
 * letter case do not matter. One table serves two lookups, from type to extension and as the list
 * of known extensions, so a row added to it changes both.
 */
#include "engine/naming/mime.hpp"

#include <array>
#include <utility>

#include "engine/naming/file_name.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

using Row = std::pair<std::string_view, std::string_view>;

// Types must be written in lower case, as they are compared exactly with a lower-cased input, and
// extensions go without a dot. Several types may share an extension; for a repeated type the first
// row would win.
constexpr std::array kMimeExtensions = {
    Row{"video/mp4", "mp4"},
    Row{"video/x-m4v", "m4v"},
    Row{"video/webm", "webm"},
    Row{"video/x-matroska", "mkv"},
    Row{"video/quicktime", "mov"},
    Row{"video/x-msvideo", "avi"},
    Row{"video/avi", "avi"},
    Row{"video/x-ms-wmv", "wmv"},
    Row{"video/x-flv", "flv"},
    Row{"video/mpeg", "mpg"},
    Row{"video/mp2t", "ts"},
    Row{"video/3gpp", "3gp"},
    Row{"video/3gpp2", "3g2"},
    Row{"video/ogg", "ogv"},
    Row{"audio/mpeg", "mp3"},
    Row{"audio/mp3", "mp3"},
    Row{"audio/mp4", "m4a"},
    Row{"audio/x-m4a", "m4a"},
    Row{"audio/aac", "aac"},
    Row{"audio/aacp", "aac"},
    Row{"audio/webm", "weba"},
    Row{"audio/ogg", "ogg"},
    Row{"audio/opus", "opus"},
    Row{"audio/flac", "flac"},
    Row{"audio/x-flac", "flac"},
    Row{"audio/wav", "wav"},
    Row{"audio/x-wav", "wav"},
    Row{"audio/wave", "wav"},
    Row{"audio/x-ms-wma", "wma"},
    Row{"application/ogg", "ogg"},
    Row{"image/jpeg", "jpg"},
    Row{"image/png", "png"},
    Row{"image/gif", "gif"},
    Row{"image/webp", "webp"},
    Row{"image/avif", "avif"},
    Row{"image/svg+xml", "svg"},
    Row{"image/bmp", "bmp"},
    Row{"application/zip", "zip"},
    Row{"application/x-7z-compressed", "7z"},
    Row{"application/vnd.rar", "rar"},
    Row{"application/x-rar-compressed", "rar"},
    Row{"application/gzip", "gz"},
    Row{"application/x-tar", "tar"},
    Row{"application/x-xz", "xz"},
    Row{"application/x-bzip2", "bz2"},
    Row{"application/zstd", "zst"},
    Row{"application/pdf", "pdf"},
};

// Entries must be lower case and without a dot. The size is written out, so it has to change with
// the list: a larger size than the list would add empty entries, which match a name ending in a
// dot.
constexpr std::array<std::string_view, 18> kPageExtensions = {
    "php", "php3", "php4", "php5",   "phtml", "asp", "aspx", "ashx", "axd",
    "jsp", "jspx", "do",   "action", "cgi",   "pl",  "cfm",  "py",   "rb",
};

std::string media_type(std::string_view text) {
    // "Text/HTML; charset=utf-8" becomes "text/html". Without a semicolon, find gives npos and
    // substr takes the whole text.
    return platform::to_ascii_lower(platform::trim_ascii_whitespace(text.substr(0, text.find(';'))));
}

}  // namespace

std::optional<std::string> extension_for_mime(std::string_view mime) {
    std::string type = media_type(mime);
    for (const auto& [name, ext] : kMimeExtensions)
        if (name == type) return std::string(ext);
    return std::nullopt;
}

bool is_known_extension(std::string_view ext) {
    // Only one leading dot is dropped, so ".MP4" is known but ".tar.gz" is looked up as "tar.gz"
    // and is not.
    if (ext.starts_with('.')) ext.remove_prefix(1);
    for (const auto& row : kMimeExtensions)
        if (platform::equal_ignoring_ascii_case(row.second, ext)) return true;
    return false;
}

bool is_page_extension(std::string_view path_or_name) {
    // Folders go first, or the last dot could be one in a folder name, as in "a.php/file".
    std::size_t slash = path_or_name.find_last_of("/\\");
    if (slash != std::string_view::npos) path_or_name.remove_prefix(slash + 1);
    std::string ext = split_extension(path_or_name).ext;
    if (ext.empty()) return false;
    // A non-empty ext starts with its dot, so substr(1) is in range. A query is not removed:
    // "x.php?id=1" gives "php?id=1" and does not match.
    std::string lower = platform::to_ascii_lower(std::string_view(ext).substr(1));
    for (std::string_view page : kPageExtensions)
        if (page == lower) return true;
    return false;
}

bool is_html_type(std::string_view content_type) {
    std::string type = media_type(content_type);
    return type == "text/html" || type == "application/xhtml+xml";
}

bool is_supported_scheme(std::string_view scheme) {
    // Schemes are compared exactly, so they must come in lower case and without the colon.
    return scheme == "http" || scheme == "https" || is_ftp_scheme(scheme);
}

bool is_ftp_scheme(std::string_view scheme) {
    return scheme == "ftp" || scheme == "ftps" || scheme == "ftpes";
}

}  // namespace kzo::engine

/*
 * Turns clipboard text into one of three results: a sentence saying why there is nothing to
 * download, a numbered pattern, or a list of links. Several links give the list. A single one is
 * tried as a pattern first, either with its own "*" or with the last number in its file name
 * replaced by one, and otherwise becomes a list of one. Each outcome is logged.
 */
#include "app/core/view/links/batch_clipboard.hpp"

#include <cctype>

#include "engine/naming/mime.hpp"
#include "engine/net/addresses/url.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::grabber";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The name part of a path segment: up to its last ".", unless that dot leads the segment or only digits
// (or nothing) follow it, as in "backup.7z.003".
std::string_view name_part(std::string_view segment) {
    // In "clip7.mp4" this leaves "clip7", so the 4 of the extension is not taken for the counter.
    const auto dot = segment.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return segment;
    const std::string_view after = segment.substr(dot + 1);
    const bool digits_only = after.find_first_not_of("0123456789") == std::string_view::npos;
    return digits_only ? segment : segment.substr(0, dot);
}

struct Run {
    std::size_t at = 0, length = 0;
};

// The last maximal run of digits, a "%" with two hex digits skipped whole.
std::optional<Run> last_digit_run(std::string_view name) {
    std::optional<Run> last;
    std::size_t i = 0;
    while (i < name.size()) {
        if (name[i] == '%') {
            // Skipping the escape whole keeps its digits out: in "a%2012" the run is "12", not
            // "2012".
            i += (i + 2 < name.size() && is_hex(name[i + 1]) && is_hex(name[i + 2])) ? 3 : 1;
            continue;
        }
        if (!is_digit(name[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < name.size() && is_digit(name[i])) ++i;
        last = Run{start, i - start};
    }
    return last;
}

ClipboardNothing nothing(std::string_view english) {
    log::info(kLogTarget, "add batch download from clipboard: nothing to download");
    return {english};
}

ClipboardPattern logged(ClipboardPattern pattern) {
    log::info(kLogTarget, "add batch download from clipboard: the pattern " + pattern.address);
    return pattern;
}

}  // namespace

std::optional<ClipboardPattern> numbered_pattern(std::string_view address) {
    const auto url = net::Url::parse(address);
    if (!url || !engine::is_supported_scheme(url->scheme())) return std::nullopt;
    const std::string text = url->serialize();
    const auto authority = text.find("://");
    if (authority == std::string::npos) return std::nullopt;
    const auto path_at = text.find('/', authority + 3);
    if (path_at == std::string::npos) return std::nullopt;
    const auto path_end = std::min(text.find_first_of("?#", path_at), text.size());
    // `path_end` lies past the slash at `path_at`, so `rfind` always finds one; a path ending in
    // "/" gives an empty segment and so no pattern.
    const std::size_t segment_at = text.rfind('/', path_end - 1) + 1;
    const std::string_view segment = std::string_view(text).substr(segment_at, path_end - segment_at);
    const auto run = last_digit_run(name_part(segment));
    // Six digits at most also keep `std::stoul` within its range.
    if (!run || run->length > 6) return std::nullopt;
    // `name_part` cuts only the end, so the run's offset holds in the whole segment too.
    const std::string digits(segment.substr(run->at, run->length));
    std::string pattern = text;
    pattern.replace(segment_at + run->at, run->length, "*");
    // "img012.jpg" gives "img*.jpg" with "12", "12" and "3": the conversion drops the leading
    // zero, so the digit count carries the width. "img7.jpg" gives "7", "7" and "1".
    const std::string number = std::to_string(std::stoul(digits));
    return ClipboardPattern{std::move(pattern), number, number,
                            digits.front() == '0' ? std::to_string(digits.size()) : "1"};
}

ClipboardBatch batch_from_clipboard(const std::optional<std::string>& text) {
    if (!text || platform::trim_unicode_space(*text).empty())
        return nothing(
            "The clipboard holds no text. Copy some links, or a text with links in it, and try again.");
    const FoundLinks found = links_in_text(*text);
    if (found.empty())
        return nothing(
            "No download links were found in the clipboard. Copy a text with http, https, ftp or magnet "
            "links in it, and try again.");
    if (found.size() == 1) {
        const std::string address(found.address(0));
        // A link that already has a "*" is kept as it is; digits in its name are not replaced as
        // well.
        if (address.find('*') != std::string::npos) return logged({address, "0", "10", "1"});
        if (auto pattern = numbered_pattern(address)) return logged(std::move(*pattern));
    }
    log::info(kLogTarget, "add batch download from clipboard: " + std::to_string(found.size()));
    ClipboardLinks out;
    const std::string package(i18n::translate("Clipboard"));
    for (FoundLink link : found) {
        link.package = package;
        out.links.push_back(std::move(link));
    }
    return out;
}

}  // namespace kzo::app

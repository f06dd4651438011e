/*
 * Turns one listed name, or a slash-separated path taken piece by piece, into names for the local
 * disk. A path passes or fails as a whole: the first refused piece discards those already
 * collected.
 */
#include "engine/request/listing_path.hpp"

#include "engine/naming/file_name.hpp"

#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

// A separator anywhere refuses the text, while the dot names are compared after trimming, so " ..
// " counts as "..".
bool leads_out(std::string_view text) {
    if (text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos) return true;
    const std::string_view trimmed = platform::trim_unicode_space(text);
    return trimmed == "." || trimmed == "..";
}

}  // namespace

std::optional<std::string> safe_listing_name(std::string_view name) {
    if (leads_out(name)) return std::nullopt;
    // Decoded twice: "%252e%252e" must not become ".." on a server that decodes once more.
    const std::string once = platform::percent_decoded(name);
    if (leads_out(once) || leads_out(platform::percent_decoded(once))) return std::nullopt;
    // Built from the name as listed: the decoded forms serve the check alone.
    std::string safe = safe_file_name_or_empty(name);
    if (safe.empty()) return std::nullopt;
    return safe;
}

std::optional<std::vector<std::string>> safe_listing_path(std::string_view path) {
    std::vector<std::string> out;
    while (true) {
        const auto slash = path.find('/');
        // Without a slash left, substr takes the whole rest, which is the last piece.
        auto name = safe_listing_name(path.substr(0, slash));
        if (!name) return std::nullopt;
        out.push_back(std::move(*name));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

}  // namespace kzo::engine

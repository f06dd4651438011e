/*
 * Splits typed text into tracker addresses and words the refusal when that fails.
 * check_tracker_lines stops at the first line that does not pass and returns its kind and text;
 * tracker_refusal_text later turns that record into a message in the interface language.
 */
#include "app/core/view/torrents.hpp"

#include <algorithm>

#include "engine/net/addresses/url_parse.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

std::unexpected<TrackerRefusal> refused(TrackerRefusal::Kind kind, std::string_view line = {}) {
    return std::unexpected(TrackerRefusal{kind, std::string(line)});
}

bool tracker_scheme(std::string_view line) {
    const std::optional<net::ParsedUrl> url = net::parse_url(line);
    if (!url || !url->host || url->host->empty()) return false;
    return url->scheme == "udp" || url->scheme == "http" || url->scheme == "https";
}

}  // namespace

std::expected<std::vector<std::string>, TrackerRefusal> check_tracker_lines(
    std::string_view text, const std::function<bool(std::string_view)>& is_public) {
    std::vector<std::string> taken;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = platform::trim_unicode_space(text.substr(0, end));
        // A last line without a line break has end equal to the size, so end + 1 is capped:
        // remove_prefix past the end is undefined.
        text.remove_prefix(std::min(end + 1, text.size()));
        // Text of nothing but blank lines therefore ends as NoneTyped, not as NotATracker.
        if (line.empty()) continue;
        if (!tracker_scheme(line)) return refused(TrackerRefusal::Kind::NotATracker, line);
        // Asked only after the scheme check, so is_public sees nothing but udp, http or https
        // addresses with a host.
        if (!is_public(line)) return refused(TrackerRefusal::Kind::Local, line);
        if (std::ranges::find(taken, line) == taken.end()) taken.emplace_back(line);
    }
    if (taken.empty()) return refused(TrackerRefusal::Kind::NoneTyped);
    return taken;
}

std::string tracker_refusal_text(const TrackerRefusal& refusal) {
    if (refusal.kind == TrackerRefusal::Kind::NoneTyped) return std::string(i18n::translate(kNoTrackerTyped));
    const std::string_view message =
        refusal.kind == TrackerRefusal::Kind::Local ? kLocalTracker : kNotATracker;
    return i18n::format_named(i18n::translate(message),
                              {{"line", i18n::isolate_text(i18n::kLri, refusal.line)}});
}

}  // namespace kzo::app

/*
 * Judges a helper's failure text by substring search in fixed phrase lists. The text is first
 * brought to one spelling, then gallery-dl needs one hit in its list, while yt-dlp needs a hit
 * among the symptoms and none among the site refusals.
 */
#include "app/core/commands/outdated_helper.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

// Entries must be lower case with a plain apostrophe: the failure text is normalised before the
// search, these phrases are not.
constexpr std::array<std::string_view, 15> kOldYtDlp = {
    "unable to extract",
    "unsupported url",
    "confirm you are on the latest version",
    "yt-dlp -u",
    "sign in to confirm you're not a bot",
    "http error 403",
    "challenge solving failed",
    "signature solving failed",
    "nsig extraction failed",
    "signature extraction failed",
    "failed to extract any player response",
    "requested format is not available",
    "no video formats found",
    "is older than 90 days",
    "not available on this app",
};

// The site refuses these whatever the version.
constexpr std::array<std::string_view, 7> kSiteRefusals = {
    "private video",
    "confirm your age",
    "members-only",
    "channel's members",
    "geo restriction",
    "geo-restriction",
    "not available in your country",
};

constexpr std::array<std::string_view, 5> kOldGalleryDl = {
    "an unexpected error occurred", "report this issue", "failed to parse json data", "unsupported url",
    "no suitable extractor",
};

template <std::size_t N>
bool any_in(const std::string& text, const std::array<std::string_view, N>& phrases) {
    return std::ranges::any_of(
        phrases, [&](std::string_view phrase) { return text.find(phrase) != std::string::npos; });
}

}  // namespace

bool failure_points_at_old_helper(ToolKind helper, std::string_view failure_text) {
    if (helper != ToolKind::YtDlp && helper != ToolKind::GalleryDl) return false;
    // Looked for in the raw text because the marker is upper case and would no longer match after
    // lowering.
    if (failure_text.find("CERTIFICATE_VERIFY_FAILED") != std::string_view::npos) return false;
    // Lower case, with a typographic apostrophe read as the plain one.
    constexpr std::string_view kRightQuote = "\u2019";
    const std::string lower = platform::to_ascii_lower(failure_text);
    std::string text;
    text.reserve(lower.size());
    for (std::size_t at = 0; at < lower.size();) {
        // In UTF-8 the typographic apostrophe is three bytes, so a match skips three and adds one.
        // Near the end substr gives a shorter view, which simply compares unequal.
        if (std::string_view(lower).substr(at, kRightQuote.size()) == kRightQuote) {
            text += '\'';
            at += kRightQuote.size();
        } else {
            text += lower[at++];
        }
    }
    if (helper == ToolKind::GalleryDl) return any_in(text, kOldGalleryDl);
    // A refusal outweighs a symptom: a text with both "unsupported url" and "private video" gives
    // false.
    return any_in(text, kOldYtDlp) && !any_in(text, kSiteRefusals);
}

}  // namespace kzo::app

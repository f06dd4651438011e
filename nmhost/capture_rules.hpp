#pragma once
// Whether the host takes a browser download or leaves it to the browser, and why; whether the video panel
// may show on a page. Pure functions of the capture settings and one message's texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nmhost/capture_settings.hpp"

namespace kzo::nmhost {

inline constexpr std::uint8_t kTaken = 255;

enum class LeaveReason : std::uint8_t {
    IntegrationOff = 0,
    Browser = 1,
    FileType = 2,
    Site = 3,
    Address = 4,
    Small = 5,
    Torrents = 6,
};

struct LeaveReasonText {
    std::string_view variant;
    std::string_view word;
    std::string_view text;
};
// The row of a code below 7.
const LeaveReasonText& leave_reason_text(std::uint8_t code);
inline constexpr std::string_view kSiteAccessWord = "site-access";
inline constexpr std::string_view kSiteAccessText =
    "the browser doesn't let the extension read this site (its site access is limited)";

// The browser's display name from its user agent and brand list; empty when none is known.
std::string browser_from_user_agent(std::string_view user_agent, const std::vector<std::string>& brands);

std::uint8_t browser_capture_state(const CaptureRules& rules, std::string_view browser);
std::uint8_t decide_address(const CaptureRules& rules, std::string_view address, std::string_view file_name,
                            std::string_view browser, const std::optional<std::string>& referrer);
bool is_torrent_download(std::string_view address, std::string_view file_name,
                         const std::optional<std::string>& mime);
bool video_panel_allowed(const CaptureRules& rules, std::string_view address,
                         const std::optional<std::string>& referrer, std::string_view browser);
std::string site_of_address(std::string_view address);
bool site_list_matches(std::string_view list, std::string_view address);
bool site_word_matches(std::string_view host, std::string_view word);
bool wildcard_match(std::string_view pattern, std::string_view text);

// Unicode white space at both ends removed.
std::string_view trim_space(std::string_view text);
std::string ascii_lower(std::string_view text);

}  // namespace kzo::nmhost

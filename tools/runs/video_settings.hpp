#pragma once
// The settings every helper video run reads, handed to the run by whoever starts it (the core from its
// snapshot, the console from its settings file) inside the run's RunSettings.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::tools {

// The browsers whose cookies the video helper can read, in this order.
inline constexpr std::array<std::string_view, 9> kCookieBrowsers = {
    "firefox", "chrome", "edge", "brave", "opera", "vivaldi", "chromium", "whale", "safari"};

struct CookiesBrowser {
    std::string name;                    // one of kCookieBrowsers
    std::optional<std::string> profile;  // none: the browser's default profile
    bool operator==(const CookiesBrowser&) const = default;
};

struct VideoSettings {
    std::optional<CookiesBrowser> cookies_browser;
    bool ytdlp_config = false;
    bool chapters = false;
    bool split_chapters = false;
    bool cover = false;
    std::string sound_language;
    bool operator==(const VideoSettings&) const = default;
};

// The browser named (blanks trimmed, ASCII capitals lowered), with the trimmed profile; none for an empty
// or unknown name.
std::optional<CookiesBrowser> cookies_browser_of(std::string_view browser, std::string_view profile);

}  // namespace kzo::tools

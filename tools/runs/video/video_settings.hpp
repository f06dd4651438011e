#pragma once
// The settings every helper video run reads, in process-wide slots because those runs live on threads far
// from the settings record. The application (or the console, once) publishes them; a slot is replaced only
// when its value changed.

#include <array>
#include <cstdint>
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

// Publishes every slot at once.
void publish_video_settings(const VideoSettings& settings);
void publish_cookies_browser(std::optional<CookiesBrowser> browser);
void publish_sound_language(std::string_view language);

VideoSettings published_video_settings();
std::optional<CookiesBrowser> published_cookies_browser();
std::string published_sound_language();
bool published_ytdlp_config();

// Grows each time a locked slot (cookies browser or sound language) is replaced.
std::uint64_t video_settings_generation();

}  // namespace kzo::tools

/*
 * Holds the published video settings in one process-wide set of slots, from which runs on other
 * threads take copies. The browser and the language sit behind locks and move the generation when
 * they change; the four flags are atomics and leave it alone. Each slot is written and read on its
 * own.
 */
#include "tools/runs/video/video_settings.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "platform/text/text.hpp"

namespace kzo::tools {

namespace {

// One lock for each value, so replacing the language does not hold up readers of the browser.
struct Slots {
    std::shared_mutex cookies_lock;
    std::optional<CookiesBrowser> cookies;
    std::shared_mutex language_lock;
    std::string language;
    std::atomic<bool> ytdlp_config{false};
    std::atomic<bool> chapters{false};
    std::atomic<bool> split_chapters{false};
    std::atomic<bool> cover{false};
    std::atomic<std::uint64_t> generation{0};
};

// Readers only take the shared lock: an equal value is left alone, so nothing waits for a pass that
// changed nothing, and the generation moves only with a real change.
template <class T>
void replace_if_changed(std::shared_mutex& lock, T& slot, T value, std::atomic<std::uint64_t>& generation) {
    {
        // Released before the exclusive lock is taken, as a shared_mutex cannot be upgraded and
        // would block on itself.
        std::shared_lock read(lock);
        if (slot == value) return;
    }
    std::unique_lock write(lock);
    slot = std::move(value);
    // Counted after the value is in place and under the lock, so whoever sees the new number also
    // reads the new value or a later one.
    generation.fetch_add(1);
}

// Built on first use, which the language makes safe to race, so it does not depend on the order of
// static initialisation.
Slots& slots() {
    static Slots s;
    return s;
}

}  // namespace

// " Firefox " gives "firefox", while "firefox beta" gives none. A profile of blanks means no
// profile; its capitals are kept.
std::optional<CookiesBrowser> cookies_browser_of(std::string_view browser, std::string_view profile) {
    std::string name = platform::to_ascii_lower(platform::trim_unicode_space(browser));
    if (std::find(kCookieBrowsers.begin(), kCookieBrowsers.end(), name) == kCookieBrowsers.end())
        return std::nullopt;
    CookiesBrowser chosen{std::move(name), std::nullopt};
    std::string_view trimmed = platform::trim_unicode_space(profile);
    if (!trimmed.empty()) chosen.profile = std::string(trimmed);
    return chosen;
}

void publish_cookies_browser(std::optional<CookiesBrowser> browser) {
    Slots& s = slots();
    replace_if_changed(s.cookies_lock, s.cookies, std::move(browser), s.generation);
}

void publish_sound_language(std::string_view language) {
    Slots& s = slots();
    replace_if_changed(s.language_lock, s.language, std::string(language), s.generation);
}

void publish_video_settings(const VideoSettings& settings) {
    publish_cookies_browser(settings.cookies_browser);
    Slots& s = slots();
    s.ytdlp_config.store(settings.ytdlp_config);
    s.chapters.store(settings.chapters);
    s.split_chapters.store(settings.split_chapters);
    s.cover.store(settings.cover);
    publish_sound_language(settings.sound_language);
}

bool published_ytdlp_config() {
    return slots().ytdlp_config.load();
}

std::optional<CookiesBrowser> published_cookies_browser() {
    Slots& s = slots();
    // Held until the return value has been copied out.
    std::shared_lock read(s.cookies_lock);
    return s.cookies;
}

std::string published_sound_language() {
    Slots& s = slots();
    std::shared_lock read(s.language_lock);
    return s.language;
}

VideoSettings published_video_settings() {
    Slots& s = slots();
    VideoSettings v;
    v.cookies_browser = published_cookies_browser();
    v.ytdlp_config = s.ytdlp_config.load();
    v.chapters = s.chapters.load();
    v.split_chapters = s.split_chapters.load();
    v.cover = s.cover.load();
    v.sound_language = published_sound_language();
    return v;
}

std::uint64_t video_settings_generation() {
    return slots().generation.load();
}

}  // namespace kzo::tools

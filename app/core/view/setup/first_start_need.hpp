#pragma once
// The first start's rule and the language rules of the welcome window, without drawing: what the first
// start asks (the language, the video helpers, the browser extension), the line it is logged with, and which
// language choice is sent on.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::app {

// What the first start asks, in this order.
struct Need {
    bool language = false;
    bool helpers = false;
    bool extension = false;
    bool operator==(const Need&) const = default;
};
bool any_need(const Need& need);
// "Need { language: true, helpers: false, extension: true }".
std::string need_debug_text(const Need& need);

// What the decision reads; the finders run only when asked, in the order the rule needs them.
struct FirstStartContext {
    bool language_asked = false;
    bool helpers_asked = false;
    bool extension_offered = false;
    std::optional<std::filesystem::path> tools;  // none: the tools folder cannot be found
    std::function<bool(const std::filesystem::path&)> has_ytdlp;
    std::function<bool(const std::filesystem::path&)> has_ffmpeg;
    std::function<bool()> extension_step_needed;
};
// Nothing when both questions were asked already; else the flags: the language unless asked, the helpers
// unless asked or without a tools folder when yt-dlp or (after it) ffmpeg is missing, the extension when it
// was not offered in this run and its own rule wants it.
std::optional<Need> first_start_need(const FirstStartContext& context);

// The first start's answer the welcome window is built from.
struct FirstStart {
    std::optional<Need> need;  // none: nothing to ask
    std::optional<std::filesystem::path> tools;
};

// A present code that names the language in effect anyway becomes none: the setting keeps following the
// system's language.
std::optional<std::string> language_to_send(std::optional<std::string> code, std::string_view current);
// Whether a picked language is another than the one reported last (a present code differs from none).
bool language_changed(const std::optional<std::string>& picked, const std::optional<std::string>& reported);

}  // namespace kzo::app

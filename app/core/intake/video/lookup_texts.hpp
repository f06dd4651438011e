#pragma once
// What a failed video look-up tells the user: a sentence that says what to do instead of yt-dlp's own
// message, worded by where the browser's cookies came from; and the notice that a JavaScript runtime is
// needed.

#include <optional>
#include <string>
#include <string_view>

#include "app/core/intake/lookup_state.hpp"
#include "ipc/video_answers.hpp"
#include "tools/runs/cookie_file.hpp"
#include "tools/runs/video_settings.hpp"

namespace kzo::app {

// "Firefox", "Chrome", ...; "?" for any other name.
std::string_view browser_display_name(std::string_view browser);

// `browser`: the cookie browser chosen in the options (none: no choice).
std::string explain_lookup_failure(std::string_view failure, const tools::BrowserData& data,
                                   const std::optional<tools::CookiesBrowser>& browser);
// A look-up's failure as the user reads it, in the interface language: the helper's words explained.
std::string lookup_failure_user_text(const LookupFailure& failure, const tools::BrowserData& data,
                                     const std::optional<tools::CookiesBrowser>& browser);

std::optional<ipc::VideoNotice> js_runtime_notice(bool needed);

}  // namespace kzo::app

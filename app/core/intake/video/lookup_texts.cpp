/*
 * Turns a failed video lookup into the sentence the user reads, with advice where the failure's
 * words are recognised. The words are lowered and searched for known phrases, and the advice also
 * depends on which cookies went with the lookup. Hints for private windows come first, then those
 * for unreadable browser cookies, then the general ones; where none applies, the failure itself is
 * shown. A separate function builds the notice for a missing JavaScript runtime.
 */
#include "app/core/intake/video/lookup_texts.hpp"

#include <array>
#include <utility>

#include "app/core/tick/run_refresh.hpp"
#include "app/core/view/options/cookie_browsers.hpp"
#include "app/core/view/setup/about_facts.hpp"
#include "engine/request/running.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/helper_child.hpp"
#include "tools/helpers/run_captured.hpp"
#include "tools/runs/lookups.hpp"

namespace kzo::app {

namespace {

// Whose cookies the lookup used: those sent with the page, those read from a chosen browser, or
// none.
enum class CookieCase { Page, Browser, None };

// Changes A to Z only, so the bytes of UTF-8 characters stay as they are and the result doesn't
// depend on the locale.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// True when at least one of the words occurs anywhere in the text. The text must be lowered
// already and the words written in lower case, since the search is exact.
bool has(std::string_view low, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (low.find(w) != std::string_view::npos) return true;
    return false;
}

// Missing text and text of nothing but spaces count the same.
bool blank(const std::optional<std::string>& text) {
    return !text || platform::trim_unicode_space(*text).empty();
}

// Translates first and fills in the names afterwards, so the lookup sees the text with its
// {browser} and {error} marks. A text without a mark can leave the arguments out.
std::string tr(std::string_view text, std::string_view browser = {}, std::string_view error = {}) {
    return i18n::format_named(i18n::translate(text), {{"browser", browser}, {"error", error}});
}

// Matches on the lowered text but quotes the failure as it was given. The first match wins: a
// message with both "could not find" and "decrypt" gets the advice about the profile.
std::string cookie_failure(std::string_view low, std::string_view failure, std::string_view name) {
    if (has(low, {"could not copy chrome cookie database"}))
        return tr(
            "yt-dlp can't read {browser}'s cookies while {browser} is open. Close {browser} and look the "
            "page up again, or choose Firefox in Options → Sites Logins.",
            name);
    if (has(low, {"could not find"}))
        return tr(
            "yt-dlp found no cookies of {browser} on this computer. Check the browser and its profile in "
            "Options → Sites Logins.",
            name);
    if (has(low, {"decrypt", "unknown cookie version"}))
        return tr(
            "{browser} keeps its cookies locked to itself on Windows, so yt-dlp can't read them. Choose "
            "Firefox in Options → Sites Logins, or use the Download video button over the video in "
            "{browser}.",
            name);
    if (has(low, {"keyring", "secretstorage", "kwallet"}))
        return tr(
            "yt-dlp couldn't get the key to {browser}'s cookies from the system's keyring. Unlock the "
            "keyring and look the page up again.",
            name);
    // No known cause, so the failure is passed on inside the sentence.
    return tr("yt-dlp couldn't read {browser}'s cookies: {error}", name, failure);
}

// The texts come in the order browser, page, none, which isn't the order of the enum. The name is
// filled into the first one only, so the other two can't use {browser}.
std::string by_cookie_case(CookieCase c, std::string_view name, std::array<std::string_view, 3> texts) {
    switch (c) {
        case CookieCase::Browser:
            return tr(texts[0], name);
        case CookieCase::Page:
            return tr(texts[1]);
        case CookieCase::None:
            break;
    }
    return tr(texts[2]);
}

// Gives nothing when no phrase is known, which lets the caller show the failure itself. The order
// matters where a message fits several tests: one that names both the bot check and a login gets
// the bot check's advice.
std::optional<std::string> general_failure(std::string_view low, std::string_view failure, CookieCase c,
                                           std::string_view name) {
    if (has(low, {"anti-bot"}))
        return by_cookie_case(
            c, name,
            {"The site's bot check (Cloudflare) refused yt-dlp, even with {browser}'s cookies. Use the "
             "Download "
             "video button over the video in {browser}, or try the page again later.",
             "The site's bot check (Cloudflare) refused yt-dlp, even with your browser's cookies for this "
             "page. "
             "Try again later, or from another browser.",
             "The site's bot check (Cloudflare) refused yt-dlp. If the page opens in your browser, choose "
             "that "
             "browser in Options → Sites Logins → Cookies for video sites and look the page up again, or use "
             "the Download video button over the video."});
    // Gets the failure in its original case, unlike the phrase tests around it.
    if (tools::is_certificate_error(failure))
        return tr(
            "The site's certificate isn't trusted, by yt-dlp nor by this computer: an antivirus's web "
            "filter or a proxy that reads HTTPS may be in the way. Turn its HTTPS scanning off, or add its "
            "certificate to the computer's, then look the page up again.");
    if (has(low, {"drm"})) return tr("This video is protected (DRM): no tool can save it.");
    if (has(low, {"unsupported url"}))
        return tr("No video found on this page. Play the video, then use the Download video button over it.");
    // Matches anywhere in the message, so "Login required" is found through "login" once lowered.
    if (has(low, {"sign in", "login", "private video"}))
        return by_cookie_case(
            c, name,
            {"The site wants you signed in, even with {browser}'s cookies. Sign in to it in {browser}, then "
             "look "
             "the page up again.",
             "The site wants you signed in, even with your browser's cookies for this page. Sign in to it in "
             "your browser, then try again.",
             "This video needs you to be signed in. Use the Download video button over it in your browser, "
             "which passes your sign-in on, or choose your browser in Options → Sites Logins → Cookies for "
             "video sites."});
    return std::nullopt;
}

}  // namespace

// The Options window's cookie choice names the browsers from the same table.
std::string_view browser_display_name(std::string_view browser) {
    return cookie_browser_name(browser);
}

namespace {

// The hints are read in `words`, what the helper itself said; `shown` is the failure as the user reads it,
// which stands where no hint applies.
std::string explained(std::string_view words, std::string shown, const tools::BrowserData& data,
                      const std::optional<tools::CookiesBrowser>& browser) {
    const std::string low = lower_ascii(words);
    // Either form of the page's cookies is enough; a cookie text of mere spaces doesn't count.
    const bool page_cookies = !data.cookie_jar.empty() || !blank(data.cookies);
    CookieCase c = page_cookies ? CookieCase::Page : CookieCase::None;
    // The browser counts only when the page brought no cookies and the window isn't private. A
    // page with cookies and a chosen browser stays Page; a private window without cookies stays
    // None even with a browser chosen.
    if (!data.private_window && !page_cookies && browser) c = CookieCase::Browser;
    // The "?" doesn't reach the user: the name is used in the Browser case alone, which needs a
    // browser.
    const std::string_view name = browser ? browser_display_name(browser->name) : std::string_view("?");
    if (data.private_window) {
        // The length is taken before the call because it is the test for a hint: a result of the
        // same length counts as no hint, and the search goes on below.
        const std::size_t size = shown.size();
        std::string hinted = private_window_hint(shown, words);
        if (hinted.size() != size) return hinted;
    }
    // Asked before the general hints, so a cookie failure gets advice on that browser. With the
    // page's own cookies or none, this step is passed over.
    if (c == CookieCase::Browser && tools::is_cookie_error(words)) return cookie_failure(low, shown, name);
    // Searches the helper's own words and not the shown sentence, whose wording could set off a
    // hint by itself.
    if (auto general = general_failure(low, words, c, name)) return *general;
    return shown;
}

}  // namespace

std::string explain_lookup_failure(std::string_view failure, const tools::BrowserData& data,
                                   const std::optional<tools::CookiesBrowser>& browser) {
    // Here the failure serves both as the words to search and as the text to show.
    return explained(failure, std::string(failure), data, browser);
}

std::string lookup_failure_user_text(const LookupFailure& failure, const tools::BrowserData& data,
                                     const std::optional<tools::CookiesBrowser>& browser) {
    const auto* run = std::get_if<tools::ProcError>(&failure);
    // Without a failed run there are no outside words. The empty text matches none of the listed
    // phrases, so those hints can't be set off by the program's own message.
    if (!run) return explained({}, lookup_failure_text(failure), data, browser);
    // The hints are in the outside words the run kept (yt-dlp's line, the system's, an adapter's), never in
    // the program's own sentence round them.
    return explained(run->message, engine::run_error_text(tools::proc_error_message(*run)), data, browser);
}

std::optional<ipc::VideoNotice> js_runtime_notice(bool needed) {
    // Without the need there is no notice at all, rather than one with empty text.
    if (!needed) return std::nullopt;
    ipc::VideoNotice notice;
    notice.text = i18n::translate(
        "YouTube needs a JavaScript runtime to list its video qualities: install Node.js or Deno, then look "
        "it "
        "up again");
    notice.link = i18n::translate("How to install one");
    // The browser shows the notice: the page on the project's site, which any browser opens.
    notice.url = std::string(program_repository()) + "/blob/main/docs/video.md#javascript-runtime";
    return notice;
}

}  // namespace kzo::app

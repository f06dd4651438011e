/*
 * Turns the default browser into the identity and User-Agent that requests carry, and keeps one
 * such identity for the whole process. A program's name is cut into lower-case words and matched
 * against a ranked table to give a kind; kind and version then choose a User-Agent pattern. The
 * finished identity is stored under a mutex, and readers take copies under the same mutex, so a
 * store may come at any moment. Before the first store, current_browser_identity answers with the
 * generic identity, while looked_up_browser_identity answers with none.
 */
#include "engine/net/http/user_agent.hpp"
#include "engine/net/http/user_agent_lookup.hpp"

#include <array>
#include <mutex>
#include <vector>

#include "platform/text/text.hpp"

namespace kzo::net {
namespace {

// Many file hosts refuse agents they do not recognise as a browser.
constexpr std::string_view kGenericAgent =
    "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0";
// Versions sent when the browser's own is not known (or, for forks and Opera's engine, not the engine's).
constexpr std::string_view kChromeMajor = "131";
constexpr std::string_view kFirefoxMajor = "128";
constexpr std::string_view kOperaMajor = "115";

struct Word {
    std::string_view word;
    BrowserKind kind;
};
// Whole words of a name; the first kind found in this order wins, so "chromium" is never Chrome and an
// Edge or Brave build that names Chrome's engine is still itself.
constexpr std::array<Word, 20> kWords = {{
    {"edge", BrowserKind::Edge},
    {"msedge", BrowserKind::Edge},
    {"brave", BrowserKind::Brave},
    {"vivaldi", BrowserKind::Vivaldi},
    {"opera", BrowserKind::Opera},
    {"chromium", BrowserKind::Chromium},
    {"chrome", BrowserKind::Chrome},
    {"librewolf", BrowserKind::FirefoxFork},
    {"waterfox", BrowserKind::FirefoxFork},
    {"floorp", BrowserKind::FirefoxFork},
    {"zen", BrowserKind::FirefoxFork},
    {"icecat", BrowserKind::FirefoxFork},
    {"iceweasel", BrowserKind::FirefoxFork},
    {"palemoon", BrowserKind::FirefoxFork},
    {"seamonkey", BrowserKind::FirefoxFork},
    {"mullvadbrowser", BrowserKind::FirefoxFork},
    {"torbrowser", BrowserKind::FirefoxFork},
    {"firefox", BrowserKind::Firefox},
    {"safari", BrowserKind::Safari},
    {"epiphany", BrowserKind::Safari},
}};

// Any byte other than an ASCII letter or digit ends a word: "org.mozilla.firefox" gives "org",
// "mozilla", "firefox". Empty words are never kept.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : platform::to_ascii_lower(text)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            current += c;
        } else if (!current.empty()) {
            // A moved-from string has no guaranteed content, so it is cleared before the next
            // word.
            out.push_back(std::move(current));
            current.clear();
        }
    }
    // The last word has no separator behind it. The joining loop then appends while it walks by
    // index; a joined word is longer than "browser", so it never causes another join.
    if (!current.empty()) out.push_back(std::move(current));
    // "tor-browser" and "mullvad-browser" name one browser in two words.
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        if (out[i + 1] == "browser") out.push_back(out[i] + "browser");
    return out;
}

// "130.0.2849.68" gives "130"; a missing version, ".5" or "130-beta.1" gives the fallback. The
// result may point into `version`, which must outlive it.
std::string_view major_of(const std::optional<std::string>& version, std::string_view fallback) {
    if (!version || version->empty()) return fallback;
    std::string_view v = *version;
    std::string_view major = v.substr(0, v.find('.'));
    if (major.empty()) return fallback;
    for (char c : major)
        if (c < '0' || c > '9') return fallback;
    return major;
}

std::string chrome_agent(std::string_view major) {
    return "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/" +
           std::string(major) + ".0.0.0 Safari/537.36";
}

// The version stands twice, after "rv:" and after "Firefox/", and both must show the same number.
std::string firefox_agent(std::string_view major) {
    const std::string m(major);
    return "Mozilla/5.0 (X11; Linux x86_64; rv:" + m + ".0) Gecko/20100101 Firefox/" + m + ".0";
}

// Never destroyed: the default-browser look-up runs on a detached thread that may still store its
// answer while the process exits.
struct StoredIdentity {
    // Guards `identity`, which is empty only until the first store.
    std::mutex mutex;
    std::optional<BrowserIdentity> identity;
};
StoredIdentity& stored() {
    static auto* kept = new StoredIdentity;
    return *kept;
}

}  // namespace

std::string_view browser_kind_name(BrowserKind kind) {
    // No default case, so a compiler can warn when a new kind lacks its name here.
    switch (kind) {
        case BrowserKind::Chrome:
            return "Chrome";
        case BrowserKind::Edge:
            return "Edge";
        case BrowserKind::Brave:
            return "Brave";
        case BrowserKind::Vivaldi:
            return "Vivaldi";
        case BrowserKind::Opera:
            return "Opera";
        case BrowserKind::Chromium:
            return "Chromium";
        case BrowserKind::Firefox:
            return "Firefox";
        case BrowserKind::FirefoxFork:
            return "FirefoxFork";
        case BrowserKind::Safari:
            return "Safari";
    }
    return "";
}

std::optional<BrowserKind> browser_kind_from_name(std::string_view text) {
    const std::vector<std::string> words = words_of(text);
    // The table is the outer loop so that its order decides, not the order of words in the text:
    // "chrome brave" is Brave.
    for (const Word& w : kWords)
        for (const std::string& word : words)
            if (word == w.word) return w.kind;
    return std::nullopt;
}

BrowserIdentity browser_identity_for(const std::optional<DefaultBrowser>& browser) {
    if (!browser) return BrowserIdentity{"", std::nullopt, std::string(kGenericAgent)};
    // The version is kept as reported, even where the User-Agent sends another number: a fork at
    // "6.0" keeps "6.0" but sends Firefox/128.0.
    BrowserIdentity id{std::string(browser_kind_name(browser->kind)), browser->version, {}};
    switch (browser->kind) {
        case BrowserKind::Chrome:
        case BrowserKind::Brave:
        case BrowserKind::Vivaldi:
        case BrowserKind::Chromium:
            id.user_agent = chrome_agent(major_of(browser->version, kChromeMajor));
            break;
        case BrowserKind::Edge: {
            // One number serves both "Chrome/" and "Edg/", so the two agree even when the fallback
            // is used.
            std::string_view major = major_of(browser->version, kChromeMajor);
            id.user_agent = chrome_agent(major) + " Edg/" + std::string(major) + ".0.0.0";
            break;
        }
        case BrowserKind::Opera:
            id.user_agent = chrome_agent(kChromeMajor) + " OPR/" +
                            std::string(major_of(browser->version, kOperaMajor)) + ".0.0.0";
            break;
        case BrowserKind::Firefox:
            id.user_agent = firefox_agent(major_of(browser->version, kFirefoxMajor));
            break;
        case BrowserKind::FirefoxFork:
            // A fork's own version says nothing about its Gecko.
            id.user_agent = firefox_agent(kFirefoxMajor);
            break;
        case BrowserKind::Safari:
            id.user_agent =
                "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 "
                "Safari/605.1.15";
            break;
    }
    return id;
}

void named_browser_user_agent(const std::optional<DefaultBrowser>& browser) {
    // Built before locking, so that the mutex is held only for the move.
    BrowserIdentity id = browser_identity_for(browser);
    std::lock_guard lock(stored().mutex);
    stored().identity = std::move(id);
}

BrowserIdentity current_browser_identity() {
    {
        std::lock_guard lock(stored().mutex);
        // The copy is made while the lock is held, so a later store can't change what the caller
        // got.
        if (stored().identity) return *stored().identity;
    }
    return browser_identity_for(std::nullopt);
}

// A stored generic identity has a value with an empty name, which tells "looked and found none"
// from "nothing stored yet".
std::optional<BrowserIdentity> looked_up_browser_identity() {
    std::lock_guard lock(stored().mutex);
    return stored().identity;
}

std::string default_user_agent() {
    return current_browser_identity().user_agent;
}

}  // namespace kzo::net

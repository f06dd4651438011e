#pragma once
// The identity requests are sent with when nothing else asks for one: the user's default browser once the
// start-up has found it, else a generic browser identity.

#include <optional>
#include <string>
#include <string_view>

namespace kzo::net {

// Tried by the connection layer, in this order, when a server refuses the first answer to the default
// agent: an old browser identity, then the program's own.
inline constexpr std::string_view kFallbackAgentBrowser =
    "Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko";
inline constexpr std::string_view kFallbackAgentOwn = "KivoDownloadManager/1.0.1";

// The browsers the browser-imitating client knows, in this order.
enum class BrowserKind { Chrome, Edge, Brave, Vivaldi, Opera, Chromium, Firefox, FirefoxFork, Safari };

// The kind's display text: its name as written above.
std::string_view browser_kind_name(BrowserKind kind);

// The kind a program name, desktop entry or other identifier names ("google-chrome.desktop",
// "org.mozilla.firefox", "msedge"), compared without case; none for anything else.
std::optional<BrowserKind> browser_kind_from_name(std::string_view text);

struct DefaultBrowser {
    std::optional<std::string> version;  // dotted numbers, when known
    BrowserKind kind = BrowserKind::Chrome;
    bool operator==(const DefaultBrowser&) const = default;
};

struct BrowserIdentity {
    std::string name;  // the kind's display text; empty for the generic identity
    std::optional<std::string> version;
    std::string user_agent;
    bool operator==(const BrowserIdentity&) const = default;
};

// The identity made for a default browser, or the generic one for none.
BrowserIdentity browser_identity_for(const std::optional<DefaultBrowser>& browser);

// Stores the identity made for the browser (the generic one for none) process-wide, replacing the last.
void named_browser_user_agent(const std::optional<DefaultBrowser>& browser);

// The stored identity; the generic one until something is stored.
BrowserIdentity current_browser_identity();

// The stored identity's User-Agent.
std::string default_user_agent();

}  // namespace kzo::net

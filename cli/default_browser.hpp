#pragma once
// The user's default web browser, looked up once per process on the thread "default-browser" so that
// links added by hand go out with that browser's identity. The desktop's default handler for https
// addresses names it; the command line waits a little for the answer before the downloads of `get` and
// `resume`.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/http/user_agent.hpp"
#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/owned_threads.hpp"

namespace kzo::cli {

inline constexpr std::chrono::seconds kDefaultBrowserWait{3};

// Runs one look-up program (an argument vector, program first) and gives its standard output when it
// succeeded.
using HandlerQuery = std::function<std::optional<std::string>(const std::vector<std::string>& argv)>;

// The real query: the program run directly with a time limit, never through a shell.
HandlerQuery system_handler_query();

// The desktop entry of the default https handler ("firefox.desktop"): `xdg-settings get default-web-browser`,
// else `xdg-mime query default x-scheme-handler/https`; the first line of the answer, trimmed. None when
// neither names one.
std::optional<std::string> default_https_handler(const HandlerQuery& query);

// The browser a desktop entry's name stands for; no version is known from it.
std::optional<net::DefaultBrowser> browser_from_desktop_entry(std::string_view entry);

// The thread body: finds the browser, stores its identity, logs it. The caller signals when it returns.
void default_browser(const HandlerQuery& query);

// The receiving end: ended by the look-up's signal, or when the thread ends without one.
class BrowserLookupSignal {
  public:
    BrowserLookupSignal() = default;
    explicit BrowserLookupSignal(platform::CancelToken token) : token_(std::move(token)) {}
    // True when the signal came before `limit` passed on the clock.
    bool wait(const platform::Clock& clock,
              std::chrono::steady_clock::duration limit = kDefaultBrowserWait) const;
    bool arrived() const { return token_.is_cancelled(); }

  private:
    platform::CancelToken token_;
};

// Starts the look-up on `owner` (its queries end within their limits, so joining it waits seconds at
// most); when no thread can be started the generic identity is stored at once.
BrowserLookupSignal start_default_browser_thread(platform::OwnedThreads& owner,
                                                 HandlerQuery query = system_handler_query());

}  // namespace kzo::cli

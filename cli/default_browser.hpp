#pragma once
// The user's default web browser, looked up once per process on the thread "default-browser" so that
// links added by hand go out with that browser's identity. The desktop's default handler for https
// addresses names it; the command line waits a little for the answer before the downloads of `get` and
// `resume`.

#include <chrono>
#include <filesystem>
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

// What the desktop's choice of handler rests on now: the desktop's name and base folders, and the size and
// time of each file the look-up programs read for it. A kept answer holds while this stays the same.
std::string desktop_choice_stamp();

// The handler as `default_https_handler` finds it, kept in `file` between runs (the look-up runs a desktop
// script, about a quarter of a second, and `get` waits for it): the kept answer while `stamp` is the one it
// was found under and it is under a day old at `now`, else a new look-up, kept.
std::optional<std::string> kept_https_handler(const HandlerQuery& query, const std::filesystem::path& file,
                                              const std::string& stamp,
                                              std::chrono::system_clock::time_point now);

// Where the program keeps the answer: the user's cache folder; none without a home.
std::optional<std::filesystem::path> default_browser_file();

// The thread body: finds the browser (through `kept` when given), stores its identity, logs it. The caller
// signals when it returns.
void default_browser(const HandlerQuery& query,
                     const std::optional<std::filesystem::path>& kept = std::nullopt);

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
                                                 HandlerQuery query = system_handler_query(),
                                                 std::optional<std::filesystem::path> kept = std::nullopt);

}  // namespace kzo::cli

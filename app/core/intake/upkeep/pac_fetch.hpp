#pragma once
// Fetching proxy auto-config scripts in the background into the script table of a holder of the connection
// choices (engine::NetworkContext::scripts): the script address the user typed, and the system's script,
// whose address is checked at most every 5 seconds while the system's configuration applies. Choosing a
// proxy reads the table and never waits for a fetch.

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/adapter.hpp"
#include "engine/request/options.hpp"
#include "model/settings.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::net {
struct ProxyScripts;
}

namespace kzo::app {

// Checks of the system's script start at most this often; its script is fetched again after the first
// interval while it has not arrived, after the second once it has.
inline constexpr std::chrono::seconds kSystemPacCheckEvery{5};
inline constexpr std::chrono::seconds kPacRetryEvery{30};
inline constexpr std::chrono::seconds kPacRefreshEvery{600};
// The whole exchange of a fetch over HTTP(S).
inline constexpr std::chrono::seconds kPacFetchTimeLimit{20};

// The path a script address names when it is no web address: a file address (its host "localhost" or
// none gives a local path, another host a network share path), else the whole text as a path.
std::filesystem::path pac_file_path(std::string_view address);

// A script file that is not UTF-8 text.
struct PacNotText {
    std::filesystem::path path;
};
// A web script's answer that is no success.
struct PacStatus {
    std::uint16_t status = 0;
};
// A fetch that ended by an exception.
struct PacFetchEnded {};
// Why a script could not be had: the file's read, its text, the adapter binding's refusal, the fetch's
// failure or the server's answer. Worded (English, as the helper's own words are) where it is told.
using PacFailure = std::variant<platform::IoError, PacNotText, net::AdapterError, engine::DownloadFailure,
                                PacStatus, PacFetchEnded>;
std::string pac_failure_text(const PacFailure& failure);

// The script text, or why there is none. Web addresses are fetched with `own` (the
// program's own network options) but without any proxy, through its adapter binding (unless the host is
// this computer); others are read as files.
asio::awaitable<std::expected<std::string, PacFailure>> fetch_pac(std::string address,
                                                                  engine::DownloadOptions own);

// Fetches the script on the runtime and keeps it in `scripts` under its (trimmed) address; a failure leaves
// the table as it was, without a message. Returns at once; `done`, when given, hears on the runtime
// whether a script was stored.
void spawn_pac_fetch(std::string address, const engine::DownloadOptions& own, platform::Runtime& runtime,
                     std::shared_ptr<net::ProxyScripts> scripts, std::function<void(bool stored)> done = {});

// One check of the system's script in `scripts` (the body of the blocking task), with what system_pac_url
// gave: a new or changed address is logged and fetched at once; the same one again once the interval since
// its last fetch is over. `fetch` starts the fetch of an address.
void check_system_pac(net::ProxyScripts& scripts, const std::optional<std::string>& url,
                      platform::Clock::SteadyTime now,
                      const std::function<void(const std::string& address)>& fetch);

// The per-pass throttle: starts the system check as a blocking task unless one was started less than
// kSystemPacCheckEvery ago. True when it started one.
bool refresh_system_pac(platform::Runtime& runtime, const platform::Clock& clock,
                        const engine::DownloadOptions& own, std::shared_ptr<net::ProxyScripts> scripts);

// The command line's one fetch before its command, waited for: the typed script when the settings choose
// one, else the system's script while the system's configuration applies (its address and the times of
// the look and the fetch are recorded as the background check records them). A fetched script is kept in
// `scripts`; a failure gives the text for the error output. None when nothing was to be fetched or all
// went well.
std::optional<std::string> fetch_start_pac(const model::Settings& settings, const platform::Clock& clock,
                                           const engine::DownloadOptions& own, net::ProxyScripts& scripts);

}  // namespace kzo::app

#pragma once
// Proxy-script texts fetched in the background, by the address they came from, the system's script
// address as last seen, and the answers the scripts gave: the tables of one holder of the connection
// choices (engine::NetworkContext), shared with every record it hands out, so a download holding an older
// record still finds them. Any thread reads them. Choosing a proxy reads these and never waits for a fetch:
// until a script has arrived the system's proxy stands in for it.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/proxy/pac_cache.hpp"

namespace kzo::net {

// Address (trimmed) to script text. Entries stay; a later fetch of the same address replaces the text.
class PacScriptCache {
  public:
    void store(std::string_view address, std::string text);
    // A shared copy of the text; null when nothing has arrived for the address.
    std::shared_ptr<const std::string> find(std::string_view address) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const std::string>, std::less<>> scripts_;
};

// What the checks of the system's script remember. Lock order: this, then the script table.
struct SystemPacState {
    std::optional<std::string> url;                                   // the system's script address seen last
    std::optional<std::chrono::steady_clock::time_point> last_check;  // when a check was last started
    std::optional<std::chrono::steady_clock::time_point> last_fetch;  // when a fetch of url was last started
};

struct SystemPacSlot {
    std::mutex mutex;
    SystemPacState state;
};

// One holder's tables, shared by a shared_ptr.
struct ProxyScripts {
    PacScriptCache scripts;  // the fetched texts by address
    SystemPacSlot system;    // the system's script address and its checks
    PacCache answers;        // the scripts' answers

    // The system's script address last seen (copied under the lock); none before the first check.
    std::optional<std::string> system_address();
    // The script of that address, when it has arrived.
    std::shared_ptr<const std::string> system_script();
};

// The desktop's automatic configuration address now (GNOME's "auto" mode, unless the environment names
// proxies); trimmed, none when there is none. May run gsettings: call it off the owning thread.
std::optional<std::string> system_pac_url();

}  // namespace kzo::net

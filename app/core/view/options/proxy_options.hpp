#pragma once
// The Proxy / Socks page's rules without its drawing: the manual proxy's type and name look-up as the typed
// host shows them (a scheme typed in front wins), the clean-up of a typed scheme before a type is stored,
// when "No proxy/socks" counts as chosen, the desktop's proxy taken as the manual one ("Get System"), and
// the network adapter entries with their state line. Pure; the page edits the Options working copy.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/proxy/proxy_system.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// The manual proxy's type: the typed scheme's, else `proxy_kind`.
model::ProxyKind shown_proxy_kind(const model::Settings& s);
// Whether a SOCKS proxy looks site names up: the typed scheme's (socks5h, socks4a), else `proxy_remote_dns`.
bool shown_names_via_proxy(const model::Settings& s);
// A type chosen from the list: the host cleaned first; in manual mode with neither http nor https on, both
// are switched on.
void choose_proxy_kind(model::Settings& s, model::ProxyKind kind);
void choose_names_via_proxy(model::Settings& s, bool on);

// What the frame changed before the rules run.
struct ProxyFrame {
    std::uint8_t mode_at_start = 0;  // `proxy_mode` before "Get System" and the radios
    std::uint8_t mode_before_radios = 0;
    bool from_browser_at_start = true;  // `proxy_from_browser` at the start of the frame
    bool radio_touched = false;         // a radio was clicked or moved by the keys
};
// After the radios: manual just chosen with both boxes off switches both on; `proxy_none_chosen` follows
// the mode when the user touched the choice.
void settle_proxy_choice(model::Settings& s, const ProxyFrame& frame);

// "Get System": the desktop's proxy (environment, then GNOME) as the manual proxy; false, and nothing
// changed, when the desktop names none that reads.
bool take_system_proxy(model::Settings& s, const net::SystemProxyRules& rules);

struct AdapterEntry {
    std::string label;  // translated
    std::string value;  // stored in `net_adapter`
};
// "Any (the system chooses)", then the adapters with their address, then a stored one that is gone.
std::vector<AdapterEntry> adapter_entries(const std::vector<net::Adapter>& adapters,
                                          std::string_view setting);
// The entry showing the stored setting (ASCII case ignored); 0 for an empty one.
std::size_t shown_adapter(const std::vector<AdapterEntry>& entries, std::string_view setting);
struct AdapterLine {
    std::string text;  // translated
    bool error = false;
};
AdapterLine adapter_line(std::string_view setting, const std::vector<net::Adapter>& adapters);

}  // namespace kzo::app

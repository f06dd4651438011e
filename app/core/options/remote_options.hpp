#pragma once
// What the Options window's Remote page decides without drawing: the running remote control as it shows
// it, the port read from the typed text, whether the edited remote-control settings differ from those at
// opening (then the status line says OK applies them), the "Listen on" entries from the adapters, the
// status line, and the devices' times.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/options/option_texts.hpp"
#include "app/core/options/options_opening.hpp"
#include "app/model/devices_file.hpp"
#include "engine/net/adapter.hpp"
#include "remote/remote_server.hpp"

namespace kzo::app {

// A copy of what the running server shows, read each frame.
struct RemoteView {
    remote::RemoteStatus status;
    std::vector<std::string> addresses;  // its https addresses
    std::optional<std::string> fingerprint;
    std::vector<model::Device> devices;
};

// On, port (as OK reads it) or listen address differ between the edited settings and those at opening.
bool remote_settings_edited(const OptionsOpening& open);
// The edited settings with the typed port read into them, as "Pair a device..." puts them into force.
model::Settings edited_remote_settings(const OptionsOpening& open);

struct ListenEntry {
    std::string text;  // translated
    std::string value;
};
// Every address, this computer only, then per adapter its IPv4 and then its IPv6 addresses ("{name} —
// {address}"), and "{listen} (not connected)" when `listen` is none of them.
std::vector<ListenEntry> listen_entries(const std::vector<net::Adapter>& adapters, std::string_view listen);
// The first entry whose value is `listen`.
std::size_t shown_listen_entry(const std::vector<ListenEntry>& entries, std::string_view listen);

struct RemoteStatusLine {
    std::string text;  // translated
    bool error = false;
};
// "The changes apply when you click OK." while edited, else the server's state (none counts as off).
RemoteStatusLine remote_status_line(bool edited, const std::optional<remote::RemoteStatus>& status);

// Local date and time in the regional formats; empty for 0.
std::string device_time_text(std::int64_t seconds);
// The devices list's rows: name, paired and last seen (an unknown time an empty cell).
std::vector<std::vector<std::string>> device_rows(const std::vector<model::Device>& devices);

}  // namespace kzo::app

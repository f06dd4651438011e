#pragma once
// What the Options window's Remote page decides without drawing: the running remote control as it shows
// it, the port read from the typed text, whether the edited remote-control settings differ from those at
// opening (then the status line says OK applies them), the "Listen on" entries from the adapters, the
// status line, and the devices' times. And the pairing window's: what it reads of the server each frame,
// the link its QR code holds, the code's and the time's texts, where the code's modules go, and the job
// that makes a code off the window thread (withdrawn with the window, so a late job makes none).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/options/options_copy.hpp"
#include "engine/net/addresses/adapter.hpp"
#include "model/devices_file.hpp"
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

// Local date and time in the formats the settings' regional choice puts in force; empty for 0.
std::string device_time_text(std::int64_t seconds, const model::Regional& regional);
// The devices list's rows: name, paired and last seen (an unknown time an empty cell).
std::vector<std::vector<std::string>> device_rows(const std::vector<model::Device>& devices,
                                                  const model::Regional& regional);

// What the pairing window reads of the server each frame: its addresses, the code that still works with
// its whole seconds left, and the name of the device that paired with it.
struct PairingWindowView {
    std::vector<std::string> addresses;
    std::optional<std::string> code;
    std::int64_t seconds_left = 0;
    std::optional<std::string> paired;
    bool operator==(const PairingWindowView&) const = default;
};
PairingWindowView pairing_window_view(std::vector<std::string> addresses, const remote::PairingView& pairing);

// A code being made on a worker; `withdrawn` under the lock stops one that has not made its code yet.
struct PairingCodeJob {
    std::mutex lock;
    bool withdrawn = false;
    std::atomic<bool> done{false};
};

// The first address, with "#pair=" and the code while there is one.
std::string pairing_link(const PairingWindowView& view);
// "1234 5678": the first four digits, a space, the rest.
std::string grouped_code(std::string_view code);
// Minutes, ":" and two digits of seconds ("9:59", "0:07").
std::string time_left_text(std::int64_t seconds);

// Where a QR symbol of `modules` per side lands in the 180-point box at (90, 56): the module's side, and
// the top left corner of the white square holding it with its 3-module quiet zone.
struct QrPlacement {
    float module = 1;
    float left = 0, top = 0;
    float side = 0;
};
QrPlacement qr_placement(int modules);

// The typed port when it reads as 1024 to 65535 (a leading "+" allowed), else `reference`.
std::uint16_t remote_port_from_text(std::string_view text, std::uint16_t reference);

}  // namespace kzo::app

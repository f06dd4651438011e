#pragma once
// A client of the desktop portal (org.freedesktop.portal.Desktop on the session bus) over sdbus-c++.
//
// Requests follow the portal's handle-token rule: the client picks the token, works out the request's
// object path from its own unique bus name, and subscribes to that path's Response signal before it calls,
// so an answer that comes quickly is never missed. Answers are bytes from another program: a value of
// another type than the one asked for is skipped, never trusted, and only file:// addresses become paths.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/file_chooser.hpp"

namespace kzo::platform {

// The options a FileChooser call carries, before they become D-Bus values.
struct PortalChooserCall {
    std::string method;  // "OpenFile" or "SaveFile"
    std::string title;
    bool directory = false;
    bool multiple = false;
    std::optional<std::string> current_name;
    std::optional<std::string> current_folder;  // sent as bytes with a closing NUL
    std::vector<ChooserFilter> filters;         // every glob sent as kind 0
};
PortalChooserCall portal_chooser_call(const ChooserRequest& request);

// Blocks until the portal's chooser closes. Unavailable when no bus or no portal with a FileChooser
// answers; Cancelled when the user closed it, or when the portal left the bus meanwhile.
ChooserAnswer portal_choose(const ChooserRequest& request, const std::string& bus_address = {});

// The portal's Settings: reads, and the SettingChanged signal. Each read asks the portal (a few ms); a read
// gives nothing when the key is missing, the portal is not there or the value has another type.
class PortalSettings {
  public:
    using ChangeHandler = std::function<void(const std::string& name_space, const std::string& key)>;

    // None when no bus answers. `on_change` runs on the client's own bus thread for every SettingChanged.
    static std::unique_ptr<PortalSettings> connect(const std::string& bus_address, ChangeHandler on_change);
    ~PortalSettings();
    PortalSettings(const PortalSettings&) = delete;
    PortalSettings& operator=(const PortalSettings&) = delete;

    std::optional<std::uint32_t> read_uint(std::string_view name_space, std::string_view key);
    std::optional<bool> read_bool(std::string_view name_space, std::string_view key);
    std::optional<std::string> read_string(std::string_view name_space, std::string_view key);
    // A colour as three doubles from 0 to 1 (red, green, blue); values outside that range are refused.
    std::optional<std::array<double, 3>> read_colour(std::string_view name_space, std::string_view key);

  private:
    struct State;
    explicit PortalSettings(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace kzo::platform

#pragma once
// The desktop portal on a private session bus: xdg-desktop-portal with its GTK backend
// (xdg-desktop-portal-gtk), as a GNOME desktop would run them, with GSettings kept in a keyfile under a
// temporary XDG_CONFIG_HOME so a test can change the desktop's settings with `gsettings set`. The GTK
// backend does not start without a display, for its settings either: give it an Xvfb.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/session_bus.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::testing {

class PortalHarness {
  public:
    static constexpr const char* kPortal = "/usr/libexec/xdg-desktop-portal";
    static constexpr const char* kGtkBackend = "/usr/libexec/xdg-desktop-portal-gtk";

    // Why the portal cannot run here (a program is missing), or nothing.
    static std::optional<std::string> missing_programs();
    // `display`: ":7". An error is the reason the portal did not come up.
    static std::expected<std::unique_ptr<PortalHarness>, std::string> start(const std::string& display);

    ~PortalHarness();

    const std::string& bus_address() const { return bus_->address(); }
    // The environment the portal runs with: a test runs gsettings and X clients with it.
    const std::vector<std::string>& environment() const { return environment_; }
    // Runs `gsettings set schema key value` against the portal's keyfile; true on success.
    bool gsettings_set(const std::string& schema, const std::string& key, const std::string& value) const;
    std::string logs() const;
    // The HOME the portal runs with; files a test offers to a chooser may go there.
    std::filesystem::path environment_home() const { return folder_.path() / "home"; }

  private:
    PortalHarness() : folder_("kzo-portal") {}
    bool wait_for_portal(std::string& why);

    std::unique_ptr<SessionBus> bus_;
    TempDir folder_;
    std::vector<std::string> environment_;
    ChildProcess backend_;
    ChildProcess portal_;
};

}  // namespace kzo::testing

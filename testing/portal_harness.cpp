/*
 * Brings up a private session bus, then the GTK backend, then the portal, and hands out the
 * harness only once the portal has answered a settings request. Both programs and the later
 * gsettings calls share one environment, which is how a changed setting reaches the portal. The
 * bus must come first because its address is part of that environment. When a start fails,
 * destroying the harness stops what was already running.
 */
#include "testing/portal_harness.hpp"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/runtime/process.hpp"
#include "testing/installed.hpp"

namespace kzo::testing {

namespace fs = std::filesystem;

namespace {

// One probe on a fresh connection. Any D-Bus error, such as a refused connection or a failed read,
// just means "not yet", and wait_for_portal tries again.
bool portal_owned(const std::string& address) {
    try {
        auto bus = sdbus::createSessionBusConnectionWithAddress(address);
        auto proxy = sdbus::createProxy(*bus, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        bool owned = false;
        proxy->callMethod("NameHasOwner")
            .onInterface("org.freedesktop.DBus")
            .withArguments(std::string("org.freedesktop.portal.Desktop"))
            .storeResultsTo(owned);
        if (!owned) return false;
        // Owned is not yet serving: one settings read shows the backend is wired up.
        auto portal =
            sdbus::createProxy(*bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop");
        sdbus::Variant value;
        portal->callMethod("Read")
            .onInterface("org.freedesktop.portal.Settings")
            .withArguments(std::string("org.gnome.desktop.interface"), std::string("gtk-theme"))
            .storeResultsTo(value);
        return true;
    } catch (const sdbus::Error&) {
        return false;
    }
}

}  // namespace

// Reports the first missing program only. The two portal programs are looked up by full path,
// gsettings by its name.
std::optional<std::string> PortalHarness::missing_programs() {
    if (auto missing = SessionBus::missing_program()) return missing;
    if (!program_installed(kPortal))
        return "xdg-desktop-portal is not installed (Debian package xdg-desktop-portal)";
    if (!program_installed(kGtkBackend))
        return "xdg-desktop-portal-gtk is not installed (Debian package xdg-desktop-portal-gtk)";
    if (!find_program("gsettings")) return "gsettings is not installed (Debian package libglib2.0-bin)";
    return std::nullopt;
}

std::expected<std::unique_ptr<PortalHarness>, std::string> PortalHarness::start(const std::string& display) {
    auto bus = SessionBus::start();
    if (!bus) return std::unexpected(bus.error());
    std::unique_ptr<PortalHarness> harness(new PortalHarness());
    harness->bus_ = std::move(*bus);
    // A reference into the harness, valid for as long as the harness holds its folder.
    const fs::path& dir = harness->folder_.path();
    for (const char* sub : {"home", "config", "data", "cache", "runtime"}) {
        fs::create_directories(dir / sub);
        ::chmod((dir / sub).c_str(), 0700);
    }
    // The keyfile backend keeps settings in a file under XDG_CONFIG_HOME, so the portal and
    // gsettings must both be given this same folder. GIO_USE_VFS=local keeps GIO to plain local
    // files, without the desktop's gvfs services.
    std::vector<std::string> extra{
        "HOME=" + (dir / "home").string(),
        "XDG_CONFIG_HOME=" + (dir / "config").string(),
        "XDG_DATA_HOME=" + (dir / "data").string(),
        "XDG_CACHE_HOME=" + (dir / "cache").string(),
        "XDG_RUNTIME_DIR=" + (dir / "runtime").string(),
        "XDG_CURRENT_DESKTOP=GNOME",
        "GSETTINGS_BACKEND=keyfile",
        "GTK_A11Y=none",
        "NO_AT_BRIDGE=1",
        "GIO_USE_VFS=local",
        "DBUS_SESSION_BUS_ADDRESS=" + harness->bus_address(),
    };
    if (!display.empty()) extra.push_back("DISPLAY=" + display);
    harness->environment_ = desktop_free_environment(extra);
    if (!harness->backend_.start({kGtkBackend, "--replace"}, harness->environment_, dir / "backend.log",
                                 std::nullopt, false))
        return std::unexpected("xdg-desktop-portal-gtk could not be started");
    if (!harness->portal_.start({kPortal, "--replace"}, harness->environment_, dir / "portal.log",
                                std::nullopt, false))
        return std::unexpected("xdg-desktop-portal could not be started");
    std::string why;
    // The logs are read into the error text while the harness, and with it the folder they lie in,
    // still exists.
    if (!harness->wait_for_portal(why)) return std::unexpected(why + ": " + harness->logs());
    return harness;
}

PortalHarness::~PortalHarness() {
    // The portal goes first, as it is the one that calls the backend. The members are destroyed
    // after this body in reverse order of declaration, so the bus outlives both programs.
    portal_.stop();
    backend_.stop();
}

bool PortalHarness::wait_for_portal(std::string& why) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // Checking for an exit on each round reports a program that died at once, by name, instead
        // of after the full 30 s.
        if (!backend_.running()) {
            why = "xdg-desktop-portal-gtk exited";
            return false;
        }
        if (!portal_.running()) {
            why = "xdg-desktop-portal exited";
            return false;
        }
        if (portal_owned(bus_address())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    why = "the portal did not answer on its bus within 30 s";
    return false;
}

bool PortalHarness::gsettings_set(const std::string& schema, const std::string& key,
                                  const std::string& value) const {
    platform::ProcessSpec spec;
    spec.program = "gsettings";
    spec.args = {"set", schema, key, value};
    spec.clean_environment = true;
    for (const auto& entry : environment_) {
        // Split at the first "=" only, since values may hold more of them:
        // "DBUS_SESSION_BUS_ADDRESS=unix:path=/x" gives the value "unix:path=/x".
        const auto eq = entry.find('=');
        if (eq != std::string::npos) spec.environment.push_back({entry.substr(0, eq), entry.substr(eq + 1)});
    }
    spec.time_limit = std::chrono::seconds(20);
    auto result = platform::run_process(spec);
    // False both when gsettings could not be run and when it ran without success.
    return result && result->succeeded();
}

std::string PortalHarness::logs() const {
    return "[bus] " + bus_->log() + " [backend] " + read_text_file(folder_.path() / "backend.log") +
           " [portal] " + read_text_file(folder_.path() / "portal.log");
}

}  // namespace kzo::testing

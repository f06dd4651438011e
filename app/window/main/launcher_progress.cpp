#include "app/window/main/launcher_progress.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/log.hpp"
#include "platform/session_bus.hpp"

namespace kzo::ui {

std::optional<double> overall_progress(const WindowModel& door) {
    std::uint64_t done = 0, total = 0;
    for (const model::Item& item : door.list().items) {
        if (!item.size || *item.size == 0 || !door.is_running(item.id)) continue;
        done += std::min(item.downloaded, *item.size);
        total += *item.size;
    }
    if (total == 0) return std::nullopt;
    return static_cast<double>(done) / static_cast<double>(total);
}

void set_launcher_progress(LauncherProgress& record, std::optional<double> fraction,
                           const LauncherSend& send) {
    using Shown = LauncherProgress::Shown;
    std::uint32_t value = 0;
    if (fraction) value = static_cast<std::uint32_t>(std::lround(std::clamp(*fraction, 0.0, 1.0) * 1000.0));
    if (fraction && record.shown == Shown::Value && record.value == value) return;
    if (!fraction && record.shown == Shown::Cleared) return;
    if (!send(fraction.has_value(), value)) return;
    record.shown = fraction ? Shown::Value : Shown::Cleared;
    record.value = value;
}

struct LauncherEntry::Bus {
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<sdbus::IObject> object;
};

std::unique_ptr<LauncherEntry> LauncherEntry::open(const std::string& address) {
    auto entry = std::make_unique<LauncherEntry>();
    auto connection = platform::open_session_bus(address);
    if (!connection) return entry;
    try {
        auto bus = std::make_unique<Bus>();
        bus->object = sdbus::createObject(*connection, std::string(kLauncherPath));
        bus->object->registerSignal("com.canonical.Unity.LauncherEntry", "Update", "sa{sv}");
        bus->object->finishRegistration();
        // The bus's own thread sends what is queued (the connection finishes opening there first).
        connection->enterEventLoopAsync();
        bus->connection = std::move(connection);
        entry->bus_ = std::move(bus);
    } catch (const sdbus::Error& e) {
        log::info("kzo_app::window", "no launcher progress: " + e.getMessage());
    }
    return entry;
}

LauncherEntry::~LauncherEntry() {
    if (!bus_) return;
    bus_->object.reset();
    bus_->connection->leaveEventLoop();
}

bool LauncherEntry::send(bool show, std::uint32_t value) {
    if (!bus_) return true;  // nothing to show it on
    try {
        std::map<std::string, sdbus::Variant> properties;
        properties["progress"] = sdbus::Variant(static_cast<double>(value) / 1000.0);
        properties["progress-visible"] = sdbus::Variant(show);
        bus_->object->emitSignal("Update")
            .onInterface("com.canonical.Unity.LauncherEntry")
            .withArguments(std::string(kLauncherAppUri), properties);
        return true;
    } catch (const sdbus::Error& e) {
        log::info("kzo_app::window", "launcher progress not sent: " + e.getMessage());
        return false;
    }
}

}  // namespace kzo::ui

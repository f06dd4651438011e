/*
 * Sums the running downloads into one fraction and sends it to the desktop's launcher icon as a
 * D-Bus signal. set_launcher_progress sits between the two, dropping repeats and remembering what
 * was last accepted. LauncherEntry opens the bus in the background and hands the finished objects
 * to send under a mutex.
 */
#include "app/window/main/launcher_progress.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "model/item.hpp"
#include "platform/desktop/session_bus.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::window {

std::optional<double> overall_progress(const WindowModel& door) {
    std::uint64_t done = 0, total = 0;
    for (const model::Item& item : door.list().items()) {
        // An unknown or zero size can't be weighed, so such items are left out. The rest count by
        // bytes: 50 of 100 and 0 of 300 give 50/400, or 0.125.
        if (!item.size || *item.size == 0 || !door.is_running(item.id)) continue;
        done += std::min(item.downloaded, *item.size);
        total += *item.size;
    }
    // Nothing measurable is running, which is told apart from a progress of 0.
    if (total == 0) return std::nullopt;
    return static_cast<double>(done) / static_cast<double>(total);
}

void set_launcher_progress(LauncherProgress& record, std::optional<double> fraction,
                           const LauncherSend& send) {
    using Shown = LauncherProgress::Shown;
    std::uint32_t value = 0;
    // Thousandths are compared rather than raw doubles: 0.4567 becomes 457, and smaller movements
    // send nothing.
    if (fraction) value = static_cast<std::uint32_t>(std::lround(std::clamp(*fraction, 0.0, 1.0) * 1000.0));
    if (fraction && record.shown == Shown::Value && record.value == value) return;
    if (!fraction && record.shown == Shown::Cleared) return;
    // A refused send leaves the record untouched, so the next call with the same fraction tries
    // again.
    if (!send(fraction.has_value(), value)) return;
    record.shown = fraction ? Shown::Value : Shown::Cleared;
    record.value = value;
}

// The bus is opened on a thread of its own: a session bus that is slow to answer never holds the window's
// frame, and sends wait (tried again the next frame) until the opening has ended.
struct LauncherEntry::Bus {
    std::mutex mutex;
    bool settled = false;  // the opening ended, with a bus or without
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<sdbus::IObject> object;
    std::unique_ptr<platform::BusLoop> loop;  // after the object: it stops first
    std::jthread opening;

    void open(const std::string& address) {
        auto opened = platform::open_session_bus(address);
        std::unique_ptr<sdbus::IObject> made;
        std::unique_ptr<platform::BusLoop> sending;
        if (opened) {
            try {
                made = sdbus::createObject(*opened, std::string(kLauncherPath));
                made->registerSignal("com.canonical.Unity.LauncherEntry", "Update", "sa{sv}");
                made->finishRegistration();
                // The bus's own thread sends what is queued.
                sending = std::make_unique<platform::BusLoop>(*opened, "launcher progress");
            } catch (const sdbus::Error& e) {
                log::info("kzo_app::window", "no launcher progress: " + e.getMessage());
                // The object goes before the connection it was created on.
                made.reset();
                opened.reset();
            }
        }
        // The slow bus work is done on locals by now, so the lock covers only the moves and send
        // sees either none or all of them.
        const std::lock_guard lock(mutex);
        connection = std::move(opened);
        object = std::move(made);
        loop = std::move(sending);
        settled = true;
    }
};

std::unique_ptr<LauncherEntry> LauncherEntry::open(const std::string& address) {
    auto entry = std::make_unique<LauncherEntry>();
    entry->bus_ = std::make_unique<Bus>();
    // The Bus lives on the heap, so this pointer stays valid when the entry's owner changes. The
    // address is copied, since the thread may outlast the caller's string.
    entry->bus_->opening = std::jthread([bus = entry->bus_.get(), address] { bus->open(address); });
    return entry;
}

LauncherEntry::~LauncherEntry() {
    if (!bus_) return;
    // The opening thread writes these members, so it has to end before they are taken down. The
    // connection goes last, with the Bus itself.
    if (bus_->opening.joinable()) bus_->opening.join();
    bus_->loop.reset();
    bus_->object.reset();
}

bool LauncherEntry::send(bool show, std::uint32_t value) {
    const std::lock_guard lock(bus_->mutex);
    if (!bus_->settled) return false;  // still opening: the next frame tries again
    // True counts as sent, so the value is recorded and not retried every frame.
    if (!bus_->object) return true;    // nothing to show it on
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

}  // namespace kzo::window

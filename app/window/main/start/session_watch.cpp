#include "app/window/main/start/session_watch.hpp"

#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>

#include "app/window/base/window_namespace.hpp"
#include "platform/desktop/session_bus.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::window {

namespace {

constexpr std::string_view kTarget = "kzo_app::session";
constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";

std::unique_ptr<sdbus::IConnection> open_bus(const std::string& address) {
    try {
        if (address.empty()) return sdbus::createSystemBusConnection();
        // A bus of the tests' own, standing in for the system's.
        return sdbus::createSessionBusConnectionWithAddress(address);
    } catch (const sdbus::Error& e) {
        log::info(kTarget, "no logind to follow the session with: " + e.getMessage());
        return nullptr;
    }
}

std::string test_bus(std::string bus_address) {
    if (bus_address.empty() && platform::offscreen_test_mode_now())
        return platform::test_hook("KZO_TEST_LOGIND_BUS").value_or("");
    return bus_address;
}

std::optional<sdbus::ObjectPath> our_session(sdbus::IProxy& manager) {
    try {
        sdbus::ObjectPath path;
        manager.callMethod("GetSessionByPID")
            .onInterface(kManager)
            .withArguments(static_cast<std::uint32_t>(::getpid()))
            .storeResultsTo(path);
        return path;
    } catch (const sdbus::Error&) {
        return std::nullopt;
    }
}

std::optional<bool> locked_hint(sdbus::IProxy& session) {
    try {
        return session.getProperty("LockedHint").onInterface(kSession).get<bool>();
    } catch (const sdbus::Error&) {
        return std::nullopt;
    }
}

// The desktop's screen saver: active while the screen is locked or blanked.
std::optional<bool> screen_saver_active() {
    try {
        auto bus = sdbus::createSessionBusConnection();
        auto saver = sdbus::createProxy(*bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver");
        bool active = false;
        saver->callMethod("GetActive").onInterface("org.freedesktop.ScreenSaver").storeResultsTo(active);
        return active;
    } catch (const sdbus::Error&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<bool> session_locked_now(std::string bus_address) {
    bus_address = test_bus(std::move(bus_address));
    std::unique_ptr<sdbus::IConnection> bus;
    try {
        bus = bus_address.empty() ? sdbus::createSystemBusConnection()
                                  : sdbus::createSessionBusConnectionWithAddress(bus_address);
    } catch (const sdbus::Error&) {
    }
    if (bus) {
        auto manager = sdbus::createProxy(*bus, kLogind, kManagerPath);
        if (std::optional<sdbus::ObjectPath> path = our_session(*manager)) {
            auto session = sdbus::createProxy(*bus, kLogind, *path);
            if (std::optional<bool> hint = locked_hint(*session)) return hint;
        }
    }
    // The tests' own bus stands for the whole desktop.
    if (!bus_address.empty()) return std::nullopt;
    return screen_saver_active();
}

struct SessionWatch::Bus {
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<sdbus::IProxy> manager;
    std::unique_ptr<sdbus::IProxy> session;
    std::optional<sdbus::UnixFd> inhibitor;
    std::unique_ptr<platform::BusLoop> loop;  // last: it stops before the proxies go
};

std::unique_ptr<SessionWatch> SessionWatch::start(std::shared_ptr<WindowFace> face,
                                                  std::shared_ptr<std::atomic<bool>> stop,
                                                  std::string bus_address) {
    std::unique_ptr<SessionWatch> watch(new SessionWatch());
    bus_address = test_bus(std::move(bus_address));
    auto bus = std::make_unique<Bus>();
    bus->connection = open_bus(bus_address);
    if (!bus->connection) return watch;
    try {
        bus->manager = sdbus::createProxy(*bus->connection, kLogind, kManagerPath);
        bus->manager->uponSignal("PrepareForShutdown")
            .onInterface(kManager)
            .call([face, stop, ending = watch->ending_](bool starting) {
                if (!starting) {
                    // A shutdown called off after it was announced.
                    log::info(kTarget, "the session goes on (another program kept it, or it was cancelled)");
                    return;
                }
                ending->store(true);
                log::info(kTarget, "the session ends (ShutDown)");
                log::info(kTarget, "the session is ending: stopping the downloads and saving the list");
                stop->store(true);
                face->request_repaint();
            });
        bus->manager->finishRegistration();
        sdbus::UnixFd fd;
        bus->manager->callMethod("Inhibit")
            .onInterface(kManager)
            .withArguments("shutdown", "Kivo Download Manager", "Saving the download list", "delay")
            .storeResultsTo(fd);
        bus->inhibitor = std::move(fd);
    } catch (const sdbus::Error& e) {
        log::info(kTarget, "logind takes no shutdown inhibitor: " + e.getMessage());
    }
    if (bus->manager) try {
            sdbus::ObjectPath path;
            bus->manager->callMethod("GetSessionByPID")
                .onInterface(kManager)
                .withArguments(static_cast<std::uint32_t>(::getpid()))
                .storeResultsTo(path);
            bus->session = sdbus::createProxy(*bus->connection, kLogind, path);
            // Locked before we came: no Lock signal will tell it.
            if (locked_hint(*bus->session).value_or(false)) {
                log::info(kTarget, "the session is locked");
                watch->locked_->store(true);
            }
            auto follow = [face, locked = watch->locked_](bool now_locked) {
                log::info(kTarget, std::string("the session is ") + (now_locked ? "locked" : "unlocked"));
                locked->store(now_locked);
                face->request_repaint();
            };
            bus->session->uponSignal("Lock").onInterface(kSession).call([follow] { follow(true); });
            bus->session->uponSignal("Unlock").onInterface(kSession).call([follow] { follow(false); });
            bus->session->finishRegistration();
            log::info(kTarget, "following the session's lock");
        } catch (const sdbus::Error& e) {
            log::info(kTarget, "no session of ours to follow its lock: " + e.getMessage());
        }
    bus->loop = std::make_unique<platform::BusLoop>(*bus->connection, "session watch");
    watch->bus_ = std::move(bus);
    return watch;
}

SessionWatch::~SessionWatch() {
    if (!bus_) return;
    bus_->loop.reset();
    bus_->session.reset();
    bus_->manager.reset();
    // Closing the descriptor lets the shutdown go on.
    bus_->inhibitor.reset();
}

bool SessionWatch::inhibited() const {
    return bus_ && bus_->inhibitor && bus_->inhibitor->isValid();
}

void SessionWatch::apply(WindowsState& windows) {
    windows.screen_locked = locked_->load();
}

}  // namespace kzo::window

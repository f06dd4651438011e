/*
 * Turns logind's D-Bus signals into shared state: an atomic lock flag and the first reason told
 * for the session's end. `SessionWatch::start` opens the bus, registers the shutdown and session
 * handlers, and only then starts the bus loop that delivers to them. A handler that ends the
 * session goes through `SessionEnd::begin`, and if its reason is the first it raises the stop flag
 * and asks the window for a repaint. The window thread picks the lock flag up in `apply`, while
 * SIGTERM is told apart by a separate query on its own connection.
 */
#include "app/window/main/start/session_watch.hpp"

#include <unistd.h>

#include <map>
#include <vector>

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

// Null stands for a failed connection; `start` then hands back a watch without a bus instead of
// failing.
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

// An address from the caller wins; the hook is read only when none is given and the test mode is
// on. `start` and `session_locked_now` both pass theirs through here, so a test redirects the two
// together.
std::string test_bus(std::string bus_address) {
    if (bus_address.empty() && platform::offscreen_test_mode_now())
        return platform::test_hook("KZO_TEST_LOGIND_BUS").value_or("");
    return bus_address;
}

// logind answers with an error for a process that belongs to no session, so nullopt covers that
// case as well as a failed call.
std::optional<sdbus::ObjectPath> our_session(sdbus::IProxy& manager) {
    try {
        sdbus::ObjectPath path;
        // The cast matters: GetSessionByPID takes an unsigned 32-bit argument, and a signed
        // `pid_t` would be sent under another D-Bus type.
        manager.callMethod("GetSessionByPID")
            .onInterface(kManager)
            .withArguments(static_cast<std::uint32_t>(::getpid()))
            .storeResultsTo(path);
        return path;
    } catch (const sdbus::Error&) {
        return std::nullopt;
    }
}

// Nullopt is not the same as false: `session_locked_now` returns a false hint as its answer, but
// goes on to the screen saver when there is no hint.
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
        // The screen saver answers on the user's session bus, not on the system bus where logind
        // lives, hence a connection of its own.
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

// Builds its connection and proxies for this one question, so it needs no running `SessionWatch`.
// A miss at any step (bus, session, hint) falls through to the next source.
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

// Members are destroyed in reverse order, so the connection has to stay first: the proxies are
// created on it and must go before it. `session` stays null when logind knows no session of ours,
// and `inhibitor` stays empty when logind refuses one.
struct SessionWatch::Bus {
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<sdbus::IProxy> manager;
    std::unique_ptr<sdbus::IProxy> session;
    std::optional<sdbus::UnixFd> inhibitor;
    std::unique_ptr<platform::BusLoop> loop;  // last: it stops before the proxies go
};

namespace {

// Whether logind says our session is closing (its user signs out), asked on a connection of its own: the
// question comes from the signal thread.
bool session_closing(const std::string& bus_address, const std::string& path) {
    // A failed query counts as "not closing", which makes `reason_of_termination` answer Closed.
    try {
        auto bus = bus_address.empty() ? sdbus::createSystemBusConnection()
                                       : sdbus::createSessionBusConnectionWithAddress(bus_address);
        auto session = sdbus::createProxy(*bus, kLogind, path);
        return session->getProperty("State").onInterface(kSession).get<std::string>() == "closing";
    } catch (const sdbus::Error&) {
        return false;
    }
}

using Ender = std::function<void(EndReason)>;

// PrepareForShutdown, our session's removal (`ours` is filled before the bus loop runs), and the delay
// inhibitor that makes a shutdown wait for the saved list.
void watch_shutdown(SessionWatch::Bus& bus, const std::shared_ptr<std::string>& ours, const Ender& end_with) {
    try {
        bus.manager = sdbus::createProxy(*bus.connection, kLogind, kManagerPath);
        // logind announces the removal of every user's session, so the path is compared with ours.
        // When no session was found `ours` stays empty and no removal ends the program.
        bus.manager->uponSignal("SessionRemoved")
            .onInterface(kManager)
            .call([end_with, ours](const std::string&, const sdbus::ObjectPath& removed) {
                if (!ours->empty() && removed == *ours) end_with(EndReason::SignOut);
            });
        // True announces the shutdown, false its end or cancellation. A false takes nothing back:
        // a reason already recorded and a raised stop flag stay as they are.
        bus.manager->uponSignal("PrepareForShutdown").onInterface(kManager).call([end_with](bool starting) {
            if (!starting) {
                // A shutdown called off after it was announced.
                log::info(kTarget, "the session goes on (another program kept it, or it was cancelled)");
                return;
            }
            end_with(EndReason::ShutDown);
        });
        // The handlers above become active with this call, so they have to be registered before
        // it.
        bus.manager->finishRegistration();
        // Asked for last in this block, so a refusal costs only the delay: the proxy and both
        // handlers are already in place.
        sdbus::UnixFd fd;
        bus.manager->callMethod("Inhibit")
            .onInterface(kManager)
            .withArguments("shutdown", "Kivo Download Manager", "Saving the download list", "delay")
            .storeResultsTo(fd);
        // The delay lasts as long as the descriptor is open. Left in the local it would be closed
        // on return, so ownership moves into `bus`.
        bus.inhibitor = std::move(fd);
    } catch (const sdbus::Error& e) {
        log::info(kTarget, "logind takes no shutdown inhibitor: " + e.getMessage());
    }
}

// Our session's lock, and its end when the user signs out: logind removes it, or tells it is closing.
void watch_our_session(SessionWatch::Bus& bus, const sdbus::ObjectPath& path,
                       const std::shared_ptr<std::atomic<bool>>& locked,
                       const std::shared_ptr<WindowFace>& face, const Ender& end_with) {
    // An error from here on reaches the catch in `start`, which logs it and keeps the shutdown
    // handlers running.
    bus.session = sdbus::createProxy(*bus.connection, kLogind, path);
    // Locked before we came: no Lock signal will tell it.
    if (locked_hint(*bus.session).value_or(false)) {
        log::info(kTarget, "the session is locked");
        locked->store(true);
    }
    // The flag is stored before the repaint is requested, so a pass woken by it can already read
    // the new value.
    auto follow = [face, locked](bool now_locked) {
        log::info(kTarget, std::string("the session is ") + (now_locked ? "locked" : "unlocked"));
        locked->store(now_locked);
        face->request_repaint();
    };
    bus.session->uponSignal("Lock").onInterface(kSession).call([follow] { follow(true); });
    bus.session->uponSignal("Unlock").onInterface(kSession).call([follow] { follow(false); });
    // The arguments are the interface, its changed values and the names of invalidated ones. The
    // type is tested before `get`, which would throw on a variant holding something else. A State
    // of "active" passes by; "closing" ends the loop as a sign-out.
    bus.session->uponSignal("PropertiesChanged")
        .onInterface("org.freedesktop.DBus.Properties")
        .call([end_with](const std::string& interface, const std::map<std::string, sdbus::Variant>& changed,
                         const std::vector<std::string>&) {
            auto state = changed.find("State");
            if (interface == kSession && state != changed.end() &&
                state->second.containsValueOfType<std::string>() &&
                state->second.get<std::string>() == "closing")
                end_with(EndReason::SignOut);
        });
    bus.session->finishRegistration();
    log::info(kTarget, "following the session's lock");
}

}  // namespace

std::string_view end_reason_text(EndReason reason) {
    switch (reason) {
        case EndReason::ShutDown:
            return "ShutDown";
        case EndReason::SignOut:
            return "SignOut";
        case EndReason::Closed:
            return "Closed";
    }
    // Reached only by a value outside the enumerators. With no default case, the compiler can
    // still warn when a new reason has no text.
    return "ShutDown";
}

// Test and store happen under one lock, so of two threads calling at once exactly one gets true.
// Example: ShutDown comes first, then our session is removed; the SignOut call returns false, logs
// nothing, and `reason()` still gives ShutDown.
bool SessionEnd::begin(EndReason reason) {
    {
        std::lock_guard lock(lock_);
        if (reason_) return false;
        reason_ = reason;
    }
    const std::string text(end_reason_text(reason));
    // The program never holds the end back: the delay inhibitor only gives it the time to save.
    log::info(kTarget, "the system asks whether the session may end (" + text + "): yes");
    log::info(kTarget, "the session ends (" + text + ")");
    log::info(kTarget, "the session is ending: stopping the downloads and saving the list");
    return true;
}

std::optional<EndReason> SessionEnd::reason() const {
    std::lock_guard lock(lock_);
    return reason_;
}

void SessionEnd::set_sign_out_check(std::function<bool()> signing_out) {
    std::lock_guard lock(lock_);
    signing_out_ = std::move(signing_out);
}

// The check is copied under the lock but called after its release, because it makes a blocking bus
// call; holding the lock meanwhile would stall `begin` on the bus thread. With no check set the
// answer is Closed.
EndReason SessionEnd::reason_of_termination() const {
    std::function<bool()> check;
    {
        std::lock_guard lock(lock_);
        check = signing_out_;
    }
    return check && check() ? EndReason::SignOut : EndReason::Closed;
}

// The result is not null even without a bus: `bus_` is then empty, and `locked()` and
// `inhibited()` both give false.
std::unique_ptr<SessionWatch> SessionWatch::start(std::shared_ptr<WindowFace> face,
                                                  std::shared_ptr<std::atomic<bool>> stop,
                                                  std::shared_ptr<SessionEnd> end, std::string bus_address) {
    std::unique_ptr<SessionWatch> watch(new SessionWatch());
    bus_address = test_bus(std::move(bus_address));
    auto bus = std::make_unique<Bus>();
    bus->connection = open_bus(bus_address);
    if (!bus->connection) return watch;
    // The reason is recorded before the flag is raised, so whoever sees the stop finds a reason in
    // `end`. The captured shared pointers keep all three objects alive for the handlers.
    Ender end_with = [face, stop, end](EndReason reason) {
        if (!end->begin(reason)) return;
        stop->store(true);
        face->request_repaint();
    };
    // Shared because the removal handler is registered before the path is known. Filling it later
    // needs no lock, as no handler runs until the loop starts.
    auto ours = std::make_shared<std::string>();
    watch_shutdown(*bus, ours, end_with);
    if (bus->manager) try {
            const std::optional<sdbus::ObjectPath> path = our_session(*bus->manager);
            // Thrown only to reach the catch below, so a missing session and a failed call end in
            // the same log line.
            if (!path)
                throw sdbus::Error("org.freedesktop.login1.NoSessionForPID", "no session of this process");
            *ours = *path;
            watch_our_session(*bus, *path, watch->locked_, face, end_with);
            // Captures copies of the address and path, not the bus, so `end` can still call it
            // after this watch is gone.
            end->set_sign_out_check(
                [bus_address, p = std::string(*path)] { return session_closing(bus_address, p); });
        } catch (const sdbus::Error& e) {
            log::info(kTarget, "no session of ours to follow its lock: " + e.getMessage());
        }
    // Started even when no session was found, since the manager's signals need it too.
    bus->loop = std::make_unique<platform::BusLoop>(*bus->connection, "session watch");
    watch->bus_ = std::move(bus);
    return watch;
}

// The loop stops first, so no handler runs while the proxies are taken down. The inhibitor goes
// last; the owner must therefore keep the watch until the list is saved.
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

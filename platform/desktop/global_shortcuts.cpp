/*
 * Registers one global shortcut with the desktop portal over D-Bus and calls back when it is
 * pressed. Setup runs in a fixed order: connect and probe the portal, create a session, listen for
 * activations, then bind. Each portal request is answered later by a signal, so the calling thread
 * waits on a shared Answer that the bus thread fills. The session object owns the connection, and
 * destroying it stops the bus thread before it closes the session.
 */
#include "platform/desktop/global_shortcuts.hpp"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/desktop/session_bus.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::platform {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr auto kCallLimit = std::chrono::seconds(5);
// The desktop may ask the user before it binds; past this the shortcut goes to the X server instead.
constexpr auto kAnswerLimit = std::chrono::seconds(60);
// Short, because the destructor blocks for up to this long.
constexpr auto kCloseLimit = std::chrono::seconds(1);

using VariantMap = std::map<std::string, sdbus::Variant>;
using Shortcuts = std::vector<sdbus::Struct<std::string, VariantMap>>;

// One request's Response, or that the portal went away.
struct Answer {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    // Callers take only 0 as success, so an Answer finished without a message reads as a failure.
    std::uint32_t response = 2;
    VariantMap results;

    // Runs as a signal handler. A null message means the portal left. The first finish wins and
    // later ones change nothing.
    void finish(sdbus::Message* message) {
        std::uint32_t code = 2;
        VariantMap values;
        if (message != nullptr) {
            try {
                *message >> code >> values;
            } catch (const sdbus::Error&) {
                return;  // not a Response of the portal's form: still waiting for the real one
            }
        }
        std::lock_guard lock(mutex);
        if (finished) return;
        finished = true;
        response = code;
        results = std::move(values);
        done.notify_all();
    }
};

std::optional<std::string> text_value(const VariantMap& map, const std::string& key) {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    // The session handle may arrive as a plain string or as an object path, so both are accepted.
    if (found->second.containsValueOfType<std::string>()) return found->second.get<std::string>();
    if (found->second.containsValueOfType<sdbus::ObjectPath>()) return found->second.get<sdbus::ObjectPath>();
    return std::nullopt;
}

}  // namespace

// Members are destroyed in reverse order: `loop`, declared last, goes first, so the bus thread has
// ended before the matches, the proxy and the connection go.
struct PortalShortcutSession::State {
    std::unique_ptr<sdbus::IConnection> bus;
    std::unique_ptr<sdbus::IProxy> proxy;
    std::string portal_owner;  // the unique name behind kPortalName: only its signals count
    std::string session;
    sdbus::Slot owner_gone;
    sdbus::Slot activated;
    std::shared_ptr<Answer> owner_answer = std::make_shared<Answer>();  // finished when the portal leaves
    std::unique_ptr<BusLoop> loop;  // the bus thread; stopped before the connection is used alone

    // Calls a method that answers with a request, and waits for the request's Response; none when the
    // portal left, `stop` was set or the wait ran out.
    template <typename... Args>
    std::optional<std::pair<std::uint32_t, VariantMap>> ask(const std::string& method,
                                                            const std::string& token,
                                                            const std::atomic<bool>& stop,
                                                            const Args&... args) {
        // Shared with the handlers, so it lives as long as a match that may still call finish().
        auto answer = std::make_shared<Answer>();
        auto on_response = [answer](sdbus::Message& m) { answer->finish(&m); };
        // Added before the call, since the Response may be sent before the method's own reply is
        // handled. The path can be known in advance because it is built from our bus name and the
        // token.
        sdbus::Slot slot = bus->addMatch(
            portal_response_rule(portal_request_path(bus->getUniqueName(), token)), on_response);
        sdbus::Slot other;
        sdbus::ObjectPath handle;
        proxy->callMethod(method)
            .onInterface(kInterface)
            .withTimeout(kCallLimit)
            .withArguments(args...)
            .storeResultsTo(handle);
        // Portals older than the token rule answer on a path of their own choosing.
        if (handle != portal_request_path(bus->getUniqueName(), token))
            other = bus->addMatch(portal_response_rule(handle), on_response);
        // The wait for the user starts only after the call itself has returned, which has its own
        // 5 s limit.
        const auto until = std::chrono::steady_clock::now() + kAnswerLimit;
        std::unique_lock lock(answer->mutex);
        // Neither `stop` nor the portal's leaving signals this condition variable, so the wait is
        // cut into 50 ms slices to notice them.
        while (!answer->finished && !stop.load() && !portal_gone() &&
               std::chrono::steady_clock::now() < until)
            answer->done.wait_for(lock, std::chrono::milliseconds(50));
        if (!answer->finished) return std::nullopt;
        return std::pair{answer->response, answer->results};
    }

    bool portal_gone() {
        std::lock_guard lock(owner_answer->mutex);
        return owner_answer->finished;
    }
};

PortalShortcutSession::PortalShortcutSession(std::unique_ptr<State> state) : state_(std::move(state)) {}

PortalShortcutSession::~PortalShortcutSession() {
    // The bus thread stops first: the connection is never used from two threads at once.
    state_->loop.reset();
    try {
        // Needs a session path. The object is built only after `session` was set, in
        // bind_portal_shortcut().
        auto session = sdbus::createProxy(*state_->bus, kPortalName, state_->session);
        session->callMethod("Close")
            .onInterface("org.freedesktop.portal.Session")
            .withTimeout(kCloseLimit)
            .storeResultsTo();
    } catch (const sdbus::Error&) {
        // The portal is gone already (so is the session), or it does not answer: it ends with our connection.
    }
}

namespace {

// Our session, as the portal named it in CreateSession's Response; none when it made none.
std::optional<std::string> create_session(PortalShortcutSession::State& state,
                                          const std::atomic<bool>& stop) {
    const std::string token = portal_request_token("kzo_keys");
    VariantMap options;
    // This token names the request, and ask() derives the Response's path from the same one; the
    // session gets a token of its own.
    options["handle_token"] = sdbus::Variant(token);
    options["session_handle_token"] = sdbus::Variant(portal_request_token("kzo_keys"));
    const auto answer = state.ask("CreateSession", token, stop, options);
    if (!answer || answer->first != 0) return std::nullopt;
    return text_value(answer->second, "session_handle");
}

bool bind_shortcut(PortalShortcutSession::State& state, const PortalShortcut& shortcut,
                   const std::atomic<bool>& stop) {
    const std::string token = portal_request_token("kzo_keys");
    VariantMap properties;
    properties["description"] = sdbus::Variant(shortcut.description);
    properties["preferred_trigger"] = sdbus::Variant(shortcut.trigger);
    const Shortcuts wanted = {sdbus::Struct<std::string, VariantMap>(shortcut.id, properties)};
    VariantMap options;
    options["handle_token"] = sdbus::Variant(token);
    const auto answer = state.ask("BindShortcuts", token, stop, sdbus::ObjectPath(state.session), wanted,
                                  std::string(), options);
    if (!answer || answer->first != 0) return false;
    const auto bound = answer->second.find("shortcuts");
    if (bound == answer->second.end() || !bound->second.containsValueOfType<Shortcuts>()) return false;
    // A successful Response may still leave our shortcut out, so only its id in the returned list
    // counts as bound.
    for (const auto& entry : bound->second.get<Shortcuts>())
        if (std::get<0>(entry) == shortcut.id) return true;
    return false;
}

// The bus with the portal's owner known and watched; none when no portal offers GlobalShortcuts.
std::unique_ptr<PortalShortcutSession::State> connect(const std::string& address) {
    auto state = std::make_unique<PortalShortcutSession::State>();
    state->bus = open_session_bus(address);
    if (!state->bus) return nullptr;
    auto dbus = sdbus::createProxy(*state->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    // Throws when nobody owns the portal's name; bind_portal_shortcut() catches it and takes it as
    // no portal.
    dbus->callMethod("GetNameOwner")
        .onInterface("org.freedesktop.DBus")
        .withTimeout(kCallLimit)
        .withArguments(std::string(kPortalName))
        .storeResultsTo(state->portal_owner);
    state->proxy = sdbus::createProxy(*state->bus, kPortalName, kPortalPath);
    // The value is not used. Reading it is the probe: a portal without GlobalShortcuts answers
    // with an error, which throws.
    sdbus::Variant version;
    state->proxy->callMethod("Get")
        .onInterface("org.freedesktop.DBus.Properties")
        .withTimeout(kCallLimit)
        .withArguments(std::string(kInterface), std::string("version"))
        .storeResultsTo(version);
    // Any change of owner finishes the answer, a replacement included, because the session
    // belonged to the old owner.
    state->owner_gone =
        state->bus->addMatch("type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
                                 std::string(kPortalName) + "'",
                             [answer = state->owner_answer](sdbus::Message&) { answer->finish(nullptr); });
    // Started once the owner watch is in place. The waits in ask() depend on it, since they only
    // sleep and do not read the bus themselves.
    state->loop = std::make_unique<BusLoop>(*state->bus, "portal shortcuts");
    return state;
}

void listen(PortalShortcutSession::State& state, const std::string& id, std::function<void()> on_activated) {
    // The handler holds copies of the owner, session and id, so state.session must be set before
    // this is called.
    state.activated = state.bus->addMatch("type='signal',interface='" + std::string(kInterface) +
                                              "',member='Activated',path='" + kPortalPath + "'",
                                          [owner = state.portal_owner, session = state.session, id,
                                           on_activated = std::move(on_activated)](sdbus::Message& m) {
                                              // The match rule names no sender, so signals from
                                              // other programs on the bus can arrive here too.
                                              if (m.getSender() != owner) return;
                                              sdbus::ObjectPath from;
                                              std::string which;
                                              try {
                                                  m >> from >> which;
                                              } catch (const sdbus::Error&) {
                                                  return;
                                              }
                                              // The callback runs on the bus thread, not on the
                                              // thread that asked for the binding.
                                              if (from == session && which == id && on_activated)
                                                  on_activated();
                                          });
}

}  // namespace

PortalBinding bind_portal_shortcut(const std::string& address, const PortalShortcut& shortcut,
                                   std::function<void()> on_activated, const std::atomic<bool>& stop) {
    std::unique_ptr<PortalShortcutSession::State> state;
    try {
        state = connect(address);
    } catch (const sdbus::Error& e) {
        log::debug("portal", std::string("portal: no global shortcuts (") + e.getName() + ")");
        if (state) state->loop.reset();
        return {};
    }
    if (!state) return {};
    try {
        auto session = create_session(*state, stop);
        if (session) {
            state->session = *session;
            // Listening before binding: a press right after the bind is not missed.
            listen(*state, shortcut.id, std::move(on_activated));
            if (bind_shortcut(*state, shortcut, stop))
                return {PortalBindOutcome::Bound, std::make_unique<PortalShortcutSession>(std::move(state))};
            // Lives only to the end of this block; its destructor closes the session the portal
            // made but did not bind.
            PortalShortcutSession closing(std::move(state));
            return {PortalBindOutcome::Refused, nullptr};
        }
    } catch (const sdbus::Error& e) {
        log::debug("portal", std::string("portal: global shortcut not bound (") + e.getName() + ")");
    }
    // Reached when no session was made or a call threw. `state` is still ours, as it is moved only
    // in the two returns above.
    state->loop.reset();
    return {PortalBindOutcome::Refused, nullptr};
}

}  // namespace kzo::platform

/*
 * Plays the portal's side of the GlobalShortcuts conversation. The constructor takes the bus name,
 * registers what the mode calls for and starts the event loop on a thread of its own, where
 * create_session and bind run. Both end in respond, which sends the method reply and then a
 * Response signal with a code picked from the mode. The test reads the outcome from its own
 * thread, so mutex_ guards session_, asked_ and objects_, while closed_ is atomic.
 */
#include "testing/shortcuts_portal.hpp"

#include "platform/desktop/session_bus.hpp"

namespace kzo::testing {

namespace {

// The request path a client expects: its unique name without ':' and with '.' as '_', then the token.
std::string request_path(const std::string& sender, const std::string& token) {
    // Sender ":1.42" with token "t1" gives a path ending in "/request/1_42/t1".
    std::string name;
    for (char c : sender)
        if (c != ':') name += c == '.' ? '_' : c;
    return std::string(ShortcutsPortal::kPath) + "/request/" + name + "/" + token;
}

}  // namespace

ShortcutsPortal::ShortcutsPortal(const std::string& bus_address, Mode mode) : mode_(mode) {
    bus_ = platform::open_session_bus(bus_address);
    // portal_ stays null on this path, so activate and activated must not be called in Absent
    // mode.
    if (!bus_ || mode == Mode::Absent) return;
    bus_->requestName("org.freedesktop.portal.Desktop");
    portal_ = sdbus::createObject(*bus_, kPath);
    if (mode != Mode::WithoutShortcuts) {
        portal_->registerProperty("version").onInterface(kInterface).withGetter([] {
            return std::uint32_t{1};
        });
        portal_->registerMethod(kInterface, "CreateSession", "a{sv}", "o",
                                [this](sdbus::MethodCall call) { create_session(std::move(call)); });
        portal_->registerMethod(kInterface, "BindShortcuts", "oa(sa{sv})sa{sv}", "o",
                                [this](sdbus::MethodCall call) { bind(std::move(call)); });
    }
    portal_->finishRegistration();
    // Started last, so no call is handled before the object is fully registered.
    bus_->enterEventLoopAsync();
}

ShortcutsPortal::~ShortcutsPortal() {
    // The handlers use members that are destroyed before bus_, so their thread has to end first.
    if (bus_) bus_->leaveEventLoop();
}

std::string ShortcutsPortal::session() {
    std::lock_guard lock(mutex_);
    return session_;
}

ShortcutsPortal::Shortcuts ShortcutsPortal::asked() {
    std::lock_guard lock(mutex_);
    return asked_;
}

void ShortcutsPortal::activate(const std::string& id) {
    activated(sdbus::ObjectPath(session()), id, std::uint64_t{1}, VariantMap{});
}

// Answers with the request's path, then the Response on it.
void ShortcutsPortal::respond(sdbus::MethodCall& call, const VariantMap& options, std::uint32_t code,
                              const VariantMap& results) {
    const std::string path = request_path(call.getSender(), options.at("handle_token").get<std::string>());
    auto reply = call.createReply();
    reply << sdbus::ObjectPath(path);
    reply.send();
    auto request = sdbus::createObject(*bus_, path);
    auto signal = request->createSignal("org.freedesktop.portal.Request", "Response");
    signal << code << results;
    request->emitSignal(signal);
    std::lock_guard lock(mutex_);
    // Appended under the lock, so callers of respond must not hold mutex_: it is not recursive.
    objects_.push_back(std::move(request));
}

void ShortcutsPortal::create_session(sdbus::MethodCall call) {
    VariantMap options;
    call >> options;
    const std::string path =
        std::string(kPath) + "/session/x/" + options.at("session_handle_token").get<std::string>();
    auto session = sdbus::createObject(*bus_, path);
    session->registerMethod("org.freedesktop.portal.Session", "Close", "", "",
                            [this](sdbus::MethodCall close) {
                                ++closed_;
                                close.createReply().send();
                            });
    session->finishRegistration();
    {
        std::lock_guard lock(mutex_);
        session_ = path;
        // Owning the object keeps its Close method on the bus after this call returns.
        objects_.push_back(std::move(session));
    }
    VariantMap results;
    results["session_handle"] = sdbus::Variant(path);
    // Code 0 grants and any other refuses; the session handle is sent along either way.
    respond(call, options, mode_ == Mode::RefusesSession ? 2 : 0, results);
}

void ShortcutsPortal::bind(sdbus::MethodCall call) {
    sdbus::ObjectPath session;
    Shortcuts shortcuts;
    std::string parent;
    VariantMap options;
    call >> session >> shortcuts >> parent >> options;
    {
        std::lock_guard lock(mutex_);
        // Saved before BindsOthers swaps the list, so asked() shows what the client really sent.
        asked_ = shortcuts;
    }
    if (mode_ == Mode::BindsOthers)
        shortcuts = {sdbus::Struct<std::string, VariantMap>(std::string("something-else"), VariantMap{})};
    VariantMap results;
    results["shortcuts"] = sdbus::Variant(shortcuts);
    respond(call, options, mode_ == Mode::RefusesBind ? 1 : 0, results);
}

}  // namespace kzo::testing

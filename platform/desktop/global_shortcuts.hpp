#pragma once
// A system-wide shortcut bound through the desktop portal's GlobalShortcuts (where the session offers it):
// CreateSession, then BindShortcuts, then the Activated signal for each press. Everything from the bus is
// another program's bytes: a signal of another signature, another session or another shortcut is dropped,
// and only the portal's owner of the name is listened to.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kzo::platform {

struct PortalShortcut {
    std::string id;           // our name for it, as the portal reports it back
    std::string description;  // what the desktop shows the user
    std::string trigger;      // the preferred keys, "CTRL+ALT+k" (modifiers, then the key's keysym name)
};

enum class PortalBindOutcome : std::uint8_t {
    Bound,
    Refused,      // the portal answered, but not with our shortcut bound
    Unavailable,  // no bus, no portal, or a portal without GlobalShortcuts
};

class PortalShortcutSession {
  public:
    ~PortalShortcutSession();  // closes the portal's session
    PortalShortcutSession(const PortalShortcutSession&) = delete;
    PortalShortcutSession& operator=(const PortalShortcutSession&) = delete;
    struct State;
    explicit PortalShortcutSession(std::unique_ptr<State> state);

  private:
    std::unique_ptr<State> state_;
};

struct PortalBinding {
    PortalBindOutcome outcome = PortalBindOutcome::Unavailable;
    std::unique_ptr<PortalShortcutSession> session;  // while Bound: the shortcut answers until it goes
};

// Blocks while the portal answers (the desktop may ask the user first); gives up, as Refused, when `stop`
// is set or the portal leaves the bus. `address` empty: the session's own bus. `on_activated` runs on the
// session's bus thread for each press.
PortalBinding bind_portal_shortcut(const std::string& address, const PortalShortcut& shortcut,
                                   std::function<void()> on_activated, const std::atomic<bool>& stop);

}  // namespace kzo::platform

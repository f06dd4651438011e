#pragma once
// A stand-in for the desktop portal's GlobalShortcuts on a test's private session bus (no Debian portal
// offers it): it owns org.freedesktop.portal.Desktop, makes sessions, binds or refuses shortcuts as told,
// and sends Activated signals, well-formed or not, when the test asks.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

namespace kzo::testing {

class ShortcutsPortal {
  public:
    // How it answers. Absent: nothing owns the portal's name; WithoutShortcuts: the name is owned, but the
    // object has no GlobalShortcuts (as Debian 12's portal).
    enum class Mode { Grants, RefusesBind, BindsOthers, RefusesSession, WithoutShortcuts, Absent };
    using VariantMap = std::map<std::string, sdbus::Variant>;
    using Shortcuts = std::vector<sdbus::Struct<std::string, VariantMap>>;
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";

    ShortcutsPortal(const std::string& bus_address, Mode mode);
    ~ShortcutsPortal();
    ShortcutsPortal(const ShortcutsPortal&) = delete;
    ShortcutsPortal& operator=(const ShortcutsPortal&) = delete;

    // The last session made, empty before.
    std::string session();
    // What the last BindShortcuts asked for.
    Shortcuts asked();
    // How many sessions were closed.
    int closed() const { return closed_.load(); }
    // An Activated signal with these arguments, from the portal itself.
    template <typename... Args>
    void activated(const Args&... args) {
        auto signal = portal_->createSignal(kInterface, "Activated");
        (void)(signal << ... << args);
        portal_->emitSignal(signal);
    }
    // A well-formed press of `id` in the last session.
    void activate(const std::string& id);

  private:
    void respond(sdbus::MethodCall& call, const VariantMap& options, std::uint32_t code,
                 const VariantMap& results);
    void create_session(sdbus::MethodCall call);
    void bind(sdbus::MethodCall call);

    const Mode mode_;
    std::unique_ptr<sdbus::IConnection> bus_;
    std::unique_ptr<sdbus::IObject> portal_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<sdbus::IObject>> objects_;
    std::string session_;
    Shortcuts asked_;
    std::atomic<int> closed_{0};
};

}  // namespace kzo::testing

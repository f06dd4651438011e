#pragma once
// The progress of every running download together on the program's launcher or dock icon, through the Unity
// LauncherEntry signal on the session bus (docks and task managers of several desktops follow it): the
// downloaded share of the running downloads whose size is known, out of 1000; nothing shown when there is
// none. A value is sent only when it changed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"

namespace kzo::window {

inline constexpr std::string_view kLauncherAppUri = "application://kivodownloadmanager.desktop";
inline constexpr std::string_view kLauncherPath = "/com/canonical/unity/launcherentry/kivodownloadmanager";

// Sum of min(downloaded, size) over sum of sizes, over the downloads with a running task and a known size;
// none when that sum of sizes is 0.
std::optional<double> overall_progress(const WindowModel& door);

struct LauncherProgress {
    enum class Shown : std::uint8_t { Cleared, Value, Stale };
    Shown shown = Shown::Stale;
    std::uint32_t value = 0;  // out of 1000
};
// (show, value out of 1000) sent; true when it went out.
using LauncherSend = std::function<bool(bool show, std::uint32_t value)>;
// round(fraction clamped to 0..1 x 1000), halves away from zero; repeats are not sent; a failed send is
// tried again the next frame.
void set_launcher_progress(LauncherProgress& record, std::optional<double> fraction,
                           const LauncherSend& send);

// The session bus end of it; sends nothing without a bus.
class LauncherEntry {
  public:
    // `address` empty: the session's bus. Returns at once: the bus is opened on a thread of its own.
    static std::unique_ptr<LauncherEntry> open(const std::string& address = {});
    ~LauncherEntry();
    // False (not sent) while the bus is still being opened; true once sent or when there is no bus.
    bool send(bool show, std::uint32_t value);

    struct Bus;

  private:
    std::unique_ptr<Bus> bus_;
};

}  // namespace kzo::window

#include "ui/platform/x11_errors.hpp"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "platform/runtime/log.hpp"

namespace kzo::ui::x11 {

namespace {

// Xlib's error handler is the process's and takes no context, so what it notes is process-wide too.
std::mutex g_gone_mutex;                  // process-wide: the handler's
std::vector<unsigned long> g_gone;        // process-wide: the handler's
std::atomic<bool> g_gone_waiting{false};  // process-wide: the handler's
// A window drawn to after it went may bring one error a frame: the log keeps the first few.
std::atomic<int> g_logged{0};  // process-wide: the handler's
constexpr int kLoggedErrors = 20;

int keep_going(Display*, XErrorEvent* e) {
    if (e->error_code == BadWindow) {
        std::lock_guard lock(g_gone_mutex);
        if (std::ranges::find(g_gone, e->resourceid) == g_gone.end()) g_gone.push_back(e->resourceid);
        g_gone_waiting = true;
    }
    if (g_logged.fetch_add(1) < kLoggedErrors) {
        log::warn("ui", "X error " + std::to_string(e->error_code) + " on request " +
                            std::to_string(e->request_code) + "." + std::to_string(e->minor_code) +
                            " for resource " + std::to_string(e->resourceid) + "; going on");
    }
    return 0;
}

}  // namespace

void keep_going_on_errors() {
    XSetErrorHandler(keep_going);
}

std::vector<unsigned long> take_gone_windows() {
    std::lock_guard lock(g_gone_mutex);
    g_gone_waiting = false;
    return std::exchange(g_gone, {});
}

bool gone_windows_waiting() {
    return g_gone_waiting.load();
}

}  // namespace kzo::ui::x11

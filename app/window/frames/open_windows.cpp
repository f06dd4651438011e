#include "app/window/frames/open_windows.hpp"

#include "app/window/base/window_namespace.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::window {

namespace {

struct Register {
    std::set<std::string> current, previous;
};

// The window thread's own: no lock.
Register& the_register() {
    // Per window thread: the windows it has open.
    thread_local Register r;
    return r;
}

}  // namespace

void note_open_window(std::string_view name) {
    the_register().current.emplace(name);
}

void finish_open_windows_frame() {
    Register& r = the_register();
    if (r.current != r.previous) {
        for (const std::string& name : r.current)
            if (!r.previous.contains(name)) log::info("kzo_app::windows", "window opened: " + name);
        for (const std::string& name : r.previous)
            if (!r.current.contains(name)) log::info("kzo_app::windows", "window closed: " + name);
    }
    r.previous = std::move(r.current);
    r.current.clear();
}

const std::set<std::string>& previous_open_windows() {
    return the_register().previous;
}

void reset_open_windows() {
    the_register() = Register{};
}

}  // namespace kzo::window

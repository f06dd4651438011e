/*
 * Keeps two sets of window ids per thread, the frame being drawn and the one before it, and logs
 * the difference between them. Windows are noted during the frame, and the finishing call must
 * come after the last of them, since a window not noted by then counts as closed.
 */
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

// A progress window's id is "progress-" and its download's id; all of them share the one name.
std::string window_name(std::string_view id) {
    constexpr std::string_view progress = "progress-";
    // The size test demands at least one digit: "progress-12" becomes "progress", while
    // "progress-" and "progress-x" keep their own names.
    if (id.size() > progress.size() && id.starts_with(progress) &&
        id.find_first_not_of("0123456789", progress.size()) == std::string_view::npos)
        return "progress";
    return std::string(id);
}

std::set<std::string> names_of(const std::set<std::string>& ids) {
    std::set<std::string> names;
    for (const std::string& id : ids) names.insert(window_name(id));
    return names;
}

}  // namespace

void note_open_window(std::string_view name) {
    the_register().current.emplace(name);
}

void finish_open_windows_frame() {
    Register& r = the_register();
    // Differing ids need not mean differing names: going from "progress-1" to "progress-2" logs
    // nothing.
    if (r.current != r.previous) {
        const std::set<std::string> now = names_of(r.current), before = names_of(r.previous);
        for (const std::string& name : now)
            if (!before.contains(name)) log::info("kzo_app::windows", "window opened: " + name);
        for (const std::string& name : before)
            if (!now.contains(name)) log::info("kzo_app::windows", "window closed: " + name);
    }
    r.previous = std::move(r.current);
    // A moved-from set has unspecified contents, so it is emptied explicitly before the next frame
    // notes into it.
    r.current.clear();
}

const std::set<std::string>& previous_open_windows() {
    return the_register().previous;
}

std::set<std::string> previous_window_names() {
    return names_of(the_register().previous);
}

void reset_open_windows() {
    the_register() = Register{};
}

}  // namespace kzo::window

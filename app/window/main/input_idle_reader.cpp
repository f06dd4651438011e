#include "app/window/main/input_idle_reader.hpp"

#include <memory>

#include "app/window/base/window_namespace.hpp"
#include "ui/platform/x11_idle.hpp"

namespace kzo::window {

namespace {

// The connection the reader was made for; it lives in the context's memory, so the reader knows when the
// context, and with it the connection, is gone.
struct IdleReaderMark {
    std::shared_ptr<void*> display;
};

}  // namespace

void follow_input_idle(WindowModel& door, Context& ctx) {
    const ViewportInfo* info = ctx.info(Context::root());
    void* display = info != nullptr ? info->native.display : nullptr;
    IdleReaderMark& mark = ctx.memory().get_or<IdleReaderMark>(Id::from("input-idle-reader"));
    if (display == nullptr || (mark.display && *mark.display == display)) return;
    mark.display = std::make_shared<void*>(display);
    door.tray().read_input_idle_with(
        [held = std::weak_ptr<void*>(mark.display)]() -> std::optional<std::chrono::milliseconds> {
            const std::shared_ptr<void*> d = held.lock();
            if (!d) return std::nullopt;
            return x11::input_idle_time(*d);
        });
}

}  // namespace kzo::window

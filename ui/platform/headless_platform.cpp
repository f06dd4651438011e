/*
 * Simulates windows in memory so that UI code can run without a display. The calls made for the UI
 * record what it asked for, while the test-side calls inject events, focus changes and close
 * requests. Injected input either lands in a per-window queue or sets a shared changed flag, and
 * then wakes a loop blocked in wait_events; the loop collects it through take_events and info. One
 * mutex guards the windows, queues, cursors, clipboard and flags. It is not recursive, so a method
 * must release it before calling another that takes it.
 */
#include "ui/platform/headless_platform.hpp"
#include "platform/files/test_hooks.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace kzo::ui {

namespace {
std::string_view trim(std::string_view s) {
    const auto ws = " \t\r\n\f\v";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    // The last non-blank surely exists once a first one was found: for " 1280 " b is 1 and the
    // last is 4, so 4 characters remain.
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::optional<float> parse_number(std::string_view s) {
    s = trim(s);
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed, so "720px" is refused although its first three characters
    // parse.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return static_cast<float>(v);
}
}  // namespace

// "1280x720" gives {1280, 720}. "1280x720x2" splits at the first x and fails, because "720x2" is
// not a number as a whole.
std::optional<Vec2> parse_test_screen(std::string_view text) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto w = parse_number(text.substr(0, x));
    const auto h = parse_number(text.substr(x + 1));
    if (!w || !h) return std::nullopt;
    return Vec2{*w, *h};
}

std::optional<Vec2> test_screen_size() {
    // Process-wide: the environment of the program's start, read once as the windows are first placed.
    static const std::optional<Vec2> size = [] {
        const std::optional<std::string> v = platform::test_screen_variable();
        // A value that does not parse counts as no value, and callers then keep their own size.
        return v ? parse_test_screen(*v) : std::nullopt;
    }();
    return size;
}

HeadlessOptions HeadlessOptions::from_environment() {
    HeadlessOptions o;
    if (const std::optional<Vec2> size = test_screen_size()) o.screen = *size;
    return o;
}

HeadlessPlatform::HeadlessPlatform(HeadlessOptions options) : options_(options) {}

void HeadlessPlatform::create_window(ViewportId id, const WindowBuilder& builder) {
    std::lock_guard lock(mutex_);
    Window w;
    w.builder = builder;
    const Vec2 size = builder.inner_size.value_or(Vec2{400, 300});
    const Vec2 pos = builder.position.value_or(Vec2{0, 0});
    w.info.inner = Rect::from_size(pos, size);
    w.info.outer = w.info.inner;
    w.info.native_ppp = options_.native_ppp;
    w.info.visible = builder.visible.value_or(true);
    const float ppp = options_.native_ppp;
    // The screen is in pixels and the work area in points: 1280 px at 2 px per point is 640 points
    // wide.
    w.info.work_area = Rect{{0, 0}, {options_.screen.x / ppp, options_.screen.y / ppp}};
    windows_[id] = std::move(w);
    creation_order_.push_back(id);
    // A window that may take activation gets the focus, as a window manager would give it.
    if (builder.activate.value_or(true) &&
        builder.kind.value_or(WindowKind::Normal) != WindowKind::PopupMenu &&
        builder.kind.value_or(WindowKind::Normal) != WindowKind::DropDown) {
        // Sets the flags directly and queues no Focus events, unlike focus_window.
        for (auto& [other, ow] : windows_) ow.info.focused = other == id;
    }
}

// The builder is replaced whole, but only fields present in the wanted one change the geometry or
// visibility. An unknown id is ignored.
void HeadlessPlatform::update_window(ViewportId id, const WindowBuilder&, const WindowBuilder& wanted) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    it->second.builder = wanted;
    if (wanted.inner_size)
        it->second.info.inner = Rect::from_size(it->second.info.inner->min, *wanted.inner_size);
    // Runs after the size step and so keeps the new size: with size 200x100 and position (50, 60)
    // wanted together, the rectangle spans (50, 60) to (250, 160).
    if (wanted.position)
        it->second.info.inner = Rect::from_size(*wanted.position, it->second.info.inner->size());
    if (wanted.visible) it->second.info.visible = *wanted.visible;
    it->second.info.outer = it->second.info.inner;
}

void HeadlessPlatform::destroy_window(ViewportId id) {
    std::lock_guard lock(mutex_);
    windows_.erase(id);
    queues_.erase(id);
    cursors_.erase(id);
    std::erase(creation_order_, id);
}

void HeadlessPlatform::command(ViewportId id, const WindowCommand& cmd) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    auto& info = it->second.info;
    switch (cmd.kind) {
        case WindowCommand::Visible:
            info.visible = cmd.flag;
            break;
        case WindowCommand::Focus:
            for (auto& [other, ow] : windows_) ow.info.focused = other == id;
            break;
        case WindowCommand::Minimize:
            info.minimized = true;
            break;
        case WindowCommand::Maximize:
            info.maximized = true;
            break;
        case WindowCommand::Restore:
            info.minimized = info.maximized = false;
            break;
        case WindowCommand::InnerSize:
            info.inner = Rect::from_size(info.inner->min, cmd.value);
            break;
        // There is no frame around a virtual window, so placing the outside places the inside too.
        case WindowCommand::OuterPosition:
            info.inner = Rect::from_size(cmd.value, info.inner->size());
            break;
        case WindowCommand::Title:
            it->second.builder.title = cmd.text;
            break;
        // Drags are only counted, and resizes only listed, for a test to check; the geometry stays
        // as it was.
        case WindowCommand::StartMove:
            ++it->second.moves_started;
            break;
        case WindowCommand::StartResize:
            it->second.resizes_started.push_back(cmd.value);
            break;
        default:
            break;
    }
    // Keeps outer equal to inner after any command that moved or resized the window.
    info.outer = info.inner;
}

ViewportInfo HeadlessPlatform::info(ViewportId id) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(id);
    return it == windows_.end() ? ViewportInfo{} : it->second.info;
}

std::vector<Event> HeadlessPlatform::take_events(ViewportId id) {
    std::lock_guard lock(mutex_);
    // The flag is shared by all windows, so taking the events of one clears it, even when that
    // window has none queued.
    changed_ = false;
    auto it = queues_.find(id);
    if (it == queues_.end()) return {};
    std::vector<Event> out = std::move(it->second);
    queues_.erase(it);
    return out;
}

bool HeadlessPlatform::has_events() const {
    std::lock_guard lock(mutex_);
    // changed_ stands for changes that queue no event, such as a close request.
    return changed_ ||
           std::any_of(queues_.begin(), queues_.end(), [](const auto& q) { return !q.second.empty(); });
}

void HeadlessPlatform::wait_events(std::optional<platform::Clock::SteadyTime> deadline) {
    std::unique_lock lock(mutex_);
    // Tested under the lock before sleeping and after each notification, so an earlier wake ends
    // the wait at once and a spurious one does not.
    const auto ready = [this] {
        return woken_ || changed_ ||
               std::any_of(queues_.begin(), queues_.end(), [](const auto& q) { return !q.second.empty(); });
    };
    if (deadline) {
        woken_cv_.wait_until(lock, *deadline, ready);
    } else {
        woken_cv_.wait(lock, ready);
    }
    // Uses up the wake, however many came before it. Queued events and changed_ stay, so the next
    // wait returns at once until take_events is called.
    woken_ = false;
}

void HeadlessPlatform::wake() {
    {
        // The flag is set under the lock so that a waiter cannot test it as false and then sleep
        // through the notification.
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wakes_.fetch_add(1);
    woken_cv_.notify_all();
}

void HeadlessPlatform::present(ViewportId id, const FrameOutput& frame) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    it->second.last_frame = frame;
    ++it->second.presents;
}

void HeadlessPlatform::set_clipboard(std::string text) {
    std::lock_guard lock(mutex_);
    clipboard_ = std::move(text);
}

void HeadlessPlatform::set_clipboard_from_outside(std::string text) {
    set_clipboard(std::move(text));
}

std::string HeadlessPlatform::clipboard() const {
    std::lock_guard lock(mutex_);
    return clipboard_;
}

void HeadlessPlatform::set_cursor(ViewportId id, CursorIcon icon) {
    std::lock_guard lock(mutex_);
    cursors_[id] = icon;
}

std::optional<CursorIcon> HeadlessPlatform::cursor(ViewportId id) const {
    std::lock_guard lock(mutex_);
    auto it = cursors_.find(id);
    return it == cursors_.end() ? std::nullopt : std::optional<CursorIcon>(it->second);
}

std::vector<Monitor> HeadlessPlatform::monitors() const {
    // Read without the lock, as options_ is set only in the constructor. The one monitor's work
    // area is its full area.
    const Rect area{{0, 0}, options_.screen};
    return {Monitor{area, area, options_.native_ppp}};
}

void HeadlessPlatform::push_event(ViewportId id, Event ev) {
    {
        std::lock_guard lock(mutex_);
        queues_[id].push_back(std::move(ev));
    }
    // Called outside the block above because wake() locks the same mutex.
    wake();
}

void HeadlessPlatform::focus_window(ViewportId id, bool focused) {
    std::vector<std::pair<ViewportId, bool>> changes;
    {
        std::lock_guard lock(mutex_);
        for (auto& [other, w] : windows_) {
            // Gaining focus takes it from every other window; losing it touches only the named
            // one. With A focused, focus_window(B, true) records A as lost and B as gained.
            const bool now = other == id ? focused : (focused ? false : w.info.focused);
            // Only real changes become events, so focusing the focused window again queues
            // nothing, though the loop is still woken.
            if (now != w.info.focused) changes.emplace_back(other, now);
            w.info.focused = now;
        }
        for (auto& [other, gained] : changes) queues_[other].push_back(Event{Event::Focus{gained}, 0});
        changed_ = true;
    }
    wake();
}

void HeadlessPlatform::close_window(ViewportId id) {
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        it->second.info.close_requested = true;
        // No event is queued for a close, so this flag is what makes has_events report it.
        changed_ = true;
    }
    wake();
}

std::optional<ViewportId> HeadlessPlatform::focused_window() const {
    std::lock_guard lock(mutex_);
    for (const auto& [id, w] : windows_) {
        if (w.info.focused) return id;
    }
    return std::nullopt;
}

const HeadlessPlatform::Window* HeadlessPlatform::window(ViewportId id) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

std::vector<ViewportId> HeadlessPlatform::windows() const {
    std::lock_guard lock(mutex_);
    // Returns a copy in creation order, which the map, sorted by id, cannot give.
    return creation_order_;
}

}  // namespace kzo::ui

/*
 * Runs the program in passes: run waits until events or the scheduler want one, and run_pass takes
 * the input, calls the app's logic and ui, and ends by updating windows and presenting meshes.
 * What interact records in one pass is what the next pass's pointer hits, so input is resolved
 * against the frame the user saw. A pass may be discarded and its ui run once more. Windows that a
 * pass does not draw keep their last frame and state. ContextHandle leaves its work in the shared
 * state, and begin_pass collects the fonts and access actions from there.
 */
#include "ui/core/context.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/runtime/log.hpp"
#include "ui/core/own_clipboard.hpp"
#include "ui/core/tessellator.hpp"

namespace kzo::ui {

// One window's record. Several members come in pairs: what this pass describes (asked, widgets,
// tips, lock) and what the last one left (applied, prev_widgets, prev_tips, lock_last). end_pass
// moves the first into the second, for widgets, tips and locks just in windows the pass drew.
struct Context::Viewport {
    WindowBuilder asked, applied;
    float applied_zoom = 1;  // the zoom the window's sizes were given at
    // created: the platform has the window. shown: its owner described it in this run of the ui.
    // drawing_begun: its shape list and tree were started, so entering it again adds to them.
    bool created = false, shown = false, drawing_begun = false;
    ViewportInfo info;
    FrameInput input;
    // Shared, as last_shapes and the presented frame keep the same list; begin_drawing therefore
    // makes a new one instead of emptying it.
    std::shared_ptr<ShapeList> shapes = std::make_shared<ShapeList>();
    std::shared_ptr<const ShapeList> last_shapes;
    std::shared_ptr<const Mesh> last_mesh;
    // The atlas state the last presented mesh was made with; an equal mesh over a changed atlas
    // has to be presented again.
    std::uint64_t last_atlas_generation = 0;
    std::vector<Widget> widgets, prev_widgets;
    std::set<Id> tips, prev_tips;  // the widgets that gave a hover text
    std::optional<Id> focused, focused_last;
    // Tab came while no focusable widget was known; interact settles it as the widgets are
    // described.
    bool pending_next = false, pending_prev = false;
    // Per button, the widget the press landed on; a click needs the release to land on it too.
    std::array<std::optional<Id>, kButtonCount> pressed;
    std::vector<std::pair<Id, Button>> clicks;
    std::set<Id> keyboard_activations, double_clicks;
    std::optional<Id> hover_target;
    // Negative when no earlier press can become the first half of a double click.
    double last_press_time = -1;
    Vec2 last_press_pos;
    std::optional<Id> last_press_id;
    std::uint64_t passes = 0, drawn_passes = 0;
    std::vector<WindowCommand> commands;
    std::optional<CursorIcon> cursor;
    struct Tip {
        Id id;
        double since = 0;  // input clock
        // claimed: a widget asked for the tip since the last pass ended. hidden: a press put it
        // away, and it stays away until the tip is dropped.
        bool claimed = false, hidden = false;
    };
    std::optional<Tip> tip;
    std::optional<std::pair<Id, FocusLock>> lock, lock_last;
    std::vector<Id> area_order;   // the last pass's areas, bottom to top
    std::vector<Id> areas_shown;  // this pass's, in the order first shown
};

namespace {

// This pass's widgets and tips are what the next pass's pointer hits (a template: the window's record is
// the context's own).
template <class Window>
void start_next_widgets(Window& vp) {
    vp.prev_widgets = std::move(vp.widgets);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    vp.widgets.clear();
    vp.prev_tips = std::exchange(vp.tips, {});
}

// A kept mesh gives back what its vectors grew beyond it (up to half of them, for a first tessellation
// without a size to start from); the next pass reserves its size exactly.
void fit_to_size(Mesh& mesh) {
    const auto fit = [](auto& v) {
        // With 1000 elements a capacity of 1500 leaves 500 spare, more than 125, and is shrunk; a
        // capacity of 1100 leaves 100 and is kept.
        if (v.capacity() - v.size() > v.size() / 8) v.shrink_to_fit();
    };
    fit(mesh.vertices);
    fit(mesh.indices);
    fit(mesh.commands);
}

}  // namespace

TextureId ContextHandle::load_texture(std::string name, Image premultiplied, TexParams params) const {
    const TextureId id = shared_->textures.load(std::move(name), std::move(premultiplied), params);
    shared_->scheduler.request();
    return id;
}

void ContextHandle::free_texture(TextureId id) const {
    // Unlike loading, freeing asks for no pass.
    shared_->textures.free(id);
}

// Parks the definitions until begin_pass takes them, so the fonts do not change in the middle of a
// pass; a second call before then replaces the first. The inner block releases the mutex before
// the scheduler is called.
void ContextHandle::set_fonts(FontDefinitions defs) const {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->pending_fonts = std::move(defs);
    }
    shared_->scheduler.request();
}

void ContextHandle::mark_fonts_changed() const {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->fonts_changed = true;
    }
    shared_->scheduler.request();
}

// begin_pass gives the action to the window with this id; one for a window that has no record by
// then is dropped.
void ContextHandle::push_access_action(ViewportId viewport, Event::Access action) const {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->access_actions.emplace_back(viewport, std::move(action));
    }
    shared_->scheduler.request();
}

void ContextHandle::include_image_bytes(std::string address, ImageBytes bytes) const {
    // The shared state does not own the image cache, so the lock comes back empty once the context
    // has gone, and the bytes are then ignored.
    auto images = shared_->images.lock();
    if (images && images->include_bytes(std::move(address), std::move(bytes))) shared_->scheduler.request();
}

ViewportId Context::root() {
    return Id::from("kzo-root-viewport").non_zero();
}

// A zoom of zero or less falls back to 1.
Context::Context(std::unique_ptr<Platform> platform, ContextOptions options)
    : platform_(std::move(platform)),
      options_(std::move(options)),
      shared_(std::make_shared<ContextShared>(options_.clock != nullptr ? *options_.clock
                                                                        : platform::default_clock())),
      zoom_(options_.zoom > 0 ? options_.zoom : 1) {
    // The repaint callback owns the shared state, while that state refers back to the cache
    // without owning it; two owning links would keep both alive for good.
    images_ = std::make_shared<ImageCache>(
        shared_->textures, ImageCacheOptions{.max_bytes = options_.image_bytes,
                                             .repaint = [s = shared_] { s->scheduler.request(); }});
    shared_->images = images_;
    Platform* p = platform_.get();
    // The callback holds a bare pointer to the platform, which is why the destructor detaches the
    // scheduler first.
    shared_->scheduler.set_wake([p] { p->wake(); });
    auto vp = std::make_unique<Viewport>();
    // The builder given in the options wins; the plain title and size fill in what it leaves open.
    if (options_.root_builder) vp->asked = *options_.root_builder;
    if (!vp->asked.title) vp->asked.title = options_.root_title;
    if (!vp->asked.inner_size) vp->asked.inner_size = options_.root_size;
    platform_->create_window(root(), vp->asked);
    vp->applied = vp->asked;
    vp->applied_zoom = zoom_;
    vp->created = true;
    vp->info = platform_->info(root());
    viewports_.emplace(root(), std::move(vp));
    // The first pass draws the window.
    shared_->scheduler.request();
}

Context::~Context() {
    // Must come before the platform goes: a handle can outlive the context and still make requests
    // through the shared scheduler.
    shared_->scheduler.detach();
    for (auto& [id, vp] : viewports_) {
        if (vp->created) platform_->destroy_window(id);
    }
}

// Makes the record on first use, while the const getters below report a missing one as null or
// zero. Records sit behind pointers, so a reference stays valid when other windows are added,
// until end_pass erases the window.
Context::Viewport& Context::viewport(ViewportId id) {
    auto& slot = viewports_[id];
    if (!slot) slot = std::make_unique<Viewport>();
    return *slot;
}

FrameInput& Context::input_of_checked(ViewportId id) {
    return viewport(id).input;
}

FrameInput* Context::input_of(ViewportId id) {
    auto it = viewports_.find(id);
    return it == viewports_.end() ? nullptr : &it->second->input;
}

const ViewportInfo* Context::info(ViewportId id) const {
    auto it = viewports_.find(id);
    return it == viewports_.end() ? nullptr : &it->second->info;
}

// Counts the passes that merely kept the window's last frame as well; viewport_drawn_passes leaves
// those out.
std::uint64_t Context::viewport_pass(ViewportId id) const {
    auto it = viewports_.find(id);
    return it == viewports_.end() ? 0 : it->second->passes;
}

std::uint64_t Context::viewport_drawn_passes(ViewportId id) const {
    auto it = viewports_.find(id);
    return it == viewports_.end() ? 0 : it->second->drawn_passes;
}

// Queued until end_pass has created or updated the window, so it can be given before the window
// exists.
void Context::command(ViewportId id, WindowCommand cmd) {
    viewport(id).commands.push_back(std::move(cmd));
}

std::vector<ViewportId> Context::open_windows() const {
    std::vector<ViewportId> out;
    for (const auto& [id, vp] : viewports_) {
        if (vp->created) out.push_back(id);
    }
    return out;
}

void Context::set_zoom(float zoom) {
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(zoom > 0) || zoom == zoom_) return;
    zoom_ = zoom;
    request_repaint();
}

// Pixels per point: a native scale of 1.5 at zoom 2 gives 3. A window not created yet uses the
// platform's default scale.
float Context::ppp(ViewportId id) const {
    auto it = viewports_.find(id);
    const float native = it != viewports_.end() && it->second->created ? it->second->info.native_ppp
                                                                       : platform_->default_native_ppp();
    return native * zoom_;
}

// The real size once the platform reports one, before that the asked size, and 400 x 300 when none
// was asked.
Vec2 Context::inner_size(ViewportId, const Viewport& vp) const {
    if (vp.created && vp.info.inner) return vp.info.inner->size();
    return vp.asked.inner_size.value_or(Vec2{400, 300});
}

std::optional<Id> Context::focused() const {
    auto it = viewports_.find(current_viewport());
    return it == viewports_.end() ? std::nullopt : it->second->focused;
}

std::optional<Id> Context::focused_last_pass() const {
    auto it = viewports_.find(current_viewport());
    return it == viewports_.end() ? std::nullopt : it->second->focused_last;
}

// Takes effect at once and without a check; end_pass drops the focus again if the pass recorded no
// focusable widget with this id.
void Context::request_focus(Id id) {
    viewport(current_viewport()).focused = id;
}

void Context::surrender_focus(Id id) {
    auto& vp = viewport(current_viewport());
    if (vp.focused == id) vp.focused.reset();
}

void Context::focus_next_pending() {
    move_focus(viewport(current_viewport()), true);
}

// The unclipped rect from the window's last drawn pass, so a widget new in this pass has none yet.
std::optional<Rect> Context::last_rect(Id id) const {
    auto it = viewports_.find(current_viewport());
    if (it == viewports_.end()) return std::nullopt;
    for (const auto& w : it->second->prev_widgets) {
        if (w.id == id) return w.full;
    }
    return std::nullopt;
}

// Ignored unless the widget has the focus. The lock has to be repeated in each drawn pass, as
// end_pass retires it to lock_last, which lasts one drawn pass more.
void Context::lock_focus_keys(Id id, FocusLock lock) {
    Viewport& vp = viewport(current_viewport());
    if (vp.focused == id) vp.lock = std::pair{id, lock};
}

bool Context::focus_keeps(Key key) const {
    auto it = viewports_.find(current_viewport());
    if (it == viewports_.end() || !it->second->focused) return false;
    const Viewport& vp = *it->second;
    std::optional<FocusLock> lock;
    // This pass's lock comes first; until the focused widget has been described again, its lock
    // from the last pass still counts.
    if (vp.lock && vp.lock->first == *vp.focused) {
        lock = vp.lock->second;
    } else if (vp.lock_last && vp.lock_last->first == *vp.focused) {
        lock = vp.lock_last->second;
    }
    if (!lock) return false;
    switch (key) {
        case Key::Left:
        case Key::Right:
            return lock->horizontal_arrows;
        case Key::Up:
        case Key::Down:
            return lock->vertical_arrows;
        case Key::Escape:
            return lock->escape;
        default:
            return false;
    }
}

void Context::request_discard(std::string_view reason) {
    // One discard per pass: during the rerun discard_done_ is set, so a widget that keeps asking
    // cannot loop. The first reason is the one logged.
    if (discard_done_ || discard_requested_) return;
    discard_requested_ = true;
    discard_reason_ = std::string(reason);
}

void Context::set_cursor(CursorIcon icon) {
    viewport(current_viewport()).cursor = icon;
}

void Context::set_root_decorated(bool decorated) {
    viewport(root()).asked.decorated = decorated;
}

// Null until the window has been drawn once.
const ShapeList* Context::shapes(ViewportId id) const {
    auto it = viewports_.find(id);
    return it == viewports_.end() || !it->second->last_shapes ? nullptr : it->second->last_shapes.get();
}

std::shared_ptr<const Mesh> Context::mesh(ViewportId id) const {
    auto it = viewports_.find(id);
    return it == viewports_.end() ? nullptr : it->second->last_mesh;
}

ShapeList& Context::shape_list(ViewportId id) {
    return *viewport(id).shapes;
}

// Tells a redrawn window from one that keeps its last frame. begin_drawing, end_pass and the
// closing of windows all rely on this answer.
bool Context::window_drawn(ViewportId id) const {
    if (whole_pass_) return true;
    if (std::ranges::find(pass_windows_, id) != pass_windows_.end()) return true;
    auto it = viewports_.find(id);
    // A window made at this pass's end draws its first frame.
    return it == viewports_.end() || !it->second->created;
}

bool Context::pass_wanted() const {
    return platform_->has_events() || shared_->scheduler.due();
}

// Finds the topmost widget of the last drawn pass at a point. Layers compare by band first, then
// by area, so band 1 with rank 0 beats band 0 with rank 5. Presses ask for widgets that sense the
// pointer; hover asks for others too.
std::optional<Id> Context::hit(const Viewport& vp, Vec2 pos, bool pointer_sense_only) const {
    std::optional<Id> best;
    bool best_tip = false;
    std::pair<int, std::size_t> best_layer{-1, 0};
    for (const auto& w : vp.prev_widgets) {
        if (pointer_sense_only && !w.sense.any_pointer()) continue;
        // Tests the clipped rect, so a part scrolled out of view takes no hits.
        if (!w.rect.contains(pos)) continue;
        const auto at = std::find(vp.area_order.begin(), vp.area_order.end(), w.area);
        // Rank 0 is for widgets outside an area or in one with no place yet; the known areas
        // follow from 1, bottom to top.
        const std::size_t rank = w.area == Id{} || at == vp.area_order.end()
                                     ? 0
                                     : static_cast<std::size_t>(at - vp.area_order.begin()) + 1;
        const std::pair<int, std::size_t> layer{static_cast<int>(w.band), rank};
        // Later widgets were painted above earlier ones in the same band and area; one that only senses hover
        // and shows no tip (a text's node for assistive technology) leaves the hover to a tip beneath it.
        const bool tip = vp.prev_tips.contains(w.id);
        if (layer == best_layer && best_tip && !tip && !w.sense.any_pointer()) continue;
        if (layer >= best_layer) {
            best = w.id;
            best_tip = tip;
            best_layer = layer;
        }
    }
    return best;
}

// Showing an area again in the same pass keeps its first place.
void Context::show_area(ViewportId viewport_id, Id area) {
    auto& shown = viewport(viewport_id).areas_shown;
    if (std::find(shown.begin(), shown.end(), area) == shown.end()) shown.push_back(area);
}

void Context::raise_area_of(Viewport& vp, Id widget) {
    for (const auto& w : vp.prev_widgets) {
        if (w.id != widget || w.area == Id{}) continue;
        auto at = std::find(vp.area_order.begin(), vp.area_order.end(), w.area);
        // Moves the area to the top and keeps the order of the rest: raising A in A, B, C gives B,
        // C, A.
        if (at != vp.area_order.end()) std::rotate(at, at + 1, vp.area_order.end());
        return;
    }
}

// Areas keep their order; new ones go on top; those not shown this pass are forgotten.
void Context::settle_areas(Viewport& vp) {
    // With an old order of A, B, C and D, C, A shown, the result is A, C, D.
    std::vector<Id> order;
    for (Id a : vp.area_order) {
        if (std::find(vp.areas_shown.begin(), vp.areas_shown.end(), a) != vp.areas_shown.end())
            order.push_back(a);
    }
    for (Id a : vp.areas_shown) {
        if (std::find(order.begin(), order.end(), a) == order.end()) order.push_back(a);
    }
    vp.area_order = std::move(order);
    vp.areas_shown.clear();
    // The list carries the order along, so this has to run before the shapes are made into a mesh.
    vp.shapes->areas = vp.area_order;
}

// Steps through the focusable widgets of the last drawn pass in the order they were described,
// wrapping at both ends: of three, forward from index 2 gives 0, and backward from 0 gives (0 + 3
// - 1) % 3 = 2. With no focus in the chain, forward takes the first and backward the last.
void Context::move_focus(Viewport& vp, bool forward) {
    std::vector<Id> chain;
    for (const auto& w : vp.prev_widgets) {
        if (w.sense.focus) chain.push_back(w.id);
    }
    if (chain.empty()) {
        (forward ? vp.pending_next : vp.pending_prev) = true;
        return;
    }
    const auto n = chain.size();
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < n; ++i) {
        if (vp.focused && chain[i] == *vp.focused) at = i;
    }
    if (forward) {
        vp.focused = chain[at ? (*at + 1) % n : 0];
    } else {
        vp.focused = chain[at ? (*at + n - 1) % n : n - 1];
    }
}

// Turns raw events into clicks, focus changes and activations that interact later reads by widget
// id. Plain Tab, with or without Shift, and the access clicks and focus requests are used up here;
// button events stay in the list.
void Context::begin_viewport(ViewportId id, Viewport& vp, std::vector<Event> raw) {
    if (vp.created) vp.info = platform_->info(id);
    const double now =
        std::chrono::duration<double>(shared_->scheduler.clock().steady_now().time_since_epoch()).count();
    vp.input.begin(std::move(raw), now, ppp(id));
    vp.clicks.clear();
    vp.keyboard_activations.clear();
    vp.double_clicks.clear();
    auto& evs = vp.input.events();
    for (auto it = evs.begin(); it != evs.end();) {
        if (const auto* b = std::get_if<Event::ButtonE>(&it->what)) {
            const auto bi = static_cast<std::size_t>(b->button);
            // Looked up per event, since a press earlier in the same batch may have raised an
            // area.
            const auto target = hit(vp, b->pos, true);
            if (b->pressed) {
                if (vp.tip) vp.tip->hidden = true;
                if (target && b->button == Button::Primary) raise_area_of(vp, *target);
                vp.pressed[bi] = target;
                // A press on nothing, or on a widget that takes no focus, leaves the focus where
                // it was.
                if (target) {
                    for (const auto& w : vp.prev_widgets) {
                        if (w.id == *target && w.sense.focus) vp.focused = target;
                    }
                }
                const Vec2 d = b->pos - vp.last_press_pos;
                // The second press must hit the same widget in time and within 4 points on both
                // axes.
                if (b->button == Button::Primary && target && vp.last_press_id == target &&
                    vp.last_press_time >= 0 &&
                    it->time - vp.last_press_time <= options_.double_click_seconds && std::abs(d.x) <= 4 &&
                    std::abs(d.y) <= 4) {
                    vp.double_clicks.insert(*target);
                    // Forgets the pair, so a third quick press starts a new one instead of
                    // counting as another double click.
                    vp.last_press_time = -1;
                } else if (b->button == Button::Primary) {
                    vp.last_press_time = it->time;
                    vp.last_press_pos = b->pos;
                    vp.last_press_id = target;
                }
            } else {
                // Released elsewhere, the press is dropped without a click.
                if (vp.pressed[bi] && target == vp.pressed[bi]) vp.clicks.emplace_back(*target, b->button);
                vp.pressed[bi].reset();
            }
            ++it;
        } else if (const auto* k = std::get_if<Event::KeyE>(&it->what); k != nullptr && k->key == Key::Tab &&
                                                                        k->pressed && !k->mods.ctrl &&
                                                                        !k->mods.alt && !k->mods.super) {
            move_focus(vp, !k->mods.shift);
            // erase returns the next event, so this branch must not advance the iterator as well.
            it = evs.erase(it);
        } else if (const auto* a = std::get_if<Event::Access>(&it->what);
                   a != nullptr && (a->action == AccessAction::Click || a->action == AccessAction::Focus)) {
            if (a->action == AccessAction::Click) {
                // Joins the path of Space and Enter: interact reports it as a keyboard activation,
                // so the pointer need not be near.
                vp.keyboard_activations.insert(a->target);
            } else {
                vp.focused = a->target;
            }
            it = evs.erase(it);
        } else {
            ++it;
        }
    }
    const auto& p = vp.input.pointer();
    // Computed after the events, with the final pointer position and area order.
    vp.hover_target = p.pos ? hit(vp, *p.pos, false) : std::nullopt;
}

// Starts a window's drawing for one run of the ui. The widgets are emptied because a discarded run
// may have recorded some already.
void Context::begin_drawing(ViewportId id, Viewport& vp) {
    vp.shapes = std::make_shared<ShapeList>();
    vp.shapes->ppp = ppp(id);
    vp.shapes->size = inner_size(id, vp);
    vp.widgets.clear();
    // Has to come before begin_window, which empties the tree this keeps.
    if (!window_drawn(id)) access_.hold(id);
    access_.begin_window(id, vp.asked.title.value_or(std::string{}), Rect{{0, 0}, vp.shapes->size});
    vp.drawing_begun = true;
}

// Collects what has come in since the last pass, decides which windows to redraw and turns input
// into per-window state before the app's code runs.
void Context::begin_pass() {
    DuePass due = shared_->scheduler.take_due_pass();
    ++pass_number_;
    images_->begin_pass(pass_number_);
    in_pass_ = true;
    discard_requested_ = false;
    discard_done_ = false;
    discard_reason_.clear();
    std::vector<std::pair<ViewportId, Event::Access>> actions;
    std::optional<FontDefinitions> fonts;
    bool fonts_changed = false;
    {
        // Swapping keeps the lock short: the work on the collected items happens after it is
        // released.
        std::lock_guard lock(shared_->mutex);
        actions.swap(shared_->access_actions);
        fonts.swap(shared_->pending_fonts);
        fonts_changed = std::exchange(shared_->fonts_changed, false);
    }
    // Only a window's own requests, and nothing else waiting, leave the other windows as they are.
    whole_pass_ = due.whole || due.windows.empty() || platform_->has_events() || !actions.empty() || fonts ||
                  fonts_changed;
    // Moved after the test above has looked at the list.
    pass_windows_ = std::move(due.windows);
    if (fonts) fonts_.set_fonts(std::move(*fonts));
    if (fonts_changed) fonts_.mark_changed();
    const double now =
        std::chrono::duration<double>(shared_->scheduler.clock().steady_now().time_since_epoch()).count();
    for (auto& [id, vp] : viewports_) {
        std::vector<Event> raw = vp->created ? platform_->take_events(id) : std::vector<Event>{};
        // Catches events that arrived after has_events was asked.
        if (!raw.empty()) whole_pass_ = true;
        // By index: a hook may add a plug-in.
        if (vp->created) {
            // Hooks run before the access actions are added below and before begin_viewport
            // applies the events.
            for (std::size_t i = 0; i < plugins_.size(); ++i) plugins_[i].second->on_input(*this, id, raw);
        }
        for (auto& [target_vp, action] : actions) {
            if (target_vp == id) raw.push_back(Event{std::move(action), now});
        }
        begin_viewport(id, *vp, std::move(raw));
        // Both flags are earned anew in each pass; a window drawn in this pass but not shown again
        // is closed at its end.
        vp->shown = false;
        vp->drawing_begun = false;
    }
}

// Makes the window current for drawing, fonts and the accessibility tree until leave_window. The
// record is made here, but a new window reaches the platform in end_pass.
Ui Context::enter_window(ViewportId key, const WindowBuilder& builder) {
    Viewport& vp = viewport(key);
    vp.asked = builder;
    vp.shown = true;
    if (!vp.drawing_begun) begin_drawing(key, vp);
    stack_.push_back(key);
    fonts_.set_ppp(ppp(key));
    fonts_.set_window(key.v);
    access_.set_current(key);
    const Rect r{{0, 0}, vp.shapes->size};
    return Ui(*this, key, r, r);
}

void Context::leave_window() {
    stack_.pop_back();
    const ViewportId now = current_viewport();
    // Fonts and tree hold one current window of their own, so both must be pointed back at the
    // outer one.
    fonts_.set_ppp(ppp(now));
    fonts_.set_window(now.v);
    access_.set_current(now);
}

// The logic runs once per pass; the ui runs a second time if the first run asked for a discard.
void Context::run_pass(const std::function<void(Ui&)>& ui, const std::function<void(Context&)>& logic) {
    begin_pass();
    if (logic) logic(*this);
    auto run_ui = [&] {
        Viewport& r = viewport(root());
        if (!r.drawing_begun) begin_drawing(root(), r);
        r.shown = true;
        stack_.assign(1, root());
        fonts_.set_ppp(ppp(root()));
        fonts_.set_window(root().v);
        access_.set_current(root());
        const Rect all{{0, 0}, r.shapes->size};
        Ui root_ui(*this, root(), all, all);
        if (ui) ui(root_ui);
        stack_.clear();
    };
    run_ui();
    if (discard_requested_) {
        log::debug("ui", "pass discarded: " + discard_reason_);
        // Set before the rerun, so request_discard ignores what the second run asks.
        discard_done_ = true;
        discard_requested_ = false;
        for (auto& [id, vp] : viewports_) {
            // Clicks and activations were delivered to the first run; left in place, they would
            // act twice.
            vp->input.clear_for_rerun();
            vp->clicks.clear();
            vp->keyboard_activations.clear();
            vp->double_clicks.clear();
            // Makes the second run start new shape lists and show its windows again; one shown in
            // the first run alone does not count.
            vp->shown = false;
            vp->drawing_begun = false;
        }
        run_ui();
    }
    run_end_hooks();
    end_pass();
}

Plugin* Context::find_plugin(std::type_index type) const {
    for (const auto& [t, p] : plugins_) {
        if (t == type) return p.get();
    }
    return nullptr;
}

Plugin& Context::add_plugin(std::type_index type, std::unique_ptr<Plugin> plugin) {
    Plugin& p = *plugin;
    // Stored before setup runs, so setup can already find the plug-in. The reference stays valid
    // if setup adds others, as the list holds pointers.
    plugins_.emplace_back(type, std::move(plugin));
    log::debug("ui", "plug-in added: " + std::string(p.debug_name()));
    p.setup(*this);
    return p;
}

// Runs after a possible rerun, so hooks see the finished pass once and draw into the main window's
// list after the app.
void Context::run_end_hooks() {
    if (plugins_.empty()) return;
    Viewport& r = viewport(root());
    if (!r.drawing_begun) begin_drawing(root(), r);
    stack_.assign(1, root());
    fonts_.set_ppp(ppp(root()));
    fonts_.set_window(root().v);
    access_.set_current(root());
    const Rect all{{0, 0}, r.shapes->size};
    Ui root_ui(*this, root(), all, all);
    // By index, so a hook that adds a plug-in does not break the loop.
    for (std::size_t i = 0; i < plugins_.size(); ++i) plugins_[i].second->on_end_pass(root_ui);
    stack_.clear();
}

// Settles the pass in a fixed order: closed windows go first, then each remaining one is created
// or updated, gets its commands and, if drawn, hands its state over to the next pass and is
// presented.
void Context::end_pass() {
    access_.restore_held();
    std::vector<std::uint64_t> closed;
    for (auto it = viewports_.begin(); it != viewports_.end();) {
        // A window the pass did not draw stays as it was, whether its owner described it or not.
        if (it->first != root() && !it->second->shown && window_drawn(it->first)) {
            if (it->second->created) platform_->destroy_window(it->first);
            access_.forget(it->first);
            memory_.forget_window(it->first);
            closed.push_back(it->first.v);
            it = viewports_.erase(it);
        } else {
            ++it;
        }
    }
    // Once for all the windows this pass closed: their texts' layouts go with them.
    fonts_.forget_windows(closed);
    const TessellateOptions topt{fonts_.atlas().white_uv()};
    for (auto& [id, vpp] : viewports_) {
        Viewport& vp = *vpp;
        const bool kept = !window_drawn(id);
        if (!vp.created) {
            // Windows other than the main one are made here, at the end of the pass that first
            // described them.
            platform_->create_window(id, vp.asked);
            vp.applied = vp.asked;
            vp.applied_zoom = zoom_;
            vp.created = true;
            vp.info = platform_->info(id);
        } else {
            // Sizes stay in points at a new zoom (not the main window's first size: the user has sized it).
            WindowBuilder was = vp.applied;
            // Emptying the old sizes makes them differ from the asked ones, so the platform gets
            // them again although the numbers in points are unchanged.
            if (vp.applied_zoom != zoom_ && id != root()) was.inner_size = was.min_inner_size = std::nullopt;
            if (!(vp.asked == was)) platform_->update_window(id, was, vp.asked);
            vp.applied = vp.asked;
            vp.applied_zoom = zoom_;
        }
        // Sent once the window surely exists, in the order given.
        for (const auto& cmd : vp.commands) platform_->command(id, cmd);
        vp.commands.clear();
        ++vp.passes;
        if (!kept) ++vp.drawn_passes;
        // Skips the hand-over below, which would replace the kept widgets, focus and cursor with
        // an undrawn pass's.
        if (kept) {
            keep_last_frame(vp);
            continue;
        }
        // Reads this pass's widgets, so it must come before start_next_widgets moves them away.
        if (vp.focused) {
            bool present = false;
            for (const auto& w : vp.widgets) present = present || (w.id == *vp.focused && w.sense.focus);
            // Focus never stays on a widget that is gone.
            if (!present) vp.focused.reset();
        }
        // interact compares against this in the next drawn pass to report focus gained or lost.
        vp.focused_last = vp.focused;
        vp.pending_next = vp.pending_prev = false;
        vp.lock_last = std::exchange(vp.lock, std::nullopt);
        settle_areas(vp);
        // No widget kept the tooltip this pass: the pointer left it.
        if (vp.tip && !vp.tip->claimed) vp.tip.reset();
        // The tip must be claimed again in the next drawn pass, or it is dropped.
        if (vp.tip) vp.tip->claimed = false;
        start_next_widgets(vp);
        access_.set_focused(id, vp.focused);
        present_frame(id, vp, topt);
        // A pass in which nothing asked for a cursor gives the arrow back at once, not at some later event.
        platform_->set_cursor(id, vp.cursor.value_or(CursorIcon::Default));
        vp.cursor.reset();
    }
    if (clipboard_) {
        // Noted before the text is moved to the platform.
        note_own_clipboard_text(*clipboard_);
        platform_->set_clipboard(std::move(*clipboard_));
        clipboard_.reset();
    }
    in_pass_ = false;
}

// The window's shapes made into a mesh and presented, unless it is the last one's again: then it is dropped,
// and the window keeps the one it was drawn with, once, not a copy of it beside the platform's.
void Context::present_frame(ViewportId id, Viewport& vp, const TessellateOptions& options) {
    TessellateOptions sized = options;
    if (vp.last_mesh) {
        // The last mesh's sizes serve as the size to start from, as a window's frames tend to be
        // alike.
        sized.vertices_hint = vp.last_mesh->vertices.size();
        sized.indices_hint = vp.last_mesh->indices.size();
    }
    auto mesh = std::make_shared<Mesh>(tessellate(*vp.shapes, sized));
    const std::uint64_t generation = fonts_.atlas().generation();
    // A changed atlas can alter the picture behind equal vertices, so its generation must match
    // too.
    const bool same = vp.last_mesh && generation == vp.last_atlas_generation && mesh->same_as(*vp.last_mesh);
    // Updated even when the mesh is dropped, so shapes() answers with the latest list.
    vp.last_shapes = vp.shapes;
    if (same) return;
    fit_to_size(*mesh);
    vp.last_mesh = mesh;
    platform_->present(id, FrameOutput{vp.last_shapes, mesh});
    vp.last_atlas_generation = generation;
}

// A window this pass did not draw keeps its last frame, widgets, areas, tooltip, focus and cursor: what was
// described of it anyway goes.
void Context::keep_last_frame(Viewport& vp) {
    // What prev_widgets, prev_tips and area_order hold is left alone, so the pointer still hits
    // the frame on screen.
    vp.areas_shown.clear();
    vp.widgets.clear();
    vp.tips.clear();
    vp.lock.reset();
    vp.cursor.reset();
    if (vp.tip) vp.tip->claimed = false;
}

// Records the widget for the next pass's hits and answers from what begin_viewport worked out for
// this one. Call order matters: a widget recorded later lies above earlier ones of the same layer.
Response Context::interact(const Ui& ui, Rect rect, Id id, Sense sense) {
    Viewport& vp = viewport(ui.viewport());
    // A disabled widget keeps its hover, so it can still show a tooltip, but takes no click or
    // focus.
    if (!ui.enabled()) sense = Sense{sense.hover, false, false, false};
    const Rect clipped = rect.intersect(ui.clip());
    // The clipped rect is for hits, the full one for last_rect.
    vp.widgets.push_back(Widget{id, clipped, rect, sense, ui.band(), ui.area_id()});
    Response r;
    r.id = id;
    r.rect = rect;
    r.sense = sense;
    const auto& p = vp.input.pointer();
    if (p.pos) {
        r.contains_pointer = clipped.contains(*p.pos);
        // With no hit from the last pass, a widget that has just appeared under the pointer counts
        // as hovered at once.
        r.hovered = r.contains_pointer && (!vp.hover_target || *vp.hover_target == id);
        if (r.hovered) r.hover_pos = p.pos;
    }
    if (sense.any_pointer()) {
        // False while the pressed pointer is elsewhere does not apply here: the button still held
        // is enough, wherever the pointer has moved.
        r.down_on = vp.pressed[0] == id && p.is_down(Button::Primary);
        for (const auto& [cid, button] : vp.clicks) {
            if (cid == id) r.clicked_by[static_cast<std::size_t>(button)] = true;
        }
        r.double_clicked = vp.double_clicks.contains(id);
        if (r.down_on || r.clicked_by.any()) r.interact_pos = p.pos;
    }
    if (sense.focus) {
        // The first focusable widget described takes a waiting Tab.
        if (vp.pending_next && !vp.focused) {
            vp.focused = id;
            vp.pending_next = false;
        }
        // Shift+Tab with no chain yet: the last focusable widget of the pass wins.
        if (vp.pending_prev) vp.focused = id;
        r.has_focus = vp.focused == id;
        r.gained_focus = r.has_focus && vp.focused_last != id;
        r.lost_focus = !r.has_focus && vp.focused_last == id;
    }
    r.ctx = this;
    if (sense.click) {
        // Erased as it is read, so one activation is answered once.
        bool activated = vp.keyboard_activations.erase(id) > 0;
        // Added with + rather than ||, so both keys are consumed even when the first one matched.
        if (r.has_focus)
            activated = (vp.input.consume_key({}, Key::Space) + vp.input.consume_key({}, Key::Enter)) > 0 ||
                        activated;
        r.keyboard_activated = activated;
    }
    return r;
}

void Context::show_tooltip(const Response& r, std::string_view text) {
    if (text.empty()) return;
    Viewport& vp = viewport(current_viewport());
    // Noted before the hover test, because hit needs to know the tips of widgets the pointer is
    // not on.
    vp.tips.insert(r.id);
    if (!r.hovered || !r.hover_pos) return;
    const double now = vp.input.time();
    // The first hovered pass starts the clock and asks for a pass when the delay is over.
    if (!vp.tip || vp.tip->id != r.id) {
        vp.tip = Viewport::Tip{r.id, now, true, false};
        request_repaint_after(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(kTooltipDelay)));
        return;
    }
    vp.tip->claimed = true;
    if (vp.tip->hidden) return;
    // A pass asked for earlier (a caret, a picture) took the place of the delayed one: ask again.
    if (const double left = kTooltipDelay - (now - vp.tip->since); left > 1e-9) {
        request_repaint_after(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(left)));
        return;
    }
    paint_tooltip(vp, *r.hover_pos, text);
}

// Measures the text, places the box and draws it in the tooltip band, clipped to the window.
void Context::paint_tooltip(Viewport& vp, Vec2 pointer, std::string_view text) {
    constexpr float kPad = 4, kBelow = 21;
    const FontId font = text_style(TextStyle::Body);
    const Vec2 window = vp.shapes->size;
    auto block = fonts_.line(text, font, kBlack);
    // A text wider than the window is wrapped within it rather than cut at its edge.
    const float room = std::max(window.x - 2 * kPad, 1.0f);
    if (block->rect.width() > room) {
        TextJob job;
        job.text = std::string(text);
        job.runs.push_back(TextJob::Run{0, text.size(), font, kBlack});
        job.wrap_width = room;
        block = fonts_.layout(job);
    }
    // A text with line breaks is laid out in rows: the box holds all of them, as wide as the widest.
    const bool several = block->rows.size() > 1;
    // (A wrapped row may end in blanks past the room: they are not shown.)
    const Vec2 size{std::min(several ? block->rect.width() : fonts_.width(text, font), room) + 2 * kPad,
                    (several ? block->rect.height() : fonts_.row_height(font)) + 2 * (kPad / 2)};
    // Below the pointer, kept inside the window; above it when there is no room below.
    Vec2 at{std::min(pointer.x, window.x - size.x), pointer.y + kBelow};
    // With a window 600 high, the pointer at 580 and a box of 20, below would end at 621, so the
    // box starts at 558.
    if (at.y + size.y > window.y) at.y = pointer.y - size.y - 2;
    // Applied last: a box too large for the window keeps its top left corner visible.
    at = Vec2{std::max(at.x, 0.0f), std::max(at.y, 0.0f)};
    const Rect box{at, at + size};
    Painter p(*vp.shapes, BandOrder::Tooltip, Rect{{0, 0}, window});
    p.rect_crisp(box, Rgba8::opaque(255, 255, 225));
    p.rect_stroke(box, {}, Stroke{1, kBlack}, StrokeKind::Inside);
    p.text(at + Vec2{kPad, kPad / 2}, std::move(block), kBlack);
}

// Waiting sits in a loop, as a wake-up need not mean a pass is due. Quitting is asked after the
// pass, so the pass that requests it is still finished and presented.
int run(Context& ctx, App& app) {
    const auto ui = [&app](Ui& root) { app.ui(root); };
    const auto logic = [&app](Context& c) { app.logic(c); };
    for (;;) {
        while (!ctx.pass_wanted()) ctx.platform().wait_events(ctx.next_deadline());
        ctx.run_pass(ui, logic);
        if (app.quit_requested()) return 0;
    }
}

}  // namespace kzo::ui

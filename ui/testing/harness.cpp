/*
 * Drives a Context on a headless platform from test code: input calls queue events stamped with
 * the fake clock's time, and nothing reacts until run, run_until_idle or advance makes a pass. The
 * input methods return the harness, so a script reads as one chain. Pointer positions and held
 * modifiers are remembered here and copied into later events. Node lookups and dumps read what the
 * context holds at the time of the call, so run a pass before asking.
 */
#include "ui/testing/harness.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/runtime/log.hpp"
#include "ui/gl/renderer.hpp"

namespace kzo::ui::testing {

Harness::Harness(HarnessOptions options) : options_(options) {
    // The raw pointer is taken before the move, because the context then owns the platform;
    // platform_ never deletes it and is valid only while ctx_ lives.
    auto platform = std::make_unique<HeadlessPlatform>(HeadlessOptions{options_.screen, options_.native_ppp});
    platform_ = platform.get();
    ContextOptions copt;
    copt.clock = &clock_;
    copt.root_size = options_.root_size;
    copt.zoom = options_.zoom;
    ctx_ = std::make_unique<Context>(std::move(platform), copt);
    if (auto defs = font_definitions_from_file(kDefaultFontFile)) {
        ctx_->fonts().set_fonts(std::move(*defs));
    } else {
        // A missing font only warns, so tests that need no text can still run.
        log::warn("ui", "harness: no test font: " + defs.error().text);
    }
}

Harness::~Harness() {
    // Members would otherwise go in reverse order of declaration, the renderer first; the resets
    // make the context go before it.
    ctx_.reset();
    renderer_.reset();
}

int Harness::run(const std::function<void(Ui&)>& ui, int passes) {
    // advance replays this copy later, so whatever the closure captures by reference must outlive
    // those calls.
    last_ui_ = ui;
    for (int i = 0; i < passes; ++i) {
        ctx_->run_pass(ui);
        ++passes_run_;
    }
    return passes;
}

int Harness::run_until_idle(const std::function<void(Ui&)>& ui, int max) {
    last_ui_ = ui;
    int n = 0;
    // A result equal to max can mean that the ui still wants passes, for instance when it keeps
    // asking for a repaint.
    while (n < max && ctx_->pass_wanted()) {
        ctx_->run_pass(ui);
        ++passes_run_;
        ++n;
    }
    return n;
}

Harness& Harness::advance(std::chrono::milliseconds step) {
    clock_.advance(step);
    // The clock has already made its whole jump, so these passes all see the final time. The guard
    // ends a ui that repaints for ever after 100 passes, and before a first run there is no
    // closure and no pass.
    for (int guard = 0; guard < 100 && last_ui_ && ctx_->pass_wanted(); ++guard) {
        ctx_->run_pass(last_ui_);
        ++passes_run_;
    }
    return *this;
}

ViewportId Harness::keyboard_target() const {
    return platform_->focused_window().value_or(Context::root());
}

ViewportId Harness::pointer_target(std::optional<ViewportId> vp) const {
    return vp.value_or(Context::root());
}

void Harness::push(ViewportId vp, decltype(Event::what) what) {
    // Seconds on the fake clock: after advance(250ms) the next event is stamped 0.25 later, while
    // events pushed without an advance share one time.
    const double now = std::chrono::duration<double>(clock_.steady_now().time_since_epoch()).count();
    platform_->push_event(vp, Event{std::move(what), now});
}

std::optional<Vec2> Harness::pointer(ViewportId vp) const {
    auto it = pointer_.find(vp);
    return it == pointer_.end() ? std::nullopt : std::optional<Vec2>(it->second);
}

Harness& Harness::move(Vec2 pos, std::optional<ViewportId> vp) {
    const ViewportId target = pointer_target(vp);
    pointer_[target] = pos;
    push(target, Event::Moved{pos});
    return *this;
}

Harness& Harness::press(Button b, std::optional<ViewportId> vp) {
    const ViewportId target = pointer_target(vp);
    held_[target][static_cast<std::size_t>(b)] = true;
    // A press before any move in this window uses a default Vec2, and the lookup also stores it,
    // so pointer() then has a value.
    push(target, Event::ButtonE{pointer_[target], b, true, held_mods_});
    return *this;
}

Harness& Harness::release(Button b, std::optional<ViewportId> vp) {
    const ViewportId target = pointer_target(vp);
    held_[target][static_cast<std::size_t>(b)] = false;
    push(target, Event::ButtonE{pointer_[target], b, false, held_mods_});
    return *this;
}

Harness& Harness::click(Vec2 pos, std::optional<ViewportId> vp) {
    return move(pos, vp).press(Button::Primary, vp).release(Button::Primary, vp);
}

Harness& Harness::double_click(Vec2 pos, std::optional<ViewportId> vp) {
    // Both clicks carry the same time, as the clock stands still between them.
    return click(pos, vp).click(pos, vp);
}

const AccessNode* Harness::find_node(std::string_view query, ViewportId& vp) const {
    std::vector<ViewportId> order{Context::root()};
    for (auto id : ctx_->open_windows()) {
        // The main window is already first in the order, so it is skipped here and wins when
        // several windows match.
        if (id != Context::root()) order.push_back(id);
    }
    for (auto id : order) {
        if (const AccessNode* n = ctx_->access().query(id, query)) {
            vp = id;
            return n;
        }
    }
    return nullptr;
}

Harness& Harness::click_node(std::string_view query) {
    ViewportId vp;
    const AccessNode* n = find_node(query, vp);
    if (n == nullptr) {
        // Fails the test without stopping it; the chain goes on with no click sent.
        ADD_FAILURE() << "no access node matches \"" << query << "\"";
        return *this;
    }
    return click(n->bounds.centre(), vp);
}

Harness& Harness::access(std::string_view query, AccessAction action, std::string value) {
    ViewportId vp;
    const AccessNode* n = find_node(query, vp);
    if (n == nullptr) {
        ADD_FAILURE() << "no access node matches \"" << query << "\"";
        return *this;
    }
    ctx_->handle().push_access_action(vp, Event::Access{n->id, action, std::move(value)});
    return *this;
}

Harness& Harness::key_down(Key k, Modifiers mods) {
    // Kept until key_up, so a click or wheel turn scripted between the two carries these
    // modifiers.
    held_mods_ = mods;
    push(keyboard_target(), Event::KeyE{k, k, true, false, mods});
    return *this;
}

Harness& Harness::key_up(Key k, Modifiers mods) {
    push(keyboard_target(), Event::KeyE{k, k, false, false, mods});
    held_mods_ = {};
    return *this;
}

Harness& Harness::key(Key k, Modifiers mods) {
    return key_down(k, mods).key_up(k, mods);
}

Harness& Harness::mods_changed(Modifiers mods) {
    // Sends the event only; held_mods_ stays as key_down or key_up left it.
    push(keyboard_target(), Event::ModsChanged{mods});
    return *this;
}

Harness& Harness::type(std::string_view utf8) {
    push(keyboard_target(), Event::Text{std::string(utf8)});
    return *this;
}

Harness& Harness::paste(std::string utf8) {
    push(keyboard_target(), Event::Paste{std::move(utf8)});
    return *this;
}

Harness& Harness::wheel(float lines, std::optional<ViewportId> vp) {
    push(pointer_target(vp), Event::Wheel{WheelUnit::Line, Vec2{0, lines}, held_mods_});
    return *this;
}

Harness& Harness::focus_window(ViewportId vp, bool focused) {
    platform_->focus_window(vp, focused);
    return *this;
}

Harness& Harness::close_window(ViewportId vp) {
    platform_->close_window(vp);
    return *this;
}

std::string Harness::access_dump(ViewportId vp) const {
    return ctx_->access().dump(vp);
}

std::string Harness::shape_dump(ViewportId vp) const {
    const ShapeList* s = ctx_->shapes(vp);
    return s == nullptr ? std::string{} : s->dump();
}

std::string Harness::gpu_skip_reason() {
    if (!options_.gpu) return "the harness was made without GPU";
    // The renderer is made on first demand, and a failure is remembered so that creation is tried
    // once per harness.
    if (!renderer_ && !gpu_error_) {
        auto r = gl::Renderer::create_headless();
        if (r) {
            renderer_ = std::move(*r);
        } else {
            gpu_error_ = r.error();
        }
    }
    return gpu_error_.value_or(std::string{});
}

Image Harness::screenshot(ViewportId vp) {
    // This call also creates the renderer used below, so it has to come first.
    if (!gpu_skip_reason().empty()) return Image{};
    const ShapeList* shapes = ctx_->shapes(vp);
    auto mesh = ctx_->mesh(vp);
    if (shapes == nullptr || !mesh) return Image{};
    // Points times pixels per point, rounded: 333 points at 1.5 make 499.5 and so 500 pixels,
    // where a plain cast would drop one.
    const int w = static_cast<int>(std::lround(shapes->size.x * shapes->ppp));
    const int h = static_cast<int>(std::lround(shapes->size.y * shapes->ppp));
    return renderer_->render_to_image(*mesh, w, h, ctx_->fonts().atlas(), ctx_->textures().snapshot(),
                                      kWhite);
}

std::vector<ViewportId> Harness::open_windows() const {
    return ctx_->open_windows();
}

}  // namespace kzo::ui::testing

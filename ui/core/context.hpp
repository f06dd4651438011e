#pragma once
// The one context behind every window: the pass cycle, immediate windows asked for by key each pass,
// interaction and focus, tooltips, memory, fonts, textures, images, plug-ins, the access tree and repaint
// scheduling. The window thread owns it; other threads reach it only through a ContextHandle.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/runtime/clock.hpp"
#include "ui/core/access.hpp"
#include "ui/core/images/image_cache.hpp"
#include "ui/core/images/textures.hpp"
#include "ui/core/memory.hpp"
#include "ui/core/platform.hpp"
#include "ui/core/plugin.hpp"
#include "ui/core/repaint.hpp"
#include "ui/core/text/fonts.hpp"
#include "ui/core/text/text_styles.hpp"
#include "ui/core/ui.hpp"

namespace kzo::ui {

struct TessellateOptions;

struct ContextOptions {
    const platform::Clock* clock = nullptr;  // none: the system clock
    Vec2 root_size{800, 600};                // pt
    std::string root_title;
    float zoom = 1;
    double double_click_seconds = 0.5;
    std::size_t image_bytes = std::size_t{64} << 20;  // decoded pixels the image cache holds at most
    // The main window's whole first description (visibility, position, ids); its title and size replace
    // root_title and root_size.
    std::optional<WindowBuilder> root_builder = std::nullopt;
};

// Keys that stay with the focused widget instead of moving the focus or closing the window. Tab is never
// kept; arrows never move the focus in this core anyway, so what a lock changes is what focus_keeps says.
struct FocusLock {
    bool horizontal_arrows = false;
    bool vertical_arrows = false;
    bool escape = false;
    friend bool operator==(FocusLock, FocusLock) = default;
};

struct PassInfo {
    std::uint64_t number = 0;     // passes run by this context, this one included
    std::uint64_t root_pass = 0;  // the main window's current pass
};

// Shared between the window thread and the others.
struct ContextShared {
    explicit ContextShared(const platform::Clock& clock) : scheduler(clock) {}
    RepaintScheduler scheduler;
    Textures textures;
    std::mutex mutex;
    std::vector<std::pair<ViewportId, Event::Access>> access_actions;
    std::optional<FontDefinitions> pending_fonts;
    bool fonts_changed = false;
    std::weak_ptr<ImageCache> images;  // set once, before any handle is given out
};

class ContextHandle {
  public:
    explicit ContextHandle(std::shared_ptr<ContextShared> shared) : shared_(std::move(shared)) {}
    void request_repaint() const { shared_->scheduler.request(); }
    void request_repaint_after(std::chrono::nanoseconds delay) const {
        shared_->scheduler.request_after(delay);
    }
    // The window loop wakes without a pass (to serve work of its own).
    void wake() const { shared_->scheduler.wake(); }
    TextureId load_texture(std::string name, Image premultiplied, TexParams params = {}) const;
    void free_texture(TextureId id) const;
    // Effective from the next pass.
    void set_fonts(FontDefinitions defs) const;
    // Every text is laid out and every glyph drawn anew from the next pass (a fallback face came in).
    void mark_fonts_changed() const;
    void push_access_action(ViewportId viewport, Event::Access action) const;
    // Bytes for an image address, for the window thread's next ask (see ImageCache::include_bytes).
    void include_image_bytes(std::string address, ImageBytes bytes) const;

  private:
    std::shared_ptr<ContextShared> shared_;
};

class Context {
  public:
    explicit Context(std::unique_ptr<Platform> platform, ContextOptions options = {});
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    ContextHandle handle() const { return ContextHandle(shared_); }
    static ViewportId root();

    // One pass: input into each window, `logic`, then `ui` over the main window (run a second time when a
    // discard was asked for), then the end of the pass.
    void run_pass(const std::function<void(Ui&)>& ui, const std::function<void(Context&)>& logic = {});
    // Input waits or a repaint is due.
    bool pass_wanted() const;
    std::optional<platform::Clock::SteadyTime> next_deadline() const {
        return shared_->scheduler.next_deadline();
    }

    PassInfo pass() const { return {pass_number_, viewport_pass(root())}; }
    std::uint64_t viewport_pass(ViewportId id) const;
    // The passes that drew the window: those that kept its last frame are left out.
    std::uint64_t viewport_drawn_passes(ViewportId id) const;
    ViewportId current_viewport() const { return stack_.empty() ? root() : stack_.back(); }
    FrameInput& input() { return input_of_checked(current_viewport()); }
    FrameInput* input_of(ViewportId id);
    const ViewportInfo* info(ViewportId id) const;
    void command(ViewportId id, WindowCommand cmd);
    std::vector<ViewportId> open_windows() const;

    Memory& memory() { return memory_; }
    Fonts& fonts() { return fonts_; }
    // The font of a text style, and the whole table replaced (effective at once).
    const FontId& text_style(TextStyle style) const { return text_styles_[style]; }
    const TextStyles& text_styles() const { return text_styles_; }
    void set_text_styles(const TextStyles& styles) { text_styles_ = styles; }
    Textures& textures() { return shared_->textures; }
    ImageCache& images() { return *images_; }
    AccessTree& access() { return access_; }
    const AccessTree& access() const { return access_; }
    Platform& platform() { return *platform_; }

    float zoom() const { return zoom_; }
    void set_zoom(float zoom);
    float ppp(ViewportId id) const;

    std::optional<Id> focused() const;
    std::optional<Id> focused_last_pass() const;
    void request_focus(Id id);
    void surrender_focus(Id id);
    void focus_next_pending();
    // The widget's whole rectangle (not cut by its clip) in the previous pass of the current window, so a
    // focused widget scrolled out of view can be scrolled back into it.
    std::optional<Rect> last_rect(Id id) const;
    // Asked for every pass while `id` has the focus; ignored when it does not.
    void lock_focus_keys(Id id, FocusLock lock);
    // Whether the current window's focused widget keeps `key` (by this pass's lock, else the last pass's,
    // since widgets ask after the code that reads the key may have run).
    bool focus_keeps(Key key) const;

    void request_repaint() { shared_->scheduler.request(); }
    void request_repaint_after(std::chrono::nanoseconds delay) { shared_->scheduler.request_after(delay); }
    // A pass for this window alone (its animation): when it comes due with nothing else (no input, no other
    // request), only the windows that asked are drawn and the others keep their last frame.
    void request_repaint_of(ViewportId id, std::chrono::nanoseconds delay = {}) {
        shared_->scheduler.request_window_after(id, delay);
    }
    // Whether this pass draws `id`; a window it does not draw may be left out (it stays open as it was, and
    // whatever is described of it is not drawn).
    bool window_drawn(ViewportId id) const;
    // The ui closure runs once more this pass with no events; at most once per pass.
    void request_discard(std::string_view reason);
    bool discard_requested() const { return discard_requested_; }
    std::string_view discard_reason() const { return discard_reason_; }
    void copy_text(std::string text) { clipboard_ = std::move(text); }
    void set_cursor(CursorIcon icon);
    // Whether the window manager frames the main window (its builder is given once, at the start); a
    // change applies at the end of the pass.
    void set_root_decorated(bool decorated);
    void set_language(std::string code) { fonts_.set_language(std::move(code)); }

    // The plug-in of type P, made (and set up) the first time it is asked for; asking again is harmless.
    // One made during a pass gets that pass's end hook and its input hooks from the next pass on.
    template <class P>
    P& plugin() {
        static_assert(std::is_base_of_v<Plugin, P>);
        if (Plugin* p = find_plugin(typeid(P))) return static_cast<P&>(*p);
        return static_cast<P&>(add_plugin(typeid(P), std::make_unique<P>()));
    }

    // The shapes and mesh of a window's last pass.
    const ShapeList* shapes(ViewportId id) const;
    std::shared_ptr<const Mesh> mesh(ViewportId id) const;

    // Immediate native window: made at the end of the pass the first time it is asked for, changed when the
    // builder changes (its sizes given again in points at a new zoom), closed at the end of a pass that did
    // not ask for it. The body runs now, with the
    // window's own input and painter, and its answer is returned.
    template <class F>
    auto show_window(ViewportId key, const WindowBuilder& builder, F&& body) -> std::invoke_result_t<F, Ui&> {
        Ui ui = enter_window(key, builder);
        struct Leave {
            Context* ctx;
            ~Leave() { ctx->leave_window(); }
        } leave{this};
        return std::forward<F>(body)(ui);
    }

    // Used by Ui.
    Response interact(const Ui& ui, Rect rect, Id id, Sense sense);
    // The tooltip of a hovered widget: after kTooltipDelay of hovering (one delayed repaint asks for the pass
    // that shows it) it is painted in the tooltip band under the pointer, until the pointer leaves the
    // widget or a button is pressed in the window.
    void show_tooltip(const Response& r, std::string_view text);
    void show_area(ViewportId viewport, Id area);
    ShapeList& shape_list(ViewportId id);

  private:
    struct Widget {
        Id id;
        Rect rect;  // pt, clipped
        Rect full;  // pt, as asked
        Sense sense;
        BandOrder band;
        Id area;
    };
    struct Viewport;

    Plugin* find_plugin(std::type_index type) const;
    Plugin& add_plugin(std::type_index type, std::unique_ptr<Plugin> plugin);
    void run_end_hooks();
    Ui enter_window(ViewportId key, const WindowBuilder& builder);
    void leave_window();
    Viewport& viewport(ViewportId id);
    FrameInput& input_of_checked(ViewportId id);
    void begin_pass();
    void begin_viewport(ViewportId id, Viewport& vp, std::vector<Event> raw);
    void begin_drawing(ViewportId id, Viewport& vp);
    void end_pass();
    void keep_last_frame(Viewport& vp);
    void present_frame(ViewportId id, Viewport& vp, const TessellateOptions& options);
    void move_focus(Viewport& vp, bool forward);
    std::optional<Id> hit(const Viewport& vp, Vec2 pos, bool pointer_sense_only) const;
    void raise_area_of(Viewport& vp, Id widget);
    void settle_areas(Viewport& vp);
    Vec2 inner_size(ViewportId id, const Viewport& vp) const;
    void paint_tooltip(Viewport& vp, Vec2 pointer, std::string_view text);

    std::unique_ptr<Platform> platform_;
    ContextOptions options_;
    std::shared_ptr<ContextShared> shared_;
    std::shared_ptr<ImageCache> images_;
    Memory memory_;
    Fonts fonts_;
    TextStyles text_styles_;
    AccessTree access_;
    std::vector<std::pair<std::type_index, std::unique_ptr<Plugin>>> plugins_;
    std::map<ViewportId, std::unique_ptr<Viewport>> viewports_;
    std::vector<ViewportId> stack_;
    std::uint64_t pass_number_ = 0;
    float zoom_ = 1;
    bool in_pass_ = false;
    bool whole_pass_ = true;
    std::vector<ViewportId> pass_windows_;  // the windows a pass that is not whole draws
    bool discard_requested_ = false;
    bool discard_done_ = false;
    std::string discard_reason_;
    std::optional<std::string> clipboard_;
};

struct App {
    virtual ~App() = default;
    virtual void logic(Context& ctx) = 0;
    virtual void ui(Ui& root) = 0;
    // Checked after each pass; true ends the loop.
    virtual bool quit_requested() const { return false; }
};

// The window loop: sleeps until input or a due repaint, then runs a pass. Returns when the app asks to quit.
int run(Context& ctx, App& app);

}  // namespace kzo::ui

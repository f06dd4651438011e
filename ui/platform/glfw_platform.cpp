#include "ui/platform/glfw_platform.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GLFW/glfw3native.h>

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "ui/core/context.hpp"
#include "ui/core/mesh_change.hpp"
#include "ui/platform/glfw_keys.hpp"
#include "ui/platform/headless_platform.hpp"
#include "ui/platform/window_renderer.hpp"
#include "ui/platform/x11_changes.hpp"
#include "ui/platform/x11_clipboard.hpp"
#include "ui/platform/x11_errors.hpp"
#include "ui/platform/x11_window.hpp"

namespace kzo::ui {

namespace {

// GLFW reports errors through one process-wide callback; the last one explains a failed call.
std::mutex g_error_mutex;
std::string g_last_error;
void on_glfw_error(int code, const char* text) {
    std::lock_guard lock(g_error_mutex);
    g_last_error =
        std::string(text != nullptr ? text : "unknown") + " (GLFW error " + std::to_string(code) + ")";
}
std::string last_error() {
    std::lock_guard lock(g_error_mutex);
    return g_last_error.empty() ? std::string("unknown GLFW error") : g_last_error;
}

// One platform per process; wake() from other threads checks it is still there before it posts.
std::mutex g_alive_mutex;
bool g_alive = false;

// The shared objects loaded into the process now.
std::set<std::string> loaded_objects() {
    std::set<std::string> out;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
            return 0;
        },
        &out);
    return out;
}

// GLFW unloads the GL vendor library and the driver when it ends, and the driver (Mesa with LLVM) neither
// frees all it holds nor takes well to being loaded again in the same process. What GLFW brought in stays
// loaded until the process ends, so a later platform finds it already there.
void keep_loaded(const std::set<std::string>& before) {
    for (const std::string& name : loaded_objects()) {
        if (!before.contains(name)) (void)dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

constexpr Rgba8 kClear = Rgba8::opaque(0xf0, 0xf0, 0xf0);

int to_px(float pt, float scale) {
    return std::max(1, static_cast<int>(std::lround(pt * scale)));
}

void context_hints() {
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    // A reset of the graphics card is then reported to us instead of leaving a context that draws nothing;
    // drivers without the extension give a plain context.
    glfwWindowHint(GLFW_CONTEXT_ROBUSTNESS, GLFW_LOSE_CONTEXT_ON_RESET);
}

// glGetGraphicsResetStatus of the current context, through the extension that has it; none without one.
using ResetStatusFn = unsigned (*)();
ResetStatusFn reset_status_function() {
    if (glfwExtensionSupported("GL_KHR_robustness") == GLFW_TRUE)
        return reinterpret_cast<ResetStatusFn>(glfwGetProcAddress("glGetGraphicsResetStatus"));
    if (glfwExtensionSupported("GL_ARB_robustness") == GLFW_TRUE)
        return reinterpret_cast<ResetStatusFn>(glfwGetProcAddress("glGetGraphicsResetStatusARB"));
    return nullptr;
}

std::optional<std::string> reset_reason(unsigned status) {
    switch (status) {
        case 0:  // GL_NO_ERROR
            return std::nullopt;
        case 0x8253:  // GL_GUILTY_CONTEXT_RESET
            return "the OpenGL context was lost (reset caused by our drawing)";
        case 0x8254:  // GL_INNOCENT_CONTEXT_RESET
            return "the OpenGL context was lost (reset caused elsewhere)";
        default:
            return "the OpenGL context was lost (the graphics card was reset)";
    }
}

// Shows part of a window's framebuffer (glXCopySubBufferMESA), taken only on the software renderers: there,
// sending the whole frame to the server for a few changed pixels is most of a small frame's cost.
using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);
CopySubBuffer partial_present(std::string_view renderer) {
    const bool software = renderer.find("llvmpipe") != std::string_view::npos ||
                          renderer.find("softpipe") != std::string_view::npos;
    if (!software || glfwExtensionSupported("GLX_MESA_copy_sub_buffer") != GLFW_TRUE) return nullptr;
    return reinterpret_cast<CopySubBuffer>(glfwGetProcAddress("glXCopySubBufferMESA"));
}

// The frame configuration of the screen's default visual (the one a window without a context of its own is
// made with), double-buffered RGBA of 8 bits a channel as the root context's; none when the display has none.
GLXFBConfig default_visual_config(Display* display) {
    const int screen = DefaultScreen(display);
    const VisualID wanted = XVisualIDFromVisual(DefaultVisual(display, screen));
    const int attributes[] = {GLX_DRAWABLE_TYPE,
                              GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_DOUBLEBUFFER,
                              True,
                              GLX_RED_SIZE,
                              8,
                              GLX_GREEN_SIZE,
                              8,
                              GLX_BLUE_SIZE,
                              8,
                              None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
    GLXFBConfig found = nullptr;
    for (int i = 0; i < count && found == nullptr; ++i) {
        XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[i]);
        if (visual != nullptr && visual->visualid == wanted) found = configs[i];
        if (visual != nullptr) XFree(visual);
    }
    if (configs != nullptr) XFree(configs);
    return found;
}

bool glx_extension(Display* display, std::string_view name) {
    const char* list = glXQueryExtensionsString(display, DefaultScreen(display));
    if (list == nullptr) return false;
    const std::string_view all(list);
    for (std::size_t at = all.find(name); at != std::string_view::npos; at = all.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if ((at == 0 || all[at - 1] == ' ') && (end == all.size() || all[end] == ' ')) return true;
    }
    return false;
}

// The changed areas, near ones joined: each area shown is a put of its pixels and a wait for the server, so
// a few hundred pixels more beat one more round trip (a bar's glide changes several small places).
std::vector<Rect> joined_areas(std::vector<Rect> areas) {
    constexpr float kSpare = 4096;  // px that joining two areas may add
    const auto area_of = [](const Rect& r) { return r.width() * r.height(); };
    const auto bound = [](const Rect& a, const Rect& b) {
        return Rect{{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)},
                    {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y)}};
    };
    for (;;) {
        std::size_t bi = 0, bj = 0;
        float best = kSpare;
        for (std::size_t i = 0; i < areas.size(); ++i)
            for (std::size_t j = i + 1; j < areas.size(); ++j) {
                const float added =
                    area_of(bound(areas[i], areas[j])) - area_of(areas[i]) - area_of(areas[j]);
                if (added <= best) {
                    best = added;
                    bi = i;
                    bj = j;
                }
            }
        if (bi == bj) return areas;
        areas[bi] = bound(areas[bi], areas[bj]);
        areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(bj));
    }
}

// GLFW wants straight alpha.
std::vector<unsigned char> straight_rgba(const Image& image) {
    std::vector<unsigned char> out(image.rgba.begin(), image.rgba.end());
    for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
        const unsigned a = out[i + 3];
        if (a == 0 || a == 255) continue;
        for (std::size_t c = 0; c < 3; ++c)
            out[i + c] = static_cast<unsigned char>(std::min(255u, (out[i + c] * 255u + a / 2) / a));
    }
    return out;
}

}  // namespace

GlfwOptions GlfwOptions::from_environment() {
    GlfwOptions o;
    o.offscreen = platform::offscreen_test_mode_now();
    return o;
}

struct GlfwPlatform::Impl {
    struct Win {
        Impl* impl = nullptr;
        ViewportId id;
        GLFWwindow* handle = nullptr;
        // Drawn in the root's context, through `glx`, the window's drawable (0 while it is let go: see
        // let_idle_drawables_go), or in a context of its own.
        bool shared = false;
        GLXWindow glx = 0;
        std::chrono::steady_clock::time_point drawn_at;  // when last drawn
        // Paints that failed in a row, and since when nothing was painted (the last good paint, else the
        // first failure).
        std::uint32_t failed_paints = 0;
        std::optional<platform::Clock::SteadyTime> painted_at, failing_since;
        WindowBuilder applied;
        x11::Hints hints;
        glfw::WindowRenderer::Target target;
        std::shared_ptr<const Mesh> last_mesh;
        std::vector<Event> queue;
        std::vector<std::size_t>
            pastes;  // Paste events in the queue still waiting for the clipboard text, in order
        glfw::ModifierTracker mods;
        Vec2 cursor_px;
        bool close_pending = false, close_reported = false;
        // Destroyed by another client: asked and drawn no more, reported as closed.
        bool lost = false;
        int draws = 0;
        // What the window's last draw sampled: the atlas's generation and each texture's.
        std::uint64_t drawn_atlas = 0;
        std::vector<std::pair<std::uint32_t, std::uint64_t>> drawn_textures;
        std::optional<CursorIcon> cursor;
        unsigned long font_cursor = 0;
        // A move done by hand while no window manager is there to do it.
        bool dragging = false;
        int drag_from_x = 0, drag_from_y = 0, drag_win_x = 0, drag_win_y = 0;
        // What the server last said of the window, in pixels, and the change count it was asked at.
        struct Seen {
            std::optional<std::uint64_t> at;
            Rect inner_px;
            std::optional<std::array<long, 4>> frame;
            bool focused = false, minimized = false, maximized = false, visible = false;
        } seen;
        // The window manager's frame around the window, whose moves we follow (0: none yet).
        unsigned long watched_frame = 0;
    };

    GlfwOptions options;
    GLFWwindow* root = nullptr;  // hidden; owns the shared GL objects and the clipboard
    // Where the display allows it, every window draws through the root's context instead of one of its own:
    // on Mesa each context costs megabytes (its state, the shaders it compiles, its rasteriser's scenes).
    GLXFBConfig window_config = nullptr;
    bool refuse_shared = false;  // the test's driver that refuses the root's context on a window
    // The heap's free pages go back once a window went: a window's drawing leaves its pages free but held.
    bool trim_due = false;
    std::unique_ptr<glfw::WindowRenderer> renderer;
    CopySubBuffer copy_sub_buffer = nullptr;  // none: whole frames are swapped
    ResetStatusFn reset_status = nullptr;
    GlfwPlatform::PaintFailureHook paint_failure_hook;
    bool paints_fail_for_tests = false;
    bool reset_status_looked_up = false;
    std::optional<std::string> reset_seen;
    std::map<ViewportId, std::unique_ptr<Win>> windows;
    // Hidden menu windows kept for the next menu, so that opening one makes no window and no GL context.
    std::vector<std::unique_ptr<Win>> parked;
    Context* ctx = nullptr;
    bool changed = false;
    std::uint64_t frame_moves_seen = 0;  // the frames' moves the last pass took
    std::atomic<int> wakeups{0};
    std::atomic<int> wakes{0};  // wake() calls
    std::map<CursorIcon, GLFWcursor*> cursors;
    std::unique_ptr<x11::ClipboardReader> clipboard;
    // The monitors and the change count they were read at.
    std::vector<Monitor> monitors;
    std::optional<std::uint64_t> monitors_at;

    const platform::Clock& clock() const {
        return options.clock != nullptr ? *options.clock : platform::default_clock();
    }
    double now() const {
        return std::chrono::duration<double>(clock().steady_now().time_since_epoch()).count();
    }
    float zoom() const { return ctx != nullptr ? ctx->zoom() : 1.0f; }
    void* display() const { return glfwGetX11Display(); }

    float native_scale(GLFWwindow* w) const {
        float x = 1, y = 1;
        glfwGetWindowContentScale(w != nullptr ? w : root, &x, &y);
        return x > 0 ? x : 1;
    }
    // Pixels per point of a window.
    float scale(const Win& w) const { return native_scale(w.handle) * zoom(); }

    Win* find(ViewportId id) const {
        auto it = windows.find(id);
        return it == windows.end() ? nullptr : it->second.get();
    }
    static Win& of(GLFWwindow* handle) { return *static_cast<Win*>(glfwGetWindowUserPointer(handle)); }

    void push(Win& w, decltype(Event::what) what) { w.queue.push_back(Event{std::move(what), now()}); }

    // Makes the window's context current on it; `fresh` when its drawable was made anew (it holds no
    // drawing).
    bool make_current(Win& w, bool* fresh = nullptr) {
        if (!w.shared) {
            glfwMakeContextCurrent(w.handle);
            return true;
        }
        Display* d = static_cast<Display*>(display());
        if (w.glx == 0) {
            w.glx = glXCreateWindow(d, window_config, x_window(w), nullptr);
            if (w.glx == 0) return false;
            if (fresh != nullptr) *fresh = true;
        }
        return glXMakeContextCurrent(d, w.glx, w.glx, glfwGetGLXContext(root)) == True;
    }
    void swap(const Win& w) const {
        if (w.shared)
            glXSwapBuffers(static_cast<Display*>(display()), w.glx);
        else
            glfwSwapBuffers(w.handle);
    }
    GLXDrawable drawable(const Win& w) const { return w.shared ? w.glx : glfwGetGLXWindow(w.handle); }
    // Frees the window and what draws it: its vertex array and buffers, its drawable, its pixels.
    void destroy(Win& w) {
        if (w.handle == nullptr) return;
        // A shared window's vertex array and buffers are the root context's.
        if (w.shared)
            glfwMakeContextCurrent(root);
        else
            (void)make_current(w);
        renderer->release_target(w.target);
        if (w.glx != 0) glXDestroyWindow(static_cast<Display*>(display()), w.glx);
        // The driver frees a drawable's buffers at its context's next binding.
        if (w.shared) glXMakeContextCurrent(static_cast<Display*>(display()), None, None, nullptr);
        glfwMakeContextCurrent(root);
        x11::free_cursor(display(), w.font_cursor);
        glfwDestroyWindow(w.handle);
        w.handle = nullptr;
        w.glx = 0;
        trim_due = true;
    }
    void no_vertical_blank_wait(const Win& w) const;
    static constexpr std::chrono::seconds kIdleDrawable{3};
    // Whether `w` keeps a drawable it may let go once idle, and that it does.
    bool may_let_go(const Win& w, ViewportId id) const {
        return copy_sub_buffer != nullptr && w.shared && w.glx != 0 && id != Context::root();
    }
    void let_idle_drawables_go(const Win* drawn);
    // When the next drawable idles out; none while no window keeps one it may let go.
    std::optional<std::chrono::steady_clock::time_point> next_idle_drawable() const;

    // Draws the window's last mesh, only `area` of it (px) when the textures are those of its last draw;
    // `uncovered` shows the last drawing again.
    void draw(Win& w, std::optional<std::vector<Rect>> area = std::nullopt, bool uncovered = false) {
        if (!w.last_mesh || w.lost) return;
        // The size the server last reported (a point is a pixel here): asking again is a round trip a frame.
        const Rect inner = seen(w).inner_px;
        const int fw = static_cast<int>(inner.width()), fh = static_cast<int>(inner.height());
        const auto snapshot =
            ctx != nullptr ? ctx->textures().snapshot() : std::map<TextureId, TextureEntry>{};
        // New glyphs or image pixels may show anywhere under unchanged triangles.
        std::vector<std::pair<std::uint32_t, std::uint64_t>> textures;
        for (const auto& [id, entry] : snapshot) textures.emplace_back(id.v, entry.generation);
        const std::uint64_t atlas = ctx != nullptr ? ctx->fonts().atlas().generation() : 0;
        if (atlas != w.drawn_atlas || textures != w.drawn_textures) area.reset();
        w.drawn_atlas = atlas;
        w.drawn_textures = std::move(textures);
        // A window that keeps its last drawing in its own framebuffer shows it already.
        if (copy_sub_buffer != nullptr && area && area->empty() && !uncovered) {
            ++w.draws;
            return;
        }
        bool fresh = false;
        if (!make_current(w, &fresh)) {
            paint_failed(w, "the window's context couldn't be made current");
            return;
        }
        if (fresh) area.reset();
        // That framebuffer takes the window's new size only at a swap.
        if (copy_sub_buffer != nullptr && (w.target.width != fw || w.target.height != fh)) swap(w);
        auto shown =
            renderer->draw(w.target, *w.last_mesh, fw, fh, ctx != nullptr ? &ctx->fonts().atlas() : nullptr,
                           ctx != nullptr ? &snapshot : nullptr, kClear, area, copy_sub_buffer != nullptr);
        if (shown) {
            for (const Rect& r : joined_areas(std::move(*shown))) {
                // Whole pixels around the area: a changed edge that falls inside a pixel is shown too.
                const int x = static_cast<int>(std::floor(r.min.x));
                const int y = static_cast<int>(std::floor(r.min.y));
                copy_sub_buffer(static_cast<Display*>(display()), drawable(w), x, y,
                                static_cast<int>(std::ceil(r.max.x)) - x,
                                static_cast<int>(std::ceil(r.max.y)) - y);
            }
        } else {
            swap(w);
        }
        ++w.draws;
        w.drawn_at = std::chrono::steady_clock::now();
        if (std::optional<std::string> error = paint_error())
            paint_failed(w, *error);
        else
            painted(w);
        let_idle_drawables_go(&w);
    }
    // What the driver said went wrong with the frame just drawn: errors of a frame lost, not of a call.
    std::optional<std::string> paint_error() const {
        std::optional<std::string> error;
        if (paints_fail_for_tests) error = "GL_OUT_OF_MEMORY (test)";
        for (int i = 0; i < 8; ++i) {
            const GLenum e = glGetError();
            if (e == GL_NO_ERROR) break;
            if (error) continue;
            if (e == GL_OUT_OF_MEMORY) error = "GL_OUT_OF_MEMORY";
            if (e == GL_INVALID_FRAMEBUFFER_OPERATION) error = "GL_INVALID_FRAMEBUFFER_OPERATION";
            if (e == GL_CONTEXT_LOST) error = "GL_CONTEXT_LOST";
        }
        return error;
    }
    void painted(Win& w) {
        w.failed_paints = 0;
        w.failing_since.reset();
        w.painted_at = clock().steady_now();
    }
    void paint_failed(Win& w, const std::string& error) {
        const auto now = clock().steady_now();
        if (!w.failing_since) w.failing_since = now;
        if (w.failed_paints < std::numeric_limits<std::uint32_t>::max()) ++w.failed_paints;
        const auto since = w.painted_at ? *w.painted_at : *w.failing_since;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - since).count();
        if (paint_failure_hook)
            paint_failure_hook(w.id == Context::root(), error, w.failed_paints,
                               seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0);
    }

    unsigned long x_window(const Win& w) const { return glfwGetX11Window(w.handle); }
    // A hidden window leaves the taskbar too, also one the window manager had iconified.
    void hide(const Win& w) const {
        glfwHideWindow(w.handle);
        if (!x11::is_override_redirect(w.hints.kind)) x11::withdraw(display(), x_window(w));
    }
    bool mapped(const Win& w) const { return glfwGetWindowAttrib(w.handle, GLFW_VISIBLE) != 0; }

    unsigned long owner_window(const WindowBuilder& b) const {
        if (!b.owner) return 0;
        const Win* o = find(*b.owner);
        return o != nullptr ? x_window(*o) : 0;
    }

    void install_callbacks(GLFWwindow* h);
    static void install_key_callbacks(GLFWwindow* h);
    static void install_pointer_callbacks(GLFWwindow* h);
    static void install_window_callbacks(GLFWwindow* h);
    void apply_glfw_attributes(Win& w, const WindowBuilder& was, const WindowBuilder& now);
    void start_drag(Win& w, bool resize, Vec2 direction);
    void collect_clipboard();
    void drop_gone_windows();
    // The window's geometry and states, asked of the server only when something may have changed them.
    const Win::Seen& seen(Win& w);
    // A restored window is put back by moving the window manager's frame, which tells our window nothing:
    // the frame's own moves count as changes, or the place read while it was away would stay.
    void watch_frame(Win& w);
    std::vector<Monitor> read_monitors() const;
};

const GlfwPlatform::Impl::Win::Seen& GlfwPlatform::Impl::seen(Win& w) {
    const std::uint64_t now = x11::changes(display());
    if (w.seen.at == now || w.lost) return w.seen;
    Win::Seen& out = w.seen;
    watch_frame(w);
    int x = 0, y = 0, wd = 0, ht = 0;
    glfwGetWindowPos(w.handle, &x, &y);
    glfwGetWindowSize(w.handle, &wd, &ht);
    out.inner_px = Rect{{static_cast<float>(x), static_cast<float>(y)},
                        {static_cast<float>(x + wd), static_cast<float>(y + ht)}};
    out.frame = x11::frame_extents(display(), x_window(w));
    out.focused = glfwGetWindowAttrib(w.handle, GLFW_FOCUSED) != 0;
    out.minimized = glfwGetWindowAttrib(w.handle, GLFW_ICONIFIED) != 0;
    out.maximized = glfwGetWindowAttrib(w.handle, GLFW_MAXIMIZED) != 0;
    out.visible = glfwGetWindowAttrib(w.handle, GLFW_VISIBLE) != 0;
    // Events read during these queries count as changes seen after them: the next call asks again.
    out.at = now;
    return out;
}

void GlfwPlatform::Impl::watch_frame(Win& w) {
    Display* d = static_cast<Display*>(display());
    x11::QuietErrors quiet(d);
    // The frame is the window's ancestor just below the root: a window manager may nest ours deeper.
    ::Window at = x_window(w), frame = 0;
    for (int depth = 0; depth < 8; ++depth) {
        ::Window top = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, at, &top, &parent, &children, &count) == 0) return;
        if (children != nullptr) XFree(children);
        if (parent == top || parent == 0) break;
        frame = parent;
        at = parent;
    }
    if (frame == 0 || frame == w.watched_frame) return;
    XSelectInput(d, frame, StructureNotifyMask);
    x11::watch_frame_moves(frame);
    w.watched_frame = frame;
}

// N windows must not add up to N waits for the vertical blank.
void GlfwPlatform::Impl::no_vertical_blank_wait(const Win& w) const {
    if (!w.shared) {
        glfwSwapInterval(0);
        return;
    }
    Display* d = static_cast<Display*>(display());
    using Ext = void (*)(Display*, GLXDrawable, int);
    using Mesa = int (*)(unsigned);
    if (glx_extension(d, "GLX_EXT_swap_control")) {
        if (auto f = reinterpret_cast<Ext>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT"))))
            f(d, w.glx, 0);
    } else if (glx_extension(d, "GLX_MESA_swap_control")) {
        // Of the drawable current now: this window's.
        if (auto f = reinterpret_cast<Mesa>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA"))))
            (void)f(0);
    }
}

// On the software renderer a window's drawable holds its pixels twice over in the process (the image shown
// through shared memory, the depth and stencil of the visual's configuration): a secondary window not drawn
// for a while, and a parked menu, let theirs go while another window is drawn, and their next draw makes
// it anew and draws them whole. The server keeps showing what they showed. The main window keeps its.
void GlfwPlatform::Impl::let_idle_drawables_go(const Win* drawn) {
    Display* d = static_cast<Display*>(display());
    const auto t = std::chrono::steady_clock::now();
    bool gone = false;
    const auto let_go = [&](Win& w) {
        glXDestroyWindow(d, w.glx);
        w.glx = 0;
        gone = true;
    };
    for (auto& [id, w] : windows)
        if (w.get() != drawn && may_let_go(*w, id) && t - w->drawn_at >= kIdleDrawable) let_go(*w);
    for (auto& w : parked)
        if (may_let_go(*w, w->id)) let_go(*w);
    if (!gone) return;
    glXMakeContextCurrent(d, None, None, nullptr);
    glfwMakeContextCurrent(root);
    trim_due = true;
}

std::optional<std::chrono::steady_clock::time_point> GlfwPlatform::Impl::next_idle_drawable() const {
    std::optional<std::chrono::steady_clock::time_point> out;
    for (const auto& [id, w] : windows)
        if (may_let_go(*w, id) && (!out || w->drawn_at + kIdleDrawable < *out))
            out = w->drawn_at + kIdleDrawable;
    return out;
}

void GlfwPlatform::Impl::drop_gone_windows() {
    if (!x11::gone_windows_waiting()) return;
    for (const unsigned long gone : x11::take_gone_windows()) {
        for (auto& [id, w] : windows) {
            if (w->handle == nullptr || w->lost || x_window(*w) != gone) continue;
            log::warn("ui", "window " + std::to_string(gone) + " was destroyed by another program");
            w->lost = true;
            w->seen.visible = false;
            w->close_pending = true;
            changed = true;
        }
        // A parked menu window that went is simply forgotten; a new one is made when needed.
        std::erase_if(parked, [&](const std::unique_ptr<Win>& w) {
            if (x_window(*w) != gone) return false;
            destroy(*w);
            return true;
        });
    }
}

// ---- callbacks: each finds its window through the user pointer and queues there ----

void GlfwPlatform::Impl::install_callbacks(GLFWwindow* h) {
    install_key_callbacks(h);
    install_pointer_callbacks(h);
    install_window_callbacks(h);
}

void GlfwPlatform::Impl::install_key_callbacks(GLFWwindow* h) {
    glfwSetKeyCallback(h, [](GLFWwindow* handle, int key, int scancode, int action, int mods) {
        Win& w = of(handle);
        const bool pressed = action != GLFW_RELEASE;
        const Key physical = glfw::physical_key(key);
        const Key logical =
            glfw::logical_key(physical, key != GLFW_KEY_UNKNOWN ? glfwGetKeyName(key, scancode) : nullptr);
        const Modifiers before = w.mods.current();
        const Modifiers now_mods = w.mods.on_key(key, pressed, mods);
        w.impl->push(w, Event::KeyE{logical, physical, pressed, action == GLFW_REPEAT, now_mods});
        if (now_mods != before) w.impl->push(w, Event::ModsChanged{now_mods});
        if (!pressed) return;
        if (const auto shortcut = glfw::edit_shortcut(logical, now_mods)) {
            switch (*shortcut) {
                case glfw::EditShortcut::Copy:
                    w.impl->push(w, Event::Copy{});
                    break;
                case glfw::EditShortcut::Cut:
                    w.impl->push(w, Event::Cut{});
                    break;
                case glfw::EditShortcut::Paste:
                    // Filled in when the reader thread has the text; until then it and what follows wait.
                    if (!w.impl->clipboard) break;
                    w.pastes.push_back(w.queue.size());
                    w.impl->push(w, Event::Paste{});
                    w.impl->clipboard->request();
                    break;
            }
        }
    });
    glfwSetCharModsCallback(h, [](GLFWwindow* handle, unsigned int codepoint, int mods) {
        // Ctrl and Super combinations are shortcuts, not text; Alt text is kept (access letters).
        if ((mods & (GLFW_MOD_CONTROL | GLFW_MOD_SUPER)) != 0) return;
        Win& w = of(handle);
        std::string utf8;
        platform::append_utf8(utf8, static_cast<char32_t>(codepoint));
        w.impl->push(w, Event::Text{std::move(utf8)});
    });
}

void GlfwPlatform::Impl::install_pointer_callbacks(GLFWwindow* h) {
    glfwSetMouseButtonCallback(h, [](GLFWwindow* handle, int button, int action, int mods) {
        Win& w = of(handle);
        const auto b = glfw::button_from_glfw(button);
        if (!b) return;
        if (action == GLFW_RELEASE && *b == Button::Primary) w.dragging = false;
        const float s = w.impl->scale(w);
        w.impl->push(w, Event::ButtonE{w.cursor_px * (1.0f / s), *b, action == GLFW_PRESS,
                                       glfw::modifiers_from_bits(mods)});
    });
    glfwSetCursorPosCallback(h, [](GLFWwindow* handle, double x, double y) {
        Win& w = of(handle);
        w.cursor_px = Vec2{static_cast<float>(x), static_cast<float>(y)};
        if (w.dragging) {
            int wx = 0, wy = 0;
            glfwGetWindowPos(handle, &wx, &wy);
            const int root_x = wx + static_cast<int>(x), root_y = wy + static_cast<int>(y);
            glfwSetWindowPos(handle, w.drag_win_x + root_x - w.drag_from_x,
                             w.drag_win_y + root_y - w.drag_from_y);
            return;
        }
        const float s = w.impl->scale(w);
        w.impl->push(w, Event::Moved{w.cursor_px * (1.0f / s)});
    });
    glfwSetCursorEnterCallback(h, [](GLFWwindow* handle, int entered) {
        Win& w = of(handle);
        if (entered == 0) w.impl->push(w, Event::Gone{});
    });
    glfwSetScrollCallback(h, [](GLFWwindow* handle, double dx, double dy) {
        Win& w = of(handle);
        // One notch is one line; the widgets turn lines into points.
        w.impl->push(w, Event::Wheel{WheelUnit::Line, Vec2{static_cast<float>(dx), static_cast<float>(dy)},
                                     w.mods.current()});
    });
}

void GlfwPlatform::Impl::install_window_callbacks(GLFWwindow* h) {
    glfwSetWindowFocusCallback(h, [](GLFWwindow* handle, int focused) {
        Win& w = of(handle);
        // Keys released while another window has the focus never reach us.
        if (focused == 0) w.mods.reset();
        x11::note_change();
        w.impl->push(w, Event::Focus{focused != 0});
    });
    glfwSetWindowCloseCallback(h, [](GLFWwindow* handle) {
        // Only reported: whoever opened the window decides.
        glfwSetWindowShouldClose(handle, GLFW_FALSE);
        Win& w = of(handle);
        w.close_pending = true;
        w.impl->changed = true;
    });
    glfwSetWindowRefreshCallback(h, [](GLFWwindow* handle) {
        // Uncovered: the last drawing again, no pass needed (its kept frame, when the window keeps one).
        Win& w = of(handle);
        w.impl->draw(w, std::vector<Rect>{}, true);
    });
    glfwSetWindowSizeCallback(h, [](GLFWwindow* handle, int, int) {
        x11::note_change();
        of(handle).impl->changed = true;
    });
    glfwSetWindowPosCallback(h, [](GLFWwindow* handle, int, int) {
        x11::note_change();
        of(handle).impl->changed = true;
    });
    glfwSetWindowIconifyCallback(h, [](GLFWwindow* handle, int) {
        x11::note_change();
        of(handle).impl->changed = true;
    });
    glfwSetWindowMaximizeCallback(h, [](GLFWwindow* handle, int) {
        x11::note_change();
        of(handle).impl->changed = true;
    });
    glfwSetWindowContentScaleCallback(h, [](GLFWwindow* handle, float, float) {
        x11::note_change();
        of(handle).impl->changed = true;
    });
    glfwSetDropCallback(h, [](GLFWwindow* handle, int count, const char** paths) {
        Win& w = of(handle);
        if (!w.applied.file_drop.value_or(true)) return;
        Event::FilesDropped dropped;
        for (int i = 0; i < count; ++i) dropped.items.emplace_back(paths[i]);
        w.impl->push(w, std::move(dropped));
    });
}

void GlfwPlatform::Impl::collect_clipboard() {
    if (!clipboard) return;
    auto result = clipboard->take();
    if (!result) return;
    // One read serves every paste waiting: the clipboard is the same for all windows.
    for (auto& [id, w] : windows) {
        for (auto at = w->pastes.rbegin(); at != w->pastes.rend(); ++at) {
            if (*at >= w->queue.size()) continue;
            if (result->kind == x11::ClipboardRead::Kind::Text) {
                if (auto* p = std::get_if<Event::Paste>(&w->queue[*at].what)) p->utf8 = result->text;
            } else {
                // Nothing could be read (no owner, refused, no answer in time): no paste at all.
                w->queue.erase(w->queue.begin() + static_cast<std::ptrdiff_t>(*at));
            }
        }
        w->pastes.clear();
    }
    changed = true;
}

void GlfwPlatform::Impl::apply_glfw_attributes(Win& w, const WindowBuilder& was, const WindowBuilder& now) {
    const float s = scale(w);
    if (now.title != was.title) glfwSetWindowTitle(w.handle, now.title.value_or("").c_str());
    if (now.inner_size != was.inner_size && now.inner_size) {
        glfwSetWindowSize(w.handle, to_px(now.inner_size->x, s), to_px(now.inner_size->y, s));
    }
    if (now.min_inner_size != was.min_inner_size) {
        if (now.min_inner_size) {
            glfwSetWindowSizeLimits(w.handle, to_px(now.min_inner_size->x, s),
                                    to_px(now.min_inner_size->y, s), GLFW_DONT_CARE, GLFW_DONT_CARE);
        } else {
            glfwSetWindowSizeLimits(w.handle, GLFW_DONT_CARE, GLFW_DONT_CARE, GLFW_DONT_CARE, GLFW_DONT_CARE);
        }
    }
    if (now.position != was.position && now.position) {
        glfwSetWindowPos(w.handle, static_cast<int>(std::lround(now.position->x * s)),
                         static_cast<int>(std::lround(now.position->y * s)));
    }
    if (now.resizable != was.resizable)
        glfwSetWindowAttrib(w.handle, GLFW_RESIZABLE, now.resizable.value_or(true));
    if (now.decorated != was.decorated && !x11::is_override_redirect(w.hints.kind)) {
        glfwSetWindowAttrib(w.handle, GLFW_DECORATED, now.decorated.value_or(true));
    }
    if (now.always_on_top != was.always_on_top)
        glfwSetWindowAttrib(w.handle, GLFW_FLOATING, now.always_on_top.value_or(false));
    if (now.icon != was.icon && now.icon && now.icon->width > 0) {
        auto pixels = straight_rgba(*now.icon);
        GLFWimage img{now.icon->width, now.icon->height, pixels.data()};
        glfwSetWindowIcon(w.handle, 1, &img);
    }
}

void GlfwPlatform::Impl::start_drag(Win& w, bool resize, Vec2 direction) {
    int wx = 0, wy = 0;
    glfwGetWindowPos(w.handle, &wx, &wy);
    const int root_x = wx + static_cast<int>(w.cursor_px.x), root_y = wy + static_cast<int>(w.cursor_px.y);
    if (x11::window_manager_running(display())) {
        x11::MoveResize how = x11::MoveResize::Move;
        if (resize) {
            const int dx = direction.x < 0 ? -1 : direction.x > 0 ? 1 : 0;
            const int dy = direction.y < 0 ? -1 : direction.y > 0 ? 1 : 0;
            static constexpr x11::MoveResize kEdges[3][3] = {
                {x11::MoveResize::TopLeft, x11::MoveResize::Top, x11::MoveResize::TopRight},
                {x11::MoveResize::Left, x11::MoveResize::BottomRight, x11::MoveResize::Right},
                {x11::MoveResize::BottomLeft, x11::MoveResize::Bottom, x11::MoveResize::BottomRight},
            };
            how = kEdges[dy + 1][dx + 1];
        }
        x11::start_move_resize(display(), x_window(w), how, root_x, root_y, 1);
        return;
    }
    // Bare X: nobody would answer the request. Moves follow the pointer by hand until the button goes up;
    // resizes are left undone.
    if (resize) return;
    w.dragging = true;
    w.drag_from_x = root_x;
    w.drag_from_y = root_y;
    w.drag_win_x = wx;
    w.drag_win_y = wy;
}

// ---- the platform ----

GlfwPlatform::GlfwPlatform(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::expected<std::unique_ptr<GlfwPlatform>, std::string> GlfwPlatform::create(GlfwOptions options) {
    {
        std::lock_guard lock(g_alive_mutex);
        if (g_alive) return std::unexpected(std::string("a GLFW platform exists already"));
    }
    const auto before = loaded_objects();
    glfwSetErrorCallback(on_glfw_error);
    glfwInitHint(GLFW_JOYSTICK_HAT_BUTTONS, GLFW_FALSE);
    if (glfwInit() != GLFW_TRUE) return std::unexpected("GLFW cannot start: " + last_error());
    auto impl = std::make_unique<Impl>();
    impl->options = std::move(options);
    glfwDefaultWindowHints();
    context_hints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, impl->options.app_id.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, impl->options.app_id.c_str());
    impl->root = glfwCreateWindow(1, 1, "kzo-gl-root", nullptr, nullptr);
    if (impl->root == nullptr) {
        const std::string why = last_error();
        glfwTerminate();
        return std::unexpected("no OpenGL 3.3 core context: " + why);
    }
    glfwMakeContextCurrent(impl->root);
    keep_loaded(before);
    if (!platform::test_hook_is("KZO_TEST_WINDOW_CONTEXTS", "own"))
        impl->window_config = default_visual_config(glfwGetX11Display());
    impl->refuse_shared = platform::test_hook_is("KZO_TEST_WINDOW_CONTEXTS", "refused");
    auto renderer = glfw::WindowRenderer::create();
    if (!renderer) {
        glfwDestroyWindow(impl->root);
        glfwTerminate();
        return std::unexpected(renderer.error());
    }
    impl->renderer = std::move(*renderer);
    impl->copy_sub_buffer = partial_present(impl->renderer->renderer_name());
    x11::keep_going_on_errors();
    x11::watch_changes(glfwGetX11Display());
    glfwSetMonitorCallback([](GLFWmonitor*, int) { x11::note_change(); });
    if (const char* name = XDisplayString(glfwGetX11Display())) {
        impl->clipboard = std::make_unique<x11::ClipboardReader>(name, impl->options.clipboard_limit, [] {
            std::lock_guard lock(g_alive_mutex);
            if (g_alive) glfwPostEmptyEvent();
        });
    }
    {
        std::lock_guard lock(g_alive_mutex);
        g_alive = true;
    }
    return std::unique_ptr<GlfwPlatform>(new GlfwPlatform(std::move(impl)));
}

GlfwPlatform::~GlfwPlatform() {
    {
        std::lock_guard lock(g_alive_mutex);
        g_alive = false;
    }
    Impl& m = *impl_;
    m.clipboard.reset();
    for (auto& w : m.parked) m.windows[Id::of(std::string_view("parked"), m.windows.size())] = std::move(w);
    m.parked.clear();
    for (auto& [id, w] : m.windows) m.destroy(*w);
    m.windows.clear();
    for (auto& [icon, c] : m.cursors) glfwDestroyCursor(c);
    glfwMakeContextCurrent(m.root);
    m.renderer->release();
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(m.root);
    glfwSetMonitorCallback(nullptr);
    x11::unwatch_changes(m.display());
    glfwTerminate();
}

void GlfwPlatform::attach(Context& ctx) {
    impl_->ctx = &ctx;
}

namespace {

constexpr std::size_t kParkedMenus = 4;

}  // namespace

bool GlfwPlatform::reuse_parked(ViewportId id, const WindowBuilder& b) {
    Impl& m = *impl_;
    if (!x11::is_override_redirect(b.kind.value_or(WindowKind::Normal)) || m.parked.empty()) return false;
    std::unique_ptr<Impl::Win> w = std::move(m.parked.back());
    m.parked.pop_back();
    w->id = id;
    const WindowBuilder was = w->applied;
    m.apply_glfw_attributes(*w, was, b);
    const x11::Hints now = x11::hints_of(b, m.owner_window(b), m.options.offscreen);
    x11::apply_changes(m.display(), m.x_window(*w), false, w->hints, now);
    w->hints = now;
    w->applied = b;
    Impl::Win& win = *w;
    m.windows[id] = std::move(w);
    if (b.visible.value_or(true)) glfwShowWindow(win.handle);
    return true;
}

void GlfwPlatform::create_window(ViewportId id, const WindowBuilder& b) {
    Impl& m = *impl_;
    x11::note_change();
    if (m.find(id) != nullptr) destroy_window(id);
    if (reuse_parked(id, b)) return;
    auto w = std::make_unique<Impl::Win>();
    w->impl = &m;
    w->id = id;
    w->applied = b;
    w->hints = x11::hints_of(b, m.owner_window(b), m.options.offscreen);
    const float s = m.native_scale(nullptr) * m.zoom();
    const Vec2 size = b.inner_size.value_or(Vec2{400, 300});

    glfwDefaultWindowHints();
    context_hints();
    if (m.window_config != nullptr) glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, w->hints.decorated ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, w->hints.resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_FLOATING, w->hints.always_on_top ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUSED, w->hints.no_activation ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, w->hints.no_activation ? GLFW_FALSE : GLFW_TRUE);
    const std::string app_id = b.app_id.value_or(m.options.app_id);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, app_id.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, app_id.c_str());
    w->handle = glfwCreateWindow(to_px(size.x, s), to_px(size.y, s), b.title.value_or("").c_str(), nullptr,
                                 m.window_config != nullptr ? nullptr : m.root);
    if (w->handle == nullptr) {
        log::error("ui", "cannot make a window: " + last_error());
        return;
    }
    w->shared = m.window_config != nullptr;
    if (!m.make_current(*w) || (w->shared && m.refuse_shared)) {
        if (w->glx != 0) glXDestroyWindow(static_cast<Display*>(m.display()), w->glx);
        glfwMakeContextCurrent(m.root);
        glfwDestroyWindow(w->handle);
        if (!w->shared) {
            log::error("ui", "cannot draw in a new window: " + last_error());
            return;
        }
        // A driver that will not bind the root's context to the window's drawable: from now on each
        // window draws in a context of its own, as before this display was known to allow it.
        log::warn("ui", "the windows cannot share one OpenGL context here: each gets its own");
        m.window_config = nullptr;
        create_window(id, b);
        return;
    }
    glfwSetWindowUserPointer(w->handle, w.get());
    m.no_vertical_blank_wait(*w);
    m.renderer->init_target(w->target, w->shared);
    m.install_callbacks(w->handle);
    // The rest as a change from nothing, then our own hints, all before the first map.
    WindowBuilder none;
    none.title = b.title;
    none.inner_size = b.inner_size;
    none.resizable = b.resizable;
    none.decorated = b.decorated;
    none.always_on_top = b.always_on_top;
    m.apply_glfw_attributes(*w, none, b);
    x11::apply_before_map(m.display(), m.x_window(*w), w->hints);
    Impl::Win& win = *w;
    m.windows[id] = std::move(w);
    if (b.visible.value_or(true)) glfwShowWindow(win.handle);
    x11::keep_going_on_errors();
}

void GlfwPlatform::update_window(ViewportId id, const WindowBuilder& applied, const WindowBuilder& wanted) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(id);
    if (w == nullptr || w->lost) return;
    // A new title alone (a progress window's figure) changes nothing the window's info reports.
    WindowBuilder retitled = applied;
    retitled.title = wanted.title;
    if (!(retitled == wanted)) x11::note_change();
    m.apply_glfw_attributes(*w, applied, wanted);
    const x11::Hints now = x11::hints_of(wanted, m.owner_window(wanted), m.options.offscreen);
    x11::apply_changes(m.display(), m.x_window(*w), m.seen(*w).visible, w->hints, now);
    w->hints = now;
    if (wanted.visible != applied.visible) {
        if (wanted.visible.value_or(true)) {
            glfwShowWindow(w->handle);
        } else {
            m.hide(*w);
        }
    }
    w->applied = wanted;
}

void GlfwPlatform::destroy_window(ViewportId id) {
    Impl& m = *impl_;
    auto it = m.windows.find(id);
    if (it == m.windows.end()) return;
    x11::note_change();
    Impl::Win& w = *it->second;
    if (w.handle != nullptr && !w.lost && x11::is_override_redirect(w.hints.kind) &&
        m.parked.size() < kParkedMenus) {
        glfwHideWindow(w.handle);
        auto parked = std::make_unique<Impl::Win>();
        parked->impl = w.impl;
        parked->handle = w.handle;
        parked->shared = w.shared;
        parked->glx = w.glx;
        parked->applied = w.applied;
        parked->hints = w.hints;
        parked->target = std::move(w.target);
        parked->font_cursor = w.font_cursor;
        glfwSetWindowUserPointer(parked->handle, parked.get());
        m.parked.push_back(std::move(parked));
        m.windows.erase(it);
        return;
    }
    m.destroy(w);
    m.windows.erase(it);
}

void GlfwPlatform::command(ViewportId id, const WindowCommand& cmd) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(id);
    if (w == nullptr || w->handle == nullptr || w->lost) return;
    x11::note_change();
    const float s = m.scale(*w);
    switch (cmd.kind) {
        case WindowCommand::Close:
            // Gone for the user at once; the context drops the window when its opener stops asking for it.
            glfwHideWindow(w->handle);
            break;
        case WindowCommand::Visible:
            if (cmd.flag) {
                glfwShowWindow(w->handle);
            } else {
                m.hide(*w);
            }
            break;
        case WindowCommand::Focus:
            glfwFocusWindow(w->handle);
            break;
        case WindowCommand::Minimize:
            glfwIconifyWindow(w->handle);
            break;
        case WindowCommand::Maximize:
            glfwMaximizeWindow(w->handle);
            break;
        case WindowCommand::Restore:
            glfwRestoreWindow(w->handle);
            break;
        case WindowCommand::InnerSize:
            glfwSetWindowSize(w->handle, to_px(cmd.value.x, s), to_px(cmd.value.y, s));
            break;
        case WindowCommand::MinInnerSize:
            glfwSetWindowSizeLimits(w->handle, to_px(cmd.value.x, s), to_px(cmd.value.y, s), GLFW_DONT_CARE,
                                    GLFW_DONT_CARE);
            break;
        case WindowCommand::OuterPosition: {
            // GLFW places the inside; the frame's left and top come on top of it.
            const auto frame =
                x11::frame_extents(m.display(), m.x_window(*w)).value_or(std::array<long, 4>{0, 0, 0, 0});
            glfwSetWindowPos(w->handle,
                             static_cast<int>(std::lround(cmd.value.x * s)) + static_cast<int>(frame[0]),
                             static_cast<int>(std::lround(cmd.value.y * s)) + static_cast<int>(frame[2]));
            break;
        }
        case WindowCommand::Title:
            glfwSetWindowTitle(w->handle, cmd.text.c_str());
            break;
        case WindowCommand::StartMove:
            m.start_drag(*w, false, {});
            break;
        // The value's signs pick the edge or corner (-1, 0 or 1 on each axis); (0, 0) is the bottom right.
        case WindowCommand::StartResize:
            m.start_drag(*w, true, cmd.value);
            break;
        case WindowCommand::Attention:
            glfwRequestWindowAttention(w->handle);
            break;
    }
}

ViewportInfo GlfwPlatform::info(ViewportId id) const {
    Impl& m = *impl_;
    Impl::Win* w = m.find(id);
    ViewportInfo out;
    if (w == nullptr || w->handle == nullptr) return out;
    const float native = m.native_scale(w->handle);
    const float s = native * m.zoom();
    const Impl::Win::Seen& seen = m.seen(*w);
    const Rect inner_px = seen.inner_px;
    out.inner = inner_px.scaled(1.0f / s);
    Rect outer_px = inner_px;
    if (const auto& f = seen.frame) {
        outer_px = Rect{
            {inner_px.min.x - static_cast<float>((*f)[0]), inner_px.min.y - static_cast<float>((*f)[2])},
            {inner_px.max.x + static_cast<float>((*f)[1]), inner_px.max.y + static_cast<float>((*f)[3])}};
    }
    out.outer = outer_px.scaled(1.0f / s);
    out.focused = seen.focused;
    out.minimized = seen.minimized;
    out.maximized = seen.maximized;
    out.visible = seen.visible;
    out.close_requested = w->close_reported;
    out.native_ppp = native;
    // The work area of the monitor nearest the window's centre.
    const Vec2 c = inner_px.centre();
    std::optional<Rect> best;
    float best_d = std::numeric_limits<float>::max();
    for (const Monitor& mon : monitors()) {
        const float dx = std::max({mon.area.min.x - c.x, 0.0f, c.x - mon.area.max.x});
        const float dy = std::max({mon.area.min.y - c.y, 0.0f, c.y - mon.area.max.y});
        const float d = dx * dx + dy * dy;
        if (d < best_d) {
            best_d = d;
            best = mon.work_area;
        }
    }
    if (best) out.work_area = best->scaled(1.0f / s);
    out.native.display = m.display();
    out.native.window = m.x_window(*w);
    return out;
}

std::vector<Event> GlfwPlatform::take_events(ViewportId id) {
    Impl& m = *impl_;
    m.collect_clipboard();
    m.drop_gone_windows();
    m.changed = false;
    m.frame_moves_seen = x11::frame_moves();
    Impl::Win* w = m.find(id);
    if (w == nullptr) return {};
    // A close request shows in the info of exactly the pass that follows it.
    w->close_reported = std::exchange(w->close_pending, false);
    if (w->pastes.empty()) return std::exchange(w->queue, {});
    // A paste still waiting for its text holds back itself and everything after it, so order is kept.
    const std::size_t ready = w->pastes.front();
    std::vector<Event> out(std::make_move_iterator(w->queue.begin()),
                           std::make_move_iterator(w->queue.begin() + static_cast<std::ptrdiff_t>(ready)));
    w->queue.erase(w->queue.begin(), w->queue.begin() + static_cast<std::ptrdiff_t>(ready));
    for (auto& at : w->pastes) at -= ready;
    return out;
}

bool GlfwPlatform::has_events() const {
    const Impl& m = *impl_;
    if (m.changed || x11::gone_windows_waiting() || (m.clipboard && m.clipboard->ready())) return true;
    // A frame moved by the window manager: the pass asks the window's place again.
    if (x11::frame_moves() != m.frame_moves_seen) return true;
    for (const auto& [id, w] : m.windows) {
        const bool deliverable = !w->queue.empty() && (w->pastes.empty() || w->pastes.front() > 0);
        if (deliverable || w->close_pending) return true;
    }
    return false;
}

void GlfwPlatform::wait_events(std::optional<platform::Clock::SteadyTime> deadline) {
    x11::keep_going_on_errors();
    Impl& m = *impl_;
    // Drawables idle out while the loop sleeps, without a pass: a wait that only reached that time goes on.
    for (;;) {
        // Once for all the windows a pass closed or the drawables let go, before the loop sleeps.
        if (std::exchange(m.trim_due, false)) ::malloc_trim(0);
        const auto idle = m.next_idle_drawable();
        if (!idle || (deadline && *deadline <= *idle)) break;
        const int wakes = m.wakes.load();
        const double left = std::chrono::duration<double>(*idle - std::chrono::steady_clock::now()).count();
        if (left > 0) glfwWaitEventsTimeout(left);
        if (has_events() || m.wakes.load() != wakes || std::chrono::steady_clock::now() < *idle) {
            m.wakeups.fetch_add(1);
            return;
        }
        m.let_idle_drawables_go(nullptr);
        // Never a loop that waits for nothing: what idled out went.
        const auto next = m.next_idle_drawable();
        if (next && *next <= *idle) break;
    }
    if (!deadline) {
        glfwWaitEvents();
    } else {
        const double left =
            std::chrono::duration<double>(*deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            glfwPollEvents();
        } else {
            glfwWaitEventsTimeout(left);
        }
    }
    impl_->wakeups.fetch_add(1);
}

void GlfwPlatform::wake() {
    std::lock_guard lock(g_alive_mutex);
    impl_->wakes.fetch_add(1);
    if (g_alive) glfwPostEmptyEvent();
}

void GlfwPlatform::present(ViewportId id, const FrameOutput& frame) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(id);
    if (w == nullptr || w->handle == nullptr || !frame.mesh) return;
    const std::shared_ptr<const Mesh> before = std::exchange(w->last_mesh, frame.mesh);
    m.draw(*w, before ? std::optional(changed_areas(*before, *frame.mesh)) : std::nullopt);
}

void GlfwPlatform::set_clipboard(std::string text) {
    glfwSetClipboardString(nullptr, text.c_str());
}

void GlfwPlatform::set_cursor(ViewportId id, CursorIcon icon) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(id);
    if (w == nullptr || w->handle == nullptr || w->lost) return;
    if (w->cursor == icon) return;
    w->cursor = icon;
    x11::free_cursor(m.display(), w->font_cursor);
    w->font_cursor = 0;
    int shape = 0;
    switch (icon) {
        case CursorIcon::Default:
            break;
        case CursorIcon::Text:
            shape = GLFW_IBEAM_CURSOR;
            break;
        case CursorIcon::Pointer:
            shape = GLFW_HAND_CURSOR;
            break;
        case CursorIcon::ResizeHorizontal:
            shape = GLFW_HRESIZE_CURSOR;
            break;
        case CursorIcon::ResizeVertical:
            shape = GLFW_VRESIZE_CURSOR;
            break;
        case CursorIcon::ResizeNwSe:
        case CursorIcon::ResizeNeSw:
        case CursorIcon::Move:
        case CursorIcon::OpenHand:
            // GLFW 3.3 has none of these; X's font cursors are set on the window directly.
            w->font_cursor = x11::font_cursor(m.display(), icon);
            x11::define_cursor(m.display(), m.x_window(*w), w->font_cursor);
            return;
    }
    GLFWcursor* c = nullptr;
    if (shape != 0) {
        auto& slot = m.cursors[icon];
        if (slot == nullptr) slot = glfwCreateStandardCursor(shape);
        c = slot;
    }
    glfwSetCursor(w->handle, c);
}

std::vector<Monitor> GlfwPlatform::monitors() const {
    if (const std::optional<Vec2> size = test_screen_size()) {
        const Rect area{{0, 0}, *size};
        return {Monitor{area, area, default_native_ppp()}};
    }
    Impl& m = *impl_;
    const std::uint64_t now = x11::changes(m.display());
    if (m.monitors_at != now) {
        m.monitors = m.read_monitors();
        m.monitors_at = now;
    }
    return m.monitors;
}

std::vector<Monitor> GlfwPlatform::Impl::read_monitors() const {
    std::vector<Monitor> out;
    int count = 0;
    GLFWmonitor** list = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        int x = 0, y = 0, wx = 0, wy = 0, ww = 0, wh = 0;
        glfwGetMonitorPos(list[i], &x, &y);
        const GLFWvidmode* mode = glfwGetVideoMode(list[i]);
        if (mode == nullptr) continue;
        glfwGetMonitorWorkarea(list[i], &wx, &wy, &ww, &wh);
        float sx = 1, sy = 1;
        glfwGetMonitorContentScale(list[i], &sx, &sy);
        Monitor mon;
        mon.area = Rect::from_size({static_cast<float>(x), static_cast<float>(y)},
                                   {static_cast<float>(mode->width), static_cast<float>(mode->height)});
        mon.work_area = ww > 0 && wh > 0 ? Rect::from_size({static_cast<float>(wx), static_cast<float>(wy)},
                                                           {static_cast<float>(ww), static_cast<float>(wh)})
                                         : mon.area;
        mon.native_ppp = sx > 0 ? sx : 1;
        out.push_back(mon);
    }
    return out;
}

float GlfwPlatform::default_native_ppp() const {
    return impl_->native_scale(nullptr);
}

void GlfwPlatform::on_paint_failure(PaintFailureHook hook) {
    impl_->paint_failure_hook = std::move(hook);
}

void GlfwPlatform::fail_paints_for_tests(bool fail) {
    impl_->paints_fail_for_tests = fail;
}

const std::string& GlfwPlatform::renderer_name() const {
    return impl_->renderer->renderer_name();
}

const std::string& GlfwPlatform::version_text() const {
    return impl_->renderer->version_text();
}

std::optional<std::string> GlfwPlatform::context_reset() {
    Impl& m = *impl_;
    if (m.reset_seen) return m.reset_seen;
    GLFWwindow* was = glfwGetCurrentContext();
    glfwMakeContextCurrent(m.root);
    if (!m.reset_status_looked_up) {
        m.reset_status = reset_status_function();
        m.reset_status_looked_up = true;
    }
    if (m.reset_status != nullptr) m.reset_seen = reset_reason(m.reset_status());
    glfwMakeContextCurrent(was);
    return m.reset_seen;
}

int GlfwPlatform::draws(ViewportId id) const {
    const Impl::Win* w = impl_->find(id);
    return w == nullptr ? 0 : w->draws;
}

int GlfwPlatform::wakeups() const {
    return impl_->wakeups.load();
}

bool GlfwPlatform::clipboard_read_pending() const {
    for (const auto& [id, w] : impl_->windows) {
        if (!w->pastes.empty()) return true;
    }
    return false;
}

std::optional<CursorIcon> GlfwPlatform::cursor(ViewportId id) const {
    const Impl::Win* w = impl_->find(id);
    return w == nullptr ? std::nullopt : w->cursor;
}

GlfwPlatform::GlCounts GlfwPlatform::gl_counts() const {
    const Impl& m = *impl_;
    std::set<GLXContext> contexts{glfwGetGLXContext(m.root)};
    std::set<const Mesh*> meshes;
    GlCounts out;
    const auto add = [&](const Impl::Win& w, ViewportId id) {
        if (w.handle != nullptr && !w.shared) contexts.insert(glfwGetGLXContext(w.handle));
        if (w.shared && w.glx != 0 && id != Context::root()) ++out.drawables;
        meshes.insert(w.last_mesh.get());
        if (m.ctx != nullptr) meshes.insert(m.ctx->mesh(id).get());
    };
    for (const auto& [id, w] : m.windows) add(*w, id);
    for (const auto& w : m.parked) add(*w, w->id);
    out.contexts = static_cast<int>(contexts.size());
    meshes.erase(nullptr);
    for (const Mesh* mesh : meshes)
        out.mesh_bytes += mesh->vertices.capacity() * sizeof(Vertex) +
                          mesh->indices.capacity() * sizeof(std::uint32_t) +
                          mesh->commands.capacity() * sizeof(DrawCommand);
    glfwMakeContextCurrent(m.root);
    // Names are handed out from 1 up and used again once freed: a few thousand cover every test.
    for (GLuint name = 1; name < 4096; ++name) {
        out.programs += glIsProgram(name) == GL_TRUE ? 1 : 0;
        out.vertex_arrays += glIsVertexArray(name) == GL_TRUE ? 1 : 0;
        if (glIsBuffer(name) != GL_TRUE) continue;
        ++out.buffers;
        GLint size = 0;
        glBindBuffer(GL_COPY_READ_BUFFER, name);
        glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
        out.buffer_bytes += static_cast<std::size_t>(std::max(size, 0));
    }
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return out;
}

}  // namespace kzo::ui

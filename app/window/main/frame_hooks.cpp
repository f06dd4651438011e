#include "app/window/main/frame_hooks.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <map>
#include <thread>
#include <variant>

#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/open_windows.hpp"
#include "ipc/data_folder.hpp"
#include "platform/diagnostics/disk_watch.hpp"
#include "platform/diagnostics/freeze_watch.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/platform/glfw_platform.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::window {

namespace {

// Process-wide: the program draws its windows with one renderer, and the test mode asks for a loss by name.
std::atomic<RendererKind> g_kind{RendererKind::OpenGl};
std::atomic<bool> g_loss_asked{false};

bool offscreen() {
    return platform::offscreen_test_mode();
}

// The test hooks' value: "1" for any renderer, else the trimmed name of one.
bool test_hook_names(const char* variable, RendererKind kind) {
    if (!offscreen()) return false;
    const std::optional<std::string> value = platform::env_var(variable);
    if (!value) return false;
    if (*value == "1") return true;
    const std::string trimmed = platform::to_ascii_lower(platform::trim_unicode_space(*value));
    return kind == RendererKind::Llvmpipe ? trimmed == "llvmpipe" : trimmed == "opengl";
}

}  // namespace

void set_drawing_kind(RendererKind kind) {
    g_kind.store(kind);
}

RendererKind drawing_kind() {
    return g_kind.load();
}

bool first_frame_held_back(RendererKind kind) {
    return test_hook_names("KZO_TEST_NO_FIRST_FRAME", kind);
}

bool start_fails_for_tests(RendererKind kind) {
    return test_hook_names("KZO_TEST_FAIL_START", kind);
}

bool gl_stall_due(const GlStallFacts& facts) {
    return facts.asked && facts.kind == RendererKind::OpenGl && facts.first_frame &&
           facts.uptime_ms >= 5000 && !facts.ran_before;
}

void stall_for_gl_test(const FrameState& frame) {
    // Process-wide, as the stall: once per run, whichever window state asks.
    static std::atomic<bool> ran{false};
    const GlStallFacts facts{offscreen() && platform::test_hook_is("KZO_TEST_GL_STALL", "1"), drawing_kind(),
                             frame.first_frame_reported, platform::uptime_ms(), ran.load()};
    if (!gl_stall_due(facts)) return;
    ran.store(true);
    log::info("kzo_app::window", "testing: the window stalls 12 s while OpenGL draws");
    std::this_thread::sleep_for(std::chrono::seconds(12));
}

std::optional<std::uint64_t> slow_start_ms(std::string_view value) {
    value = platform::trim_unicode_space(value);
    if (value.starts_with('+')) value.remove_prefix(1);
    std::uint64_t ms = 0;
    const char* end = value.data() + value.size();
    auto [at, error] = std::from_chars(value.data(), end, ms);
    if (value.empty() || error != std::errc{} || at != end) return std::nullopt;
    return ms;
}

void slow_start_for_tests() {
    if (!offscreen()) return;
    const std::optional<std::string> value = platform::test_hook("KZO_TEST_SLOW_START");
    const std::optional<std::uint64_t> ms = value ? slow_start_ms(*value) : std::nullopt;
    if (!ms) return;
    log::info("kzo_app::start", "testing: making the app " + std::to_string(*ms) + " ms slower");
    std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
}

bool context_lost_for_tests(RendererKind kind, const FrameState& frame) {
    if (!frame.first_frame_reported) return false;
    return (offscreen() && g_loss_asked.load()) || test_hook_names("KZO_TEST_LOSE_CONTEXT", kind);
}

void ask_context_loss_for_tests() {
    g_loss_asked.store(true);
}

void report_first_frame(FrameState& frame, Context& ctx) {
    if (frame.first_frame_reported) return;
    // The first pass draws the first frame; it has been shown once the second pass runs.
    if (ctx.viewport_pass(Context::root()) < 2) {
        ctx.request_repaint_after(std::chrono::milliseconds(20));
        return;
    }
    // The window thread's file calls count from its first shown frame on.
    platform::activate_disk_watch();
    if (first_frame_held_back(drawing_kind())) return;
    frame.first_frame_reported = true;
    frame.settled_trim.first_frame_shown();
    const std::optional<std::chrono::milliseconds> counted = painting_time();
    fonts::enter_fonts_worker_mode(ctx.handle());
    std::string line = "first frame drawn, " + std::to_string(platform::uptime_ms()) + " ms after start";
    if (counted) line += " (" + std::to_string(counted->count()) + " ms of it counted for the API)";
    log::info("kzo_app::window", line);
    // The start markers' files, on a thread of their own once the report is out.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    note_first_frame(ipc::data_folder(), drawing_kind(),
                     std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

namespace {

// `text` into `file` through a staging file, when it differs from what was written there last.
void write_when_changed(const std::filesystem::path& file, std::string text,
                        std::optional<std::string>& last) {
    if (text == last) return;
    const std::filesystem::path staging = file.string() + ".part";
    if (!platform::write_text_file(staging, text)) return;
    std::error_code ec;
    std::filesystem::rename(staging, file, ec);
    if (!ec) last = std::move(text);
}

}  // namespace

void dump_windows_for_tests(Context& ctx) {
    if (!offscreen()) return;
    static const std::optional<std::string> folder = platform::test_hook("KZO_TEST_UI_DUMP");
    if (!folder || folder->empty()) return;
    // Process-wide: the test mode's dumps are written once per change, whichever window drew it.
    static std::map<std::string, std::optional<std::string>> written, placed;
    // The passes run and the main window's frames drawn, for the idle benchmark: none may run once the
    // window settled, and a pass that changes no pixel draws nothing.
    const auto* glfw = dynamic_cast<const GlfwPlatform*>(&ctx.platform());
    (void)platform::write_text_file(std::filesystem::path(*folder) / "passes.txt",
                                    std::to_string(ctx.viewport_pass(Context::root())) + "\n" +
                                        std::to_string(glfw != nullptr ? glfw->draws(Context::root()) : 0) +
                                        "\n");
    // While a "quiet" file lies there (a benchmark measuring the window's own CPU) only the counts go out:
    // the trees' dumps are the test mode's cost, never the user's.
    std::error_code quiet_error;
    if (std::filesystem::exists(std::filesystem::path(*folder) / "quiet", quiet_error)) return;
    for (const std::string& name : previous_open_windows()) {
        const ViewportId id = name == "main" ? Context::root() : dialog_window_id(name);
        // A window the pass did not draw kept its tree.
        if (!ctx.window_drawn(id)) continue;
        const std::filesystem::path base = std::filesystem::path(*folder) / name;
        write_when_changed(base.string() + ".access.txt", ctx.access().dump(id), written[name]);
        write_when_changed(base.string() + ".places.txt", ctx.access().dump_places(id, ctx.ppp(id)),
                           placed[name]);
    }
}

void dump_grabber_for_tests(const WindowModel& door) {
    if (!offscreen()) return;
    static const std::optional<std::string> folder = platform::test_hook("KZO_TEST_UI_DUMP");
    if (!folder || folder->empty()) return;
    // Process-wide: the test mode's grabber dump, written once per change.
    static std::optional<std::string> written_links;
    const std::vector<app::GrabberLink>* listed = door.scheduler().grabber_links();
    if (listed == nullptr) return;
    std::string links;
    for (const app::GrabberLink& link : *listed) links += link.offer.address + "\n";
    write_when_changed(std::filesystem::path(*folder) / "grabber-links.txt", std::move(links), written_links);
}

void request_tick_frame(Context& ctx, const WindowModel& door) {
    std::optional<std::chrono::steady_clock::duration> after = door.tray().tick_due_in();
    // A run the tick did not see (its item gone from the list) still has its end noticed, at the running
    // rows' own pace.
    constexpr std::chrono::milliseconds kRunning{500};
    const bool running = !door.tray().transfers_running().empty();
    if (running && (!after || *after > kRunning)) after = kRunning;
    if (after) ctx.request_repaint_after(*after);
}

void SettlingPass::on_input(Context& ctx, ViewportId, std::vector<Event>& events) {
    const bool acted = std::ranges::any_of(events, [](const Event& e) {
        return std::holds_alternative<Event::KeyE>(e.what) || std::holds_alternative<Event::Text>(e.what) ||
               std::holds_alternative<Event::ButtonE>(e.what) ||
               std::holds_alternative<Event::Wheel>(e.what) || std::holds_alternative<Event::Paste>(e.what) ||
               std::holds_alternative<Event::Copy>(e.what) || std::holds_alternative<Event::Cut>(e.what) ||
               std::holds_alternative<Event::Access>(e.what);
    });
    if (acted) ctx.request_repaint();
}

}  // namespace kzo::window

// The window loop with the main window and three dialogs open and nothing happening: how many passes run
// after it settles and how much CPU the process uses. The target is 0 passes and under 0.1 s of CPU in 30 s.
// Usage: kzo_bench_ui_idle [seconds]  (default 30). On an X display (DISPLAY set, Xvfb for instance) it runs
// the real windows with KZO_OFFSCREEN behaviour; without one, the headless platform. The main window shows an
// SVG image and the dialogs' buttons have tooltips, so the image worker's repaint and the tooltip timer
// are part of settling and must not keep the loop awake. The theme files watcher (on an empty themes folder
// and a pywal colours file) and the system look watcher run as in the program: their 2-s passes find nothing
// new, so they must wake nothing.

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/ui/core/context.hpp"
#include "app/ui/platform/glfw_platform.hpp"
#include "app/ui/platform/headless_platform.hpp"
#include "app/ui/theme/system_look.hpp"
#include "app/ui/theme/theme_files.hpp"

namespace {

using namespace kzo::ui;

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

const ImageBytes kIcon = std::make_shared<const std::vector<std::uint8_t>>([] {
    const std::string_view svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
                                 R"(<circle cx="12" cy="12" r="10" fill="#3070c0"/></svg>)";
    return std::vector<std::uint8_t>(svg.begin(), svg.end());
}());

std::unique_ptr<Platform> make_platform(std::string& kind) {
    if (std::getenv("DISPLAY") != nullptr) {
        auto options = GlfwOptions::from_environment();
        options.offscreen = true;
        if (auto glfw = GlfwPlatform::create(options)) {
            kind = "X11";
            return std::move(*glfw);
        } else {
            std::fprintf(stderr, "no X11 windows (%s): headless instead\n", glfw.error().c_str());
        }
    }
    kind = "headless";
    return std::make_unique<HeadlessPlatform>();
}

struct IdleApp final : App {
    std::atomic<long> passes{0};
    std::atomic<bool> quit{false};
    std::shared_ptr<theme::SystemLookSlot> look;
    std::uint64_t look_seen = 0;
    void logic(Context&) override {
        if (look) (void)theme::follow_system_look(*look, look_seen);
    }
    void ui(Ui& root) override {
        ++passes;
        root.painter().rect_crisp(root.max_rect(), Rgba8::opaque(240, 240, 240));
        const auto icon = root.ctx().images().get("bytes://kzo/bench/icon.svg", kIcon, 24, 24);
        if (icon.texture)
            root.painter().image(*icon.texture, Rect{{8, 8}, {32, 32}}, Rect{{0, 0}, {1, 1}}, kWhite);
        for (int i = 0; i < 3; ++i) {
            WindowBuilder b;
            b.title = "Dialog " + std::to_string(i);
            b.inner_size = Vec2{300, 120};
            root.ctx().show_window(Id::of("dialog", i), b, [](Ui& ui) {
                ui.painter().rect_crisp(ui.max_rect(), Rgba8::opaque(240, 240, 240));
                ui.interact(Rect{{130, 86}, {200, 109}}, Id::from("ok"), Sense::button()).hover_text("OK");
            });
        }
    }
    bool quit_requested() const override { return quit; }
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    std::string kind;
    auto platform = make_platform(kind);
    auto* glfw = dynamic_cast<GlfwPlatform*>(platform.get());
    Context ctx(std::move(platform));
    if (glfw != nullptr) glfw->attach(ctx);
    IdleApp app;
    auto handle = ctx.handle();
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("kzo-bench-idle-" + std::to_string(::getpid()));
    fs::create_directories(folder / "themes");
    std::ofstream(folder / "colors.json")
        << R"({"special": {"background": "#101010", "foreground": "#e0e0e0"}})";
    theme::ThemeFilesConfig files;
    files.themes_folder = folder / "themes";
    files.pywal_colours = folder / "colors.json";
    files.repaint = [handle] { handle.request_repaint(); };
    theme::ThemeFilesWatcher theme_files(files);
    theme::SystemLookWatcher look(theme::system_look_sources_from_environment(),
                                  std::make_shared<theme::SystemLookSlot>(),
                                  [handle] { handle.request_repaint(); });
    app.look = look.slot();
    long settled = 0;
    double cpu_at_settle = 0;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        settled = app.passes.load();
        cpu_at_settle = cpu_seconds();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        app.quit = true;
        handle.request_repaint();
    });
    run(ctx, app);
    stopper.join();
    // The pass that ends the loop is the stopper's own request, not idle work.
    std::printf("idle %d s (%s): %ld passes after settling, %.3f s CPU\n", seconds, kind.c_str(),
                app.passes.load() - settled - 1, cpu_seconds() - cpu_at_settle);
    std::printf("theme files reloads %llu, system look readings %llu\n",
                static_cast<unsigned long long>(theme_files.reloads()),
                static_cast<unsigned long long>(look.readings()));
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}

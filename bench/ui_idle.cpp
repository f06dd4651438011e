// The window loop with the main window and three dialogs open and nothing happening: how many passes run
// after it settles and how much CPU the process uses. The target is 0 passes and under 0.1 s of CPU in 30 s.
// Usage: kzo_bench_ui_idle [seconds]  (default 30). Headless platform for now; the X11 platform replaces it
// when it exists.

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/ui/core/context.hpp"
#include "app/ui/platform/headless_platform.hpp"

namespace {

using namespace kzo::ui;

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct IdleApp final : App {
    std::atomic<long> passes{0};
    std::atomic<bool> quit{false};
    void logic(Context&) override {}
    void ui(Ui& root) override {
        ++passes;
        root.painter().rect_crisp(root.max_rect(), Rgba8::opaque(240, 240, 240));
        for (int i = 0; i < 3; ++i) {
            WindowBuilder b;
            b.title = "Dialog " + std::to_string(i);
            b.inner_size = Vec2{300, 120};
            root.ctx().show_window(Id::of("dialog", i), b, [](Ui& ui) {
                ui.painter().rect_crisp(ui.max_rect(), Rgba8::opaque(240, 240, 240));
                ui.interact(Rect{{130, 86}, {200, 109}}, Id::from("ok"), Sense::button());
            });
        }
    }
    bool quit_requested() const override { return quit; }
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    Context ctx(std::make_unique<HeadlessPlatform>());
    IdleApp app;
    auto handle = ctx.handle();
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
    std::printf("idle %d s: %ld passes after settling, %.3f s CPU\n", seconds,
                app.passes.load() - settled - 1, cpu_seconds() - cpu_at_settle);
    return 0;
}

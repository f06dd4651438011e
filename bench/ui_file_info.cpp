// How long a pass of the window takes with five Download File Info windows and the Add URL window open over
// a real core whose links point at a loopback nginx: each window has its answer (size, the server on this
// computer with its time, so the server line and the country table are drawn). Reports p50 and p99 of a
// pass (every window's body, then tessellation) over 1,000 passes, of drawing one File Info window through
// the GL renderer, and the passes a new window takes to open with the longest of them. Goals: p50 under
// 2 ms, p99 under 4 ms, a new window open after one pass. Everything it writes lies in a fresh temporary
// folder. Built as kzo_bench_ui_file_info; a benchmark reports, it fails nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/core/app_core.hpp"
#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/shutdown.hpp"
#include "app/core/tick/background_tick.hpp"
#include "app/window/dialogs/download/add_url_window.hpp"
#include "app/window/dialogs/download/file_info_window.hpp"
#include "app/windowed/core_window_model.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/nginx_server.hpp"
#include "ui/core/context.hpp"
#include "ui/gl/renderer.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/platform/headless_platform.hpp"

namespace {

using namespace kzo::ui;
using namespace kzo::window;
using Clock = std::chrono::steady_clock;
namespace app = kzo::app;
namespace fs = std::filesystem;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void report(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-40s p50 %.3f ms  p99 %.3f ms  (%zu samples)\n", what, v[v.size() / 2],
                v[v.size() * 99 / 100], v.size());
}

// The face of a core without a window: nothing to draw, open or tell.
struct QuietFace : app::AppFace {
    void request_repaint() override {}
    void request_window(const app::WindowRequest&) override {}
    void post_notice(const app::Notice&) override {}
};

bool is_open(const Context& ctx, std::uint32_t number) {
    const std::string id = number == 1 ? std::string("file-info") : "file-info-" + std::to_string(number);
    const std::vector<ViewportId> open = ctx.open_windows();
    return std::ranges::find(open, dialog_window_id(id)) != open.end();
}

void hand_in(app::AppCore& core, const std::string& url) {
    kzo::ipc::IpcRequest link;
    link.url = url;
    link.client = std::string(kzo::ipc::kBrowserClient);
    (void)app::take_incoming_links(core.intake_context().links(), link);
}

void measure(app::AppCore& core, const kzo::testing::NginxServer& nginx) {
    Context ctx(std::make_unique<HeadlessPlatform>(),
                ContextOptions{.root_size = {200, 100}, .root_title = "Bench main"});
    if (auto defs = font_definitions_from_file(kDefaultFontFile)) ctx.fonts().set_fonts(std::move(*defs));
    CoreWindowModel door(core);
    WindowsState windows;
    auto ui = [&](Ui& root) {
        app::background_tick(core.tick_context());
        add_url_step(door, windows, root);
        file_info_step(door, windows, root);
    };
    door.run(app::Command::plain(app::CommandKind::AddUrl), std::nullopt);
    for (int n = 1; n <= 5; ++n) hand_in(core, nginx.url("/pack-" + std::to_string(n) + ".zip"));
    // Until the answers, the free names, the icons and the country table are in.
    for (int i = 0; i < 500; ++i) {
        ctx.run_pass(ui);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ctx.images().wait_idle(std::chrono::seconds(10));
    for (int i = 0; i < 20; ++i) ctx.run_pass(ui);
    std::printf("windows open: %zu (the main one, Add URL and five File Info)\n", ctx.open_windows().size());

    std::vector<double> passes;
    for (int i = 0; i < 1000; ++i) {
        const auto t0 = Clock::now();
        ctx.run_pass(ui);
        passes.push_back(ms(Clock::now() - t0));
    }
    report("pass: 5 File Info + Add URL", passes);
    // Drawing one File Info window through the GL renderer (llvmpipe where Mesa picks it).
    if (auto renderer = gl::Renderer::create_headless()) {
        std::vector<double> draws;
        const ViewportId vp = dialog_window_id("file-info");
        for (int i = 0; i < 200; ++i) {
            ctx.run_pass(ui);
            const auto mesh = ctx.mesh(vp);
            const auto t0 = Clock::now();
            (void)(*renderer)->render_to_image(*mesh, 570, 234, ctx.fonts().atlas(),
                                               ctx.textures().snapshot(), kWhite);
            draws.push_back(ms(Clock::now() - t0));
        }
        std::printf("renderer: %s\n", (*renderer)->renderer_name().c_str());
        report("draw one File Info window", draws);
    } else {
        std::printf("no renderer: %s\n", renderer.error().c_str());
    }
    // A sixth window: the passes until it is open, and the longest of them.
    hand_in(core, nginx.url("/pack-6.zip"));
    int opening = 0;
    double longest = 0;
    while (!is_open(ctx, 6) && opening < 100) {
        const auto t0 = Clock::now();
        ctx.run_pass(ui);
        longest = std::max(longest, ms(Clock::now() - t0));
        ++opening;
    }
    std::printf("a new File Info window: open after %d pass(es), the longest %.3f ms (goal: 1)\n", opening,
                longest);
}

}  // namespace

int main() {
    setenv("KZO_SYSTEM_ICONS", "0", 1);
    char pattern[] = "/tmp/kzo-bench-file-info-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path folder(pattern);
    setenv("KZO_DATA_DIR", (folder / "data").c_str(), 1);
    auto nginx = kzo::testing::NginxServer::start();
    if (!nginx) {
        std::printf("no nginx: %s\n", nginx.error().c_str());
        return 1;
    }
    for (int n = 1; n <= 6; ++n)
        (void)kzo::platform::write_text_file(nginx->root() / ("pack-" + std::to_string(n) + ".zip"),
                                             std::string(std::size_t(n) * 100'000, 'z'));
    {
        auto runtime = std::make_shared<kzo::platform::Runtime>(
            kzo::platform::RuntimeOptions{"bench-rt", 2, "bench-blk", 2, {}});
        auto [tx, rx] = kzo::platform::make_channel<kzo::ipc::IpcItem>();
        app::BuildOptions options;
        options.list_path = folder / "downloads.json";
        options.default_download_folder = folder / "Downloads";
        options.startup_place = app::StartupPlace{folder / "autostart", "bench", folder / "program"};
        options.startup_place_given = true;
        fs::create_directories(folder / "Downloads");
        kzo::model::LoadedList store;
        kzo::model::repair_loaded_list(store, kzo::model::kListFileVersion);
        store.settings.start_immediately = false;
        auto core = app::build_app_state(std::make_shared<QuietFace>(), runtime, std::move(rx), tx,
                                         std::move(store), app::StartMode::Shown, std::move(options));
        core->headless = false;
        measure(*core, *nginx);
        app::drop_app_core(std::move(core));
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}

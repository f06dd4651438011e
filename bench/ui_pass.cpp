// One window with 1,000 shapes and 200 text runs: how long a pass (the ui closure, then tessellation) and a
// draw on the headless renderer take. Prints p50 and p99 in milliseconds; the target is a pass under 2 ms
// on llvmpipe. Built as kzo_bench_ui_pass (not part of the default build).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/core/context.hpp"
#include "app/ui/gl/renderer.hpp"
#include "app/ui/icons/file_icons.hpp"
#include "app/ui/icons/svg_icons.hpp"
#include "app/ui/platform/headless_platform.hpp"

namespace {

using namespace kzo::ui;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void report(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-28s p50 %.3f ms  p99 %.3f ms  (%zu samples)\n", what, v[v.size() / 2],
                v[v.size() * 99 / 100], v.size());
}

// The download list's icons: 60 rows, each a file-type icon (desktop icons off, so the built-in pictures)
// and a status mark, once their images have loaded.
void measure_icon_rows(Context& ctx, const std::vector<std::string>& texts) {
    setenv("KZO_SYSTEM_ICONS", "0", 1);
    auto rows = [&](Ui& ui) {
        Painter p = ui.painter();
        for (int i = 0; i < 60; ++i) {
            const float y = static_cast<float>(i * 13);
            file_icon(ui, p, {texts[static_cast<std::size_t>(i % 7)]}, {{4, y}, {20, y + 16}});
            paint_status_mark(ui, p, 24, y, static_cast<StatusMark>(i % 4));
        }
    };
    for (int i = 0; i < 5; ++i) {
        ctx.run_pass(rows);
        ctx.images().wait_idle(std::chrono::seconds(10));
    }
    std::vector<double> icon_passes;
    for (int frame = 0; frame < 300; ++frame) {
        const auto t0 = Clock::now();
        ctx.run_pass(rows);
        icon_passes.push_back(ms(Clock::now() - t0));
    }
    report("pass with 60 rows of icons", icon_passes);
}

}  // namespace

int main() {
    ContextOptions options;
    options.root_size = {1280, 800};
    Context ctx(std::make_unique<HeadlessPlatform>(), options);
    if (auto defs = font_definitions_from_file(kDefaultFontFile)) ctx.fonts().set_fonts(std::move(*defs));
    std::vector<std::string> texts;
    for (int i = 0; i < 200; ++i)
        texts.push_back("Row " + std::to_string(i) + " file-" + std::to_string(i * 7) + ".zip");
    int frame = 0;
    auto body = [&](Ui& ui) {
        Painter p = ui.painter();
        for (int i = 0; i < 1000; ++i) {
            const float x = static_cast<float>((i * 37 + frame) % 1200),
                        y = static_cast<float>((i * 13) % 760);
            const Rect r{{x, y}, {x + 40, y + 18}};
            switch (i % 4) {
                case 0:
                    p.rect_crisp(r, Rgba8::opaque(200, 200, 200));
                    break;
                case 1:
                    p.rect(r, Radii::all(3), Rgba8::opaque(180, 190, 200));
                    break;
                case 2:
                    p.rect_stroke(r, {}, Stroke{1, kBlack}, StrokeKind::Inside);
                    break;
                default:
                    p.circle(r.centre(), 6, Rgba8::opaque(0, 120, 215));
                    break;
            }
        }
        for (int i = 0; i < 200; ++i) {
            p.text({10, static_cast<float>(i * 4)},
                   ui.ctx().fonts().line(texts[static_cast<std::size_t>(i)], FontId{11, {}}), kBlack);
        }
    };
    std::vector<double> passes;
    for (frame = 0; frame < 300; ++frame) {
        const auto t0 = Clock::now();
        ctx.run_pass(body);
        passes.push_back(ms(Clock::now() - t0));
    }
    report("pass (ui + tessellation)", passes);

    measure_icon_rows(ctx, texts);

    auto renderer = gl::Renderer::create_headless();
    if (!renderer) {
        std::printf("no renderer: %s\n", renderer.error().c_str());
        return 0;
    }
    std::vector<double> draws;
    for (int i = 0; i < 100; ++i) {
        const auto mesh = ctx.mesh(Context::root());
        const auto t0 = Clock::now();
        (void)(*renderer)->render_to_image(*mesh, 1280, 800, ctx.fonts().atlas(), ctx.textures().snapshot(),
                                           kWhite);
        draws.push_back(ms(Clock::now() - t0));
    }
    std::printf("renderer: %s\n", (*renderer)->renderer_name().c_str());
    report("draw and read back", draws);
    return 0;
}

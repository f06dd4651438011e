// Skeleton of the list scrolling benchmark: a 100,000-row fake model, only the visible rows drawn (one text
// per cell from a cache, as the list view will keep them), the offset moved every pass as a thumb drag
// would. Prints pass p50 and p99; the targets are p50 < 4 ms and p99 < 8 ms. The real list view replaces the
// drawing here when it exists.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ui/core/context.hpp"
#include "app/ui/platform/headless_platform.hpp"

namespace {

using namespace kzo::ui;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 100'000;
constexpr int kColumns = 14;
constexpr float kRowHeight = 18;

}  // namespace

int main() {
    ContextOptions options;
    options.root_size = {1280, 800};
    Context ctx(std::make_unique<HeadlessPlatform>(), options);
    if (auto defs = font_definitions_from_file(kDefaultFontFile)) ctx.fonts().set_fonts(std::move(*defs));
    std::vector<std::string> words = {"file", "zip", "done", "12.5 MB", "queued", "2 min", "https", "video"};
    float offset = 0;
    auto body = [&](Ui& ui) {
        Painter p = ui.painter();
        const float h = ui.max_rect().height();
        const int first = static_cast<int>(offset / kRowHeight);
        const int visible = static_cast<int>(std::ceil(h / kRowHeight)) + 1;
        for (int r = first; r < std::min(kRows, first + visible); ++r) {
            const float y = static_cast<float>(r) * kRowHeight - offset;
            if (r % 2 == 0) p.rect_crisp({{0, y}, {1280, y + kRowHeight}}, Rgba8::opaque(245, 245, 245));
            for (int c = 0; c < kColumns; ++c) {
                const std::string& text =
                    words[static_cast<std::size_t>((r + c) % static_cast<int>(words.size()))];
                p.text({static_cast<float>(c) * 90 + 4, y + 2}, ui.ctx().fonts().line(text, FontId{11, {}}),
                       kBlack);
            }
        }
    };
    std::vector<double> passes;
    const float end = kRows * kRowHeight - 800;
    for (int i = 0; i <= 600; ++i) {
        offset = end * static_cast<float>(i) / 600.0f;
        const auto t0 = Clock::now();
        ctx.run_pass(body);
        passes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(passes.begin(), passes.end());
    std::printf("list scroll, thumb end to end: pass p50 %.3f ms  p99 %.3f ms\n", passes[passes.size() / 2],
                passes[passes.size() * 99 / 100]);
    return 0;
}

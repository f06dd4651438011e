// The download list view over 100,000 downloads at 1280 x 800: the vertical offset moved from the first row
// to the last as a thumb drag would, then bursts of wheel notches. Prints the UI pass p50 and p99 (targets
// p50 < 4 ms, p99 < 8 ms), the rebuild of the shown rows after a sort click and after one letter typed into
// a filter, and the bytes the list's caches add per download (at most 256).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/core/list/visible_rows.hpp"
#include "app/ui/core/context.hpp"
#include "app/ui/main/list/download_list.hpp"
#include "app/ui/main/list/row_cache.hpp"
#include "app/ui/platform/headless_platform.hpp"
#include "i18n/size_text.hpp"

namespace {

using namespace kzo;
using namespace kzo::ui;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kItems = 100'000;

std::vector<model::Item> make_items() {
    static const char* kWords[] = {"holiday", "report",  "setup",  "song",
                                   "video",   "archive", "photos", "backup"};
    static const char* kExt[] = {".zip", ".mp4", ".iso", ".pdf", ".mp3", ".exe"};
    std::vector<model::Item> items(kItems);
    for (std::size_t i = 0; i < kItems; ++i) {
        model::Item& it = items[i];
        it.id = i + 1;
        it.file_name = std::string(kWords[i % 8]) + "-" + std::to_string(i * 7919 % kItems) + kExt[i % 6];
        it.url = "https://files.example.org/" + it.file_name;
        it.size = (i * 104729) % 4'000'000'000ull;
        it.status = static_cast<model::DownloadStatus>(i % 5);
        it.description = i % 3 == 0 ? "nightly build" : "";
    }
    return items;
}

ListRow format_row(const model::Item& item) {
    ListRow r;
    for (std::size_t c = 0; c < app::kColumns; ++c) r.cells[c] = app::plain_cell_text(item, c);
    r.cells[app::kSizeColumn] = i18n::format_size(item.size.value_or(0));
    r.cells[app::kStatusColumn] = std::string(app::status_word(item.status));
    r.status_key = r.cells[app::kStatusColumn];
    const auto dot = item.file_name.rfind('.');
    if (dot != std::string::npos) r.file_extension = item.file_name.substr(dot + 1);
    return r;
}

struct Bench {
    std::vector<model::Item> items = make_items();
    app::ListView view = app::default_list_view();
    ListGestures gestures;
    RowCache cache;
    std::unique_ptr<bool[]> selected = std::make_unique<bool[]>(kItems);

    // The ids' rebuild when the view changed; its time in ms, or none when nothing was rebuilt.
    std::optional<double> update() {
        IdsGeneration ids{1, 0, {}, view.sort, view.filters, view.visible};
        const auto t0 = Clock::now();
        const bool rebuilt = cache.update(
            ids, RowsGeneration{1, 0, nullptr, 0, 0}, items,
            [this] {
                const app::ListInput input{items, {}, {}, {}};
                return app::visible_download_ids(input, view, [](const model::Item& i, std::size_t c) {
                    return c == app::kFileNameColumn ? i.file_name : format_row(i).cells[c];
                });
            },
            format_row);
        if (!rebuilt) return std::nullopt;
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    void frame(Ui& ui) {
        update();
        const auto ids = cache.ids();
        download_list(ui, {{0, 0}, {1280, 800}}, view, gestures, cache,
                      std::span<const bool>(selected.get(), ids.size()), std::nullopt, ids, items);
    }
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * p))];
}

}  // namespace

int main() {
    ContextOptions options;
    options.root_size = {1280, 800};
    auto platform = std::make_unique<HeadlessPlatform>();
    HeadlessPlatform* headless = platform.get();
    Context ctx(std::move(platform), options);
    if (auto defs = font_definitions_from_file(kDefaultFontFile)) ctx.fonts().set_fonts(std::move(*defs));
    Bench b;
    auto body = [&b](Ui& ui) { b.frame(ui); };
    ctx.run_pass(body);
    const float row_h = 18;
    const float end = static_cast<float>(kItems) * row_h;
    std::vector<double> passes;
    for (int i = 0; i <= 600; ++i) {
        b.gestures.scroll_y = end * static_cast<float>(i) / 600.0f;
        const auto t0 = Clock::now();
        ctx.run_pass(body);
        passes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::printf("list scroll, thumb end to end: pass p50 %.3f ms  p99 %.3f ms\n", percentile(passes, 0.5),
                percentile(passes, 0.99));
    passes.clear();
    headless->push_event(Context::root(), Event{Event::Moved{{400, 400}}, 0});
    for (int burst = 0; burst < 20; ++burst) {
        for (int notch = 0; notch < 15; ++notch) {
            headless->push_event(
                Context::root(),
                Event{Event::Wheel{WheelUnit::Line, {0, burst % 2 == 0 ? -1.0f : 1.0f}, {}}, 0});
            const auto t0 = Clock::now();
            ctx.run_pass(body);
            passes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    }
    std::printf("list scroll, wheel bursts: pass p50 %.3f ms  p99 %.3f ms\n", percentile(passes, 0.5),
                percentile(passes, 0.99));
    b.view.sort = app::SortSpec{app::kFileNameColumn, true};
    std::printf("rebuild after a sort click: %.1f ms\n", b.update().value_or(0));
    b.view.filters[app::kFileNameColumn] = app::ColumnFilter::contains("a");
    std::printf("rebuild after a filter letter: %.1f ms\n", b.update().value_or(0));
    std::printf("cache bytes per download: %zu (formatted rows kept: %zu)\n", b.cache.bytes_per_item(),
                b.cache.formatted_rows());
    return 0;
}

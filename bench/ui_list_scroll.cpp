// The download list view over 100,000 downloads at 1280 x 800: the vertical offset moved from the first row
// to the last as a thumb drag would, then bursts of wheel notches. Prints the UI pass p50 and p99 (the ui
// and tessellation; targets p50 < 4 ms, p99 < 8 ms) and beside it the draw and swap of the pass's mesh
// through the window renderer into a GLFW window on a private Xvfb, llvmpipe (target < 4 ms); then the
// rebuild of the shown rows after a sort click (File Name, its keys made ahead with the filters' texts, then
// the second click and Save To, whose keys the click makes) and after one letter typed into a filter (the
// formatted columns made ahead off the window's thread, as the window makes them, and then made by the
// pass), and the
// bytes the list's caches add per download (at most 256). Without Xvfb the passes run headless and draw
// nothing.
//   kzo_bench_ui_list_scroll [--headless] [--worst N]
// --headless draws nothing; --worst lists the N slowest passes of each part.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/core/view/list/visible_rows.hpp"
#include "app/window/main/list/column_cells.hpp"
#include "app/window/main/list/download_list.hpp"
#include "app/window/main/list/filter_texts_ahead.hpp"
#include "app/window/main/list/row_cache.hpp"
#include "i18n/size_text.hpp"
#include "ui/core/context.hpp"
#include "ui/gl/mesh_drawer.hpp"
#include "ui/platform/glfw_platform.hpp"
#include "ui/platform/headless_platform.hpp"
#ifdef KZO_BENCH_XVFB
#include "testing/xvfb_display.hpp"
#endif

namespace {

using namespace kzo;
using namespace kzo::ui;
using namespace kzo::window;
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
        it.dest = std::string("/home/user/Downloads/") + kWords[(i / 8) % 8] + "/" + it.file_name;
        static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        char added[32];
        std::snprintf(added, sizeof added, "%s %02zu %02zu:%02zu:%02zu %zu", kMonths[i % 12], 1 + i % 28,
                      i % 24, i * 7 % 60, i * 13 % 60, 2020 + i % 6);
        it.added = added;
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
    app::SortedOrders orders;
    app::KeptFilter kept;
    FilterTextsAhead ahead;
    // The list's revision, and whether the formatted columns are made ahead as the window makes them.
    std::uint64_t revision = 1;
    bool made_ahead = true;
    std::unique_ptr<bool[]> selected = std::make_unique<bool[]>(kItems);

    AheadKey ahead_key() const { return {revision, 0, 0, items.data(), items.size()}; }
    // The pass's part of the texts made ahead (a slice of the cells' values copied after the list changed);
    // true while values are left to copy.
    bool follow_ahead() { return made_ahead && ahead.follow(ahead_key(), items, view.visible); }

    // The ids' rebuild when the view changed; its time in ms, or none when nothing was rebuilt.
    std::optional<double> update() {
        IdsGeneration ids{revision, 0, {}, view.sort, view.filters, view.visible};
        const auto t0 = Clock::now();
        // One column pass, as the window's rebuild makes.
        ColumnCells cells;
        orders.keep_for(revision, 0, items);
        kept.keep_for(revision, 0, items);
        follow_ahead();
        if (made_ahead) ahead.hand_to(kept, ahead_key(), true, &orders);
        const bool rebuilt = cache.update(
            ids, RowsGeneration{revision, 0, nullptr, 0, 0}, items,
            [this, &cells] {
                const app::ListInput input{items, {}, {}, {}};
                return app::visible_download_ids(
                    input, view,
                    [&cells](const model::Item& i, std::size_t c) {
                        // A filtered column is written as the window's filter writes it.
                        std::string out;
                        if (cells.write(out, i, c)) return out;
                        return c == app::kStatusColumn ? std::string(app::status_word(i.status))
                                                       : app::plain_cell_text(i, c);
                    },
                    &orders, &kept);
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

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * p))];
}

// Wraps the real platform: the bench's own events for the main window, and a clock on present (draw and
// swap) so the pass is timed without it. The pass keeps the platform's window queries (X round trips).
class TimedPlatform final : public Platform {
  public:
    explicit TimedPlatform(std::unique_ptr<Platform> inner) : inner_(std::move(inner)) {}
    void push(Event e) { queued_.push_back(std::move(e)); }
    // The time spent presenting since the last call.
    double take_present_ms() { return std::exchange(present_ms_, 0.0); }
    // The draw calls made since the last call.
    std::uint64_t take_draw_calls() {
        const std::uint64_t now = gl::draw_calls_made();
        return now - std::exchange(calls_seen_, now);
    }

    void create_window(ViewportId id, const WindowBuilder& b) override { inner_->create_window(id, b); }
    void update_window(ViewportId id, const WindowBuilder& applied, const WindowBuilder& wanted) override {
        inner_->update_window(id, applied, wanted);
    }
    void destroy_window(ViewportId id) override { inner_->destroy_window(id); }
    void command(ViewportId id, const WindowCommand& cmd) override { inner_->command(id, cmd); }
    ViewportInfo info(ViewportId id) const override { return inner_->info(id); }
    std::vector<Event> take_events(ViewportId id) override {
        auto events = inner_->take_events(id);
        if (id == Context::root()) {
            events.insert(events.end(), queued_.begin(), queued_.end());
            queued_.clear();
        }
        return events;
    }
    bool has_events() const override { return !queued_.empty() || inner_->has_events(); }
    void wait_events(std::optional<platform::Clock::SteadyTime> deadline) override {
        inner_->wait_events(deadline);
    }
    void wake() override { inner_->wake(); }
    void present(ViewportId id, const FrameOutput& frame) override {
        const auto t0 = Clock::now();
        inner_->present(id, frame);
        present_ms_ += ms_since(t0);
    }
    void set_clipboard(std::string text) override { inner_->set_clipboard(std::move(text)); }
    void set_cursor(ViewportId id, CursorIcon icon) override { inner_->set_cursor(id, icon); }
    std::vector<Monitor> monitors() const override { return inner_->monitors(); }
    float default_native_ppp() const override { return inner_->default_native_ppp(); }

  private:
    std::unique_ptr<Platform> inner_;
    std::vector<Event> queued_;
    double present_ms_ = 0;
    std::uint64_t calls_seen_ = gl::draw_calls_made();
};

// The window side the passes run on: GLFW on a private Xvfb when one can be had (llvmpipe), else headless.
struct WindowSide {
#ifdef KZO_BENCH_XVFB
    std::optional<kzo::testing::XvfbDisplay> display;
    std::optional<kzo::testing::XvfbDisplay::ProcessDisplay> in_process;
#endif
    GlfwPlatform* glfw = nullptr;
    std::string why_headless;

    std::unique_ptr<Platform> make(bool headless) {
        if (headless) {
            why_headless = "asked for";
            return std::make_unique<HeadlessPlatform>();
        }
#ifdef KZO_BENCH_XVFB
        auto d = kzo::testing::XvfbDisplay::start({.width = 1280, .height = 800, .window_manager = false});
        if (!d) {
            why_headless = d.error();
            return std::make_unique<HeadlessPlatform>();
        }
        display.emplace(std::move(*d));
        in_process.emplace(display->name());
        // The software renderer, as the program's fallback draws.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        auto p = GlfwPlatform::create();
        if (!p) {
            why_headless = p.error();
            return std::make_unique<HeadlessPlatform>();
        }
        glfw = p->get();
        return std::move(*p);
#else
        why_headless = "built without the Xvfb support";
        return std::make_unique<HeadlessPlatform>();
#endif
    }
};

struct Part {
    bool drawn = false;  // into a window: headless presents only record
    std::vector<double> passes, draws, calls;

    void run(Context& ctx, TimedPlatform& platform, const std::function<void(Ui&)>& body) {
        const auto t0 = Clock::now();
        ctx.run_pass(body);
        const double total = ms_since(t0);
        const double draw = platform.take_present_ms();
        const auto made = platform.take_draw_calls();
        passes.push_back(total - draw);
        // A pass whose mesh did not change presents nothing.
        if (draw > 0 && drawn) {
            draws.push_back(draw);
            calls.push_back(static_cast<double>(made));
        }
    }
    void print(const char* what, std::size_t worst) const {
        std::printf("list scroll, %s: pass p50 %.3f ms  p99 %.3f ms", what, percentile(passes, 0.5),
                    percentile(passes, 0.99));
        if (!draws.empty())
            std::printf("  draw and swap p50 %.3f ms  p99 %.3f ms (%zu draws, p50 %.0f calls a frame)",
                        percentile(draws, 0.5), percentile(draws, 0.99), draws.size(),
                        percentile(calls, 0.5));
        std::printf("\n");
        if (worst == 0) return;
        std::vector<std::size_t> order(passes.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return passes[a] > passes[b]; });
        std::printf("  slowest passes:");
        for (std::size_t i = 0; i < std::min(worst, order.size()); ++i)
            std::printf(" #%zu %.2f", order[i], passes[order[i]]);
        std::printf("\n");
    }
};

// The passes that first show the list copy what the formatted columns show; the worker makes them.
void make_ahead(Bench& b) {
    std::vector<double> slices;
    for (bool more = true; more;) {
        const auto t0 = Clock::now();
        more = b.follow_ahead();
        slices.push_back(ms_since(t0));
    }
    const auto t0 = Clock::now();
    b.ahead.wait();
    std::printf(
        "formatted columns made ahead: copied over %zu passes (at most %.2f ms a pass), made off the "
        "window's thread in %.1f ms more\n",
        slices.size(), *std::max_element(slices.begin(), slices.end()), ms_since(t0));
}

// The rebuilds after a sort click and letters typed, the formatted columns made ahead and then by the pass.
void print_rebuilds(Bench& b) {
    b.view.sort = app::SortSpec{app::kFileNameColumn, true};
    std::printf("rebuild after a sort click: %.1f ms\n", b.update().value_or(0));
    b.view.sort = app::SortSpec{app::kFileNameColumn, false};
    std::printf("rebuild after a second click there (descending): %.1f ms\n", b.update().value_or(0));
    b.view.sort = app::SortSpec{app::kSaveToColumn, true};
    std::printf("rebuild after a sort click on Save To (keys made by the pass): %.1f ms\n",
                b.update().value_or(0));
    b.view.sort = app::SortSpec{app::kFileNameColumn, true};
    (void)b.update();
    b.view.filters[app::kFileNameColumn] = app::ColumnFilter::contains("a");
    std::printf("rebuild after a filter letter: %.1f ms\n", b.update().value_or(0));
    b.view.filters[app::kFileNameColumn] = app::ColumnFilter::contains("ar");
    std::printf("rebuild after a second letter: %.1f ms\n", b.update().value_or(0));
    b.view.filters[app::kFileNameColumn] = app::ColumnFilter::contains("a");
    std::printf("rebuild after a letter taken back: %.1f ms\n", b.update().value_or(0));
    b.view.sort.reset();
    std::printf("rebuild after the sort is taken off, filtered: %.1f ms\n", b.update().value_or(0));
    b.view.sort = app::SortSpec{app::kSizeColumn, false};
    std::printf("rebuild after a sort click on Size, filtered: %.1f ms\n", b.update().value_or(0));
    b.view.filters[app::kSizeColumn] = app::ColumnFilter::contains("m");
    std::printf("rebuild after a letter in the Size filter (cells made ahead): %.1f ms\n",
                b.update().value_or(0));
    b.view.filters[app::kSizeColumn] = app::ColumnFilter::contains("mb");
    std::printf("rebuild after a second letter there: %.1f ms\n", b.update().value_or(0));
    const auto first_letters = [&b](const char* how) {
        for (const auto& [column, letter, name] :
             {std::tuple{app::kAddedColumn, "2", "Added"}, std::tuple{app::kSaveToColumn, "o", "Save To"}}) {
            b.view.visible[column] = true;
            b.view.filters[column] = app::ColumnFilter::contains(letter);
            std::printf("rebuild after a letter in the %s filter (%s): %.1f ms\n", name, how,
                        b.update().value_or(0));
        }
    };
    first_letters("cells made ahead");
    std::printf(
        "cache bytes per download: %zu (formatted rows kept: %zu), sorted orders and text keys kept: %zu, "
        "kept "
        "filter: %zu (of which made ahead and shared: %zu)\n",
        b.cache.bytes_per_item(), b.cache.formatted_rows(), b.orders.bytes() / kItems,
        b.kept.bytes() / kItems, b.ahead.bytes() / kItems);
    // The same letters when the list changed just before them: the pass makes the cells itself.
    b.made_ahead = false;
    b.view.filters = {};
    ++b.revision;
    (void)b.update();
    const auto sort = b.view.sort;
    b.view.sort = app::SortSpec{app::kFileNameColumn, true};
    std::printf("rebuild after a sort click (keys made by the pass): %.1f ms\n", b.update().value_or(0));
    b.view.sort = sort;
    (void)b.update();
    b.view.filters[app::kSizeColumn] = app::ColumnFilter::contains("m");
    std::printf("rebuild after a letter in the Size filter (cells made by the pass): %.1f ms\n",
                b.update().value_or(0));
    first_letters("cells made by the pass");
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t worst = 0;
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) headless = true;
        if (std::strcmp(argv[i], "--worst") == 0 && i + 1 < argc)
            worst = static_cast<std::size_t>(std::atoi(argv[++i]));
    }
    ContextOptions options;
    options.root_size = {1280, 800};
    WindowSide side;
    auto owned = std::make_unique<TimedPlatform>(side.make(headless));
    TimedPlatform& platform = *owned;
    Context ctx(std::move(owned), options);
    if (side.glfw != nullptr) {
        side.glfw->attach(ctx);
        std::printf("renderer: %s\n", side.glfw->renderer_name().c_str());
    } else {
        std::printf("headless, nothing drawn: %s\n", side.why_headless.c_str());
    }
    if (auto defs = font_definitions_from_file(kDefaultFontFile)) ctx.fonts().set_fonts(std::move(*defs));
    Bench b;
    make_ahead(b);
    const std::function<void(Ui&)> body = [&b](Ui& ui) { b.frame(ui); };
    // The list clamps the offset: what it keeps of a far one is the last row's.
    b.gestures.scroll_y = 1e9f;
    ctx.run_pass(body);
    (void)platform.take_present_ms();
    const float end = b.gestures.scroll_y;
    Part thumb;
    thumb.drawn = side.glfw != nullptr;
    for (int i = 0; i <= 600; ++i) {
        b.gestures.scroll_y = end * static_cast<float>(i) / 600.0f;
        thumb.run(ctx, platform, body);
    }
    thumb.print("thumb end to end", worst);
    Part wheel;
    wheel.drawn = side.glfw != nullptr;
    // From the middle, so every notch of every burst moves the rows.
    b.gestures.scroll_y = std::round(end / 2);
    platform.push(Event{Event::Moved{{400, 400}}, 0});
    for (int burst = 0; burst < 20; ++burst) {
        for (int notch = 0; notch < 15; ++notch) {
            platform.push(Event{Event::Wheel{WheelUnit::Line, {0, burst % 2 == 0 ? -1.0f : 1.0f}, {}}, 0});
            wheel.run(ctx, platform, body);
        }
    }
    wheel.print("wheel bursts", worst);
    print_rebuilds(b);
    return 0;
}

// How long one pass of a busy dialog takes, and whether scrolling it leaks. The page: a dialog in the dialog
// host, 900 x 1200 pt in a 600 x 400 window (both scroll bars), 60 kit widgets and 100 cached images, the
// pane scrolled by the wheel every pass. Reports p50 and p99 of a pass (the ui closure, then tessellation)
// and of drawing it through the GL renderer (llvmpipe where Mesa picks it), then the heap growth over 10,000
// scrolling passes. Goals: p50 under 2 ms, p99 under 4 ms, growth under 1 MiB. Also the raw painter (1,000
// shapes and 200 text runs) as before, and 60 list rows of file-type icons and status marks. Then the
// download windows over a real core (its files in a fresh temporary folder): a pass with a download's File
// Properties window, with its Connection settings window over it, with the Columns window, with the
// category editor, and with a group's "Downloads complete" window, each alone (same goals). And the RSS
// feeds window's Download rules tab over 10 feeds of 200 articles each with a regular-expression rule
// selected, its preview matched every pass (same goals; the rule's expressions compiled once). And the row
// list over 100,000 rows against the same list over 1,000 (both beyond the 300 rows screen readers get),
// scrolled every pass: only the visible rows are painted, so the pass stays near the shorter list's (ratio
// goal under 1.5; same p50 and p99 goals). And the ZIP preview's body over a listing of 100,000 entries
// against one of 1,000: its rows are built once when the listing arrives (that time is shown), and a pass,
// scrolled every pass, stays near the shorter listing's (same goals). And Add torrent over a torrent of
// 100,000 files in 1,000 folders (its tree built once; as it opens, then with every folder open) and the
// video window over a playlist part of 20,000 entries, all scrolled every pass (same goals). And a torrent
// download's files window over 100,000 files against one over 1,000, wheeled every pass (same goals, ratio
// goal under 1.5). And the Options pairing window with its QR code, its count-down moving every pass (same
// goals), and each of the Options window's other sub-windows open over it, one at a time (same goals).
// Built as kzo_bench_ui_pass with the release tree; a benchmark reports, it fails nothing.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/app_core.hpp"
#include "app/core/shutdown.hpp"
#include "app/window/dialogs/categories/category_editor_window.hpp"
#include "app/window/dialogs/columns/columns_window.hpp"
#include "app/window/dialogs/complete/group_done_window.hpp"
#include "app/window/dialogs/download/zip_preview_dialog.hpp"
#include "app/window/dialogs/helpers/helpers_window.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/dialogs/options/subwindows/pairing_window.hpp"
#include "app/window/dialogs/properties/properties_window.hpp"
#include "app/window/dialogs/rss/rss_window.hpp"
#include "app/window/dialogs/setup/extension_page.hpp"
#include "app/window/dialogs/torrent/add_torrent_window.hpp"
#include "app/window/dialogs/torrent/torrent_files_window.hpp"
#include "app/window/dialogs/video/video_window.hpp"
#include "app/windowed/core_window_model.hpp"
#include "ui/core/context.hpp"
#include "ui/gl/renderer.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/icons/file_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/radio_button.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/row_list.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/platform/headless_platform.hpp"

namespace {

using namespace kzo::ui;
using namespace kzo::window;
using Clock = std::chrono::steady_clock;

constexpr Vec2 kWindow{600, 400};
constexpr Vec2 kContent{900, 1200};

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void report(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-32s p50 %.3f ms  p99 %.3f ms  (%zu samples)\n", what, v[v.size() / 2],
                v[v.size() * 99 / 100], v.size());
}

std::size_t heap_in_use() {
    return mallinfo2().uordblks;
}

ImageBytes icon_bytes(int i) {
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)"
                            R"(<rect x="1" y="1" width="14" height="14" rx="3" fill="#)" +
                            std::to_string(100000 + i * 7919 % 800000) + R"("/></svg>)";
    return std::make_shared<const std::vector<std::uint8_t>>(svg.begin(), svg.end());
}

struct Page {
    std::vector<ImageBytes> icons;
    std::vector<std::string> addresses;
    std::vector<std::string> labels;
    bool checks[20] = {};
    int chosen = 0;
    int ready = 0;

    Page() {
        for (int i = 0; i < 100; ++i) {
            icons.push_back(icon_bytes(i));
            addresses.push_back("bytes://kzo/bench/icon-" + std::to_string(i) + ".svg");
        }
        for (int i = 0; i < 10; ++i)
            labels.push_back("Label " + std::to_string(i) + ": file-" + std::to_string(i * 7) + ".zip");
    }

    void body(Ui& ui, Vec2 o) {
        Context& ctx = ui.ctx();
        for (int i = 0; i < 20; ++i) {
            const float y = o.y + 10 + 30 * static_cast<float>(i);
            push_button(ui, Rect::from_size({o.x + 10, y}, {75, 23}), "Button " + std::to_string(i),
                        i == 0 ? ButtonKind::Default : ButtonKind::Normal, i == 0);
            check_box(ui, o.x + 100, y + 4, checks[i], "Check " + std::to_string(i));
        }
        for (int i = 0; i < 10; ++i) {
            const float y = o.y + 620 + 24 * static_cast<float>(i);
            if (radio_button(ui, o.x + 10, y, chosen == i, "Choice " + std::to_string(i)).clicked())
                chosen = i;
            Painter p = ui.painter();
            paint_text_block(ctx, p, o.x + 200, y, layout_text(ctx, ui_font(), labels[i], kBlack), kBlack);
        }
        ready = 0;
        Painter p = ui.painter();
        for (int i = 0; i < 100; ++i) {
            const auto image = ctx.images().get(addresses[i], icons[i], 16, 16);
            if (!image.texture) continue;
            ++ready;
            const float x = o.x + 300 + 24 * static_cast<float>(i % 20),
                        y = o.y + 40 + 24 * static_cast<float>(i / 20);
            p.image(*image.texture, Rect::from_size({x, y}, {16, 16}), Rect{{0, 0}, {1, 1}}, kWhite);
        }
    }

    void operator()(Ui& root) {
        WindowBuilder b;
        b.title = "Bench";
        b.inner_size = kWindow;
        DialogRequest req = dialog_request("Bench", kContent);
        req.width = kWindow.x;
        (void)show_dialog(root, "bench", b, req, [&](Ui& ui, float, float x, float y) {
            body(ui, {x, y});
            return 0;
        });
    }
};

// One wheel notch over the pane each pass, down for a while and then back up, so offsets keep changing.
void push_wheel(HeadlessPlatform& platform, int pass) {
    const ViewportId vp = dialog_window_id("bench");
    platform.push_event(vp, Event{Event::Moved{{200, 200}}, 0});
    platform.push_event(
        vp, Event{Event::Wheel{WheelUnit::Line, {0, (pass / 40) % 2 == 0 ? -1.0f : 1.0f}, {}}, 0});
}

void dialog_page() {
    auto owned = std::make_unique<HeadlessPlatform>();
    HeadlessPlatform& platform = *owned;
    Context ctx(std::move(owned), ContextOptions{.root_size = {200, 100}, .root_title = "Bench main"});
    Page page;
    auto ui = [&](Ui& root) { page(root); };
    // Until every image has been decoded and uploaded.
    for (int i = 0; i < 400 && page.ready < 100; ++i) {
        ctx.run_pass(ui);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("images ready: %d of 100\n", page.ready);
    auto renderer = gl::Renderer::create_headless();
    if (!renderer) std::printf("no renderer: %s\n", renderer.error().c_str());
    std::vector<double> passes, draws;
    const ViewportId vp = dialog_window_id("bench");
    float lowest = 0;
    for (int i = 0; i < 1000; ++i) {
        push_wheel(platform, i);
        const auto t0 = Clock::now();
        ctx.run_pass(ui);
        passes.push_back(ms(Clock::now() - t0));
        if (const Vec2* pane = ctx.memory().get<Vec2>(dialog_base("bench").with("pane")))
            lowest = std::max(lowest, pane->y);
        if (!renderer || i % 5 != 0) continue;
        const auto mesh = ctx.mesh(vp);
        const auto t1 = Clock::now();
        (void)(*renderer)->render_to_image(*mesh, static_cast<int>(kWindow.x), static_cast<int>(kWindow.y),
                                           ctx.fonts().atlas(), ctx.textures().snapshot(), kWhite);
        draws.push_back(ms(Clock::now() - t1));
    }
    std::printf("the pane scrolled down to %.0f pt and back\n", lowest);
    report("dialog pass (ui + tessellation)", passes);
    if (renderer) {
        std::printf("renderer: %s\n", (*renderer)->renderer_name().c_str());
        report("dialog draw and read back", draws);
    }
    const std::size_t before = heap_in_use();
    for (int i = 0; i < 10000; ++i) {
        push_wheel(platform, i);
        ctx.run_pass(ui);
    }
    const std::size_t after = heap_in_use();
    std::printf("heap growth over 10000 scrolling passes: %+.1f KiB (goal under 1024 KiB)\n",
                (static_cast<double>(after) - static_cast<double>(before)) / 1024.0);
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

void raw_painter() {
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
    report("raw pass (ui + tessellation)", passes);
    measure_icon_rows(ctx, texts);
    auto renderer = gl::Renderer::create_headless();
    if (!renderer) return;
    std::vector<double> draws;
    for (int i = 0; i < 100; ++i) {
        const auto mesh = ctx.mesh(Context::root());
        const auto t0 = Clock::now();
        (void)(*renderer)->render_to_image(*mesh, 1280, 800, ctx.fonts().atlas(), ctx.textures().snapshot(),
                                           kWhite);
        draws.push_back(ms(Clock::now() - t0));
    }
    report("raw draw and read back", draws);
}

class CountedRows : public RowModel {
  public:
    explicit CountedRows(std::size_t n) : n_(n) {}
    std::size_t count() const override { return n_; }
    std::string name(std::size_t row) const override { return "file-" + std::to_string(row) + ".zip"; }

  private:
    std::size_t n_;
};

// Passes of a typed row list of `n` rows in a 600 x 400 window, moved a few rows every pass over its first
// thousand; the p50, and
// the most rows painted in one pass.
double row_list_passes(std::size_t n, const char* what, std::size_t& most_painted) {
    ContextOptions options;
    options.root_size = {600, 400};
    Context ctx(std::make_unique<HeadlessPlatform>(), options);
    if (auto defs = font_definitions_from_file(kDefaultFontFile)) ctx.fonts().set_fonts(std::move(*defs));
    CountedRows rows(n);
    RowListState state;
    state.label = "Files";
    std::size_t painted = 0;
    const RowPainter paint = [&](Ui& ui, std::size_t row, Rect r, const RowLook&) {
        ++painted;
        (void)caption_at(ui, r.min.x + 4, r.min.y + 13, rows.name(row), kBlack);
    };
    std::vector<double> passes;
    most_painted = 0;
    for (int frame = 0; frame < 1300; ++frame) {
        // The same stretch of rows in either list: only the count differs.
        state.first = (static_cast<std::size_t>(frame) * 7) % 960;
        painted = 0;
        const auto t0 = Clock::now();
        ctx.run_pass([&](Ui& ui) {
            (void)typed_row_list(ui, "bench", Rect::from_size({10, 10}, {580, 380}), 17, state, rows, paint);
        });
        if (frame >= 300) passes.push_back(ms(Clock::now() - t0));
        most_painted = std::max(most_painted, painted);
    }
    std::vector<double> sorted = passes;
    std::sort(sorted.begin(), sorted.end());
    report(what, std::move(passes));
    return sorted[sorted.size() / 2];
}

void row_list_rows() {
    std::size_t short_painted = 0, long_painted = 0;
    const double short_p50 = row_list_passes(1000, "row list, 1,000 rows", short_painted);
    const double long_p50 = row_list_passes(100000, "row list, 100,000 rows", long_painted);
    std::printf("rows painted in a pass: %zu of 1,000, %zu of 100,000\n", short_painted, long_painted);
    std::printf("100,000 rows against 1,000: p50 ratio %.2f (goal under 1.5)\n", long_p50 / short_p50);
}

// A listing of `n` deflated files in ten folders.
kzo::extract::ZipListing zip_listing(std::size_t n) {
    kzo::extract::ZipListing listing;
    listing.entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        kzo::extract::ZipEntry e;
        e.name = "folder-" + std::to_string(i % 10) + "/entry-" + std::to_string(i) + ".txt";
        e.size = 1000 + i;
        e.compressed_size = 400 + i / 2;
        e.method = 8;
        e.date = static_cast<std::uint16_t>(((2024 - 1980) << 9) | (3 << 5) | 5);
        e.time = static_cast<std::uint16_t>((9 << 11) | (41 << 5) | 3);
        listing.entries.push_back(std::move(e));
    }
    listing.archive_size = 500 * n;
    return listing;
}

// The preview's body over `n` entries, wheeled down and up every pass; its p50.
double zip_preview_passes(std::size_t n, const char* what) {
    ContextOptions options;
    options.root_size = kZipPreviewSize;
    options.root_title = "zip-preview";
    Context ctx(std::make_unique<HeadlessPlatform>(), options);
    if (auto defs = font_definitions_from_file(kDefaultFontFile)) ctx.fonts().set_fonts(std::move(*defs));
    ZipPreviewState state;
    state.window_id = "zip-preview";
    state.file_name = "archive.zip";
    state.first_ticks = 3;
    state.slot = std::make_shared<kzo::app::ZipListingSlot>();
    state.slot->answer = zip_listing(n);
    const auto t0 = Clock::now();
    take_zip_listing(state, kzo::model::Regional{});
    std::printf("%s: rows built once in %.1f ms\n", what, ms(Clock::now() - t0));
    auto* platform = static_cast<HeadlessPlatform*>(&ctx.platform());
    std::vector<double> passes;
    for (int frame = 0; frame < 1300; ++frame) {
        platform->push_event(Context::root(), Event{Event::Moved{{200, 150}}, 0});
        platform->push_event(
            Context::root(),
            Event{Event::Wheel{WheelUnit::Line, {0, (frame / 40) % 2 == 0 ? -1.0f : 1.0f}, {}}, 0});
        const auto start = Clock::now();
        ctx.run_pass([&](Ui& ui) { (void)show_zip_preview(state, ui, ui.max_rect()); });
        if (frame >= 300) passes.push_back(ms(Clock::now() - start));
    }
    std::vector<double> sorted = passes;
    std::sort(sorted.begin(), sorted.end());
    report(what, std::move(passes));
    return sorted[sorted.size() / 2];
}

void zip_preview_rows() {
    const double short_p50 = zip_preview_passes(1000, "zip preview, 1,000 entries");
    const double long_p50 = zip_preview_passes(100000, "zip preview, 100,000 entries");
    std::printf("100,000 entries against 1,000: p50 ratio %.2f (goal under 1.5)\n", long_p50 / short_p50);
}

// The torrent files window's body over `n` files of a torrent, wheeled down and up every pass; its p50.
double torrent_files_passes(std::size_t n, const char* what) {
    ContextOptions options;
    options.root_size = {kTorrentFilesWidth, kTorrentFilesHeight};
    options.root_title = "torrent-files";
    Context ctx(std::make_unique<HeadlessPlatform>(), options);
    if (auto defs = font_definitions_from_file(kDefaultFontFile)) ctx.fonts().set_fonts(std::move(*defs));
    TorrentFilesState state;
    state.id = 1;
    state.folder = "/tmp/Torrents/Archive";
    state.heading = "Archive  (" + std::to_string(n) + " files)";
    state.files.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        state.files.push_back({"part " + std::to_string(i / 100) + "/file " + std::to_string(i) + ".bin",
                               1000 + i, i, i % 5 != 0, (1000 + i) / 2});
    auto* platform = static_cast<HeadlessPlatform*>(&ctx.platform());
    std::vector<double> passes;
    for (int frame = 0; frame < 1300; ++frame) {
        platform->push_event(Context::root(), Event{Event::Moved{{200, 150}}, 0});
        platform->push_event(
            Context::root(),
            Event{Event::Wheel{WheelUnit::Line, {0, (frame / 40) % 2 == 0 ? -1.0f : 1.0f}, {}}, 0});
        FilesOpen open;
        const auto start = Clock::now();
        ctx.run_pass([&](Ui& ui) { (void)show_torrent_files(state, ui, ui.max_rect(), open); });
        if (frame >= 300) passes.push_back(ms(Clock::now() - start));
    }
    std::vector<double> sorted = passes;
    std::sort(sorted.begin(), sorted.end());
    report(what, std::move(passes));
    return sorted[sorted.size() / 2];
}

void torrent_files_rows() {
    const double short_p50 = torrent_files_passes(1000, "torrent files, 1,000 rows");
    const double long_p50 = torrent_files_passes(100000, "torrent files, 100,000 rows");
    std::printf("100,000 rows against 1,000: p50 ratio %.2f (goal under 1.5)\n", long_p50 / short_p50);
}

// The face of a core without a window: nothing to draw, open or tell.
struct QuietFace : kzo::app::AppFace {
    void request_repaint() override {}
    void request_window(const kzo::app::WindowRequest&) override {}
    void post_notice(const kzo::app::Notice&) override {}
};

// One window's step alone, once it is open: 1,000 passes after 50 to settle.
void measure_window(const char* what, const std::function<void(CoreWindowModel&, WindowsState&)>& open,
                    const std::function<void(CoreWindowModel&, WindowsState&, Ui&)>& step,
                    kzo::app::AppCore& core, Vec2 root_size = {200, 100}) {
    Context ctx(std::make_unique<HeadlessPlatform>(),
                ContextOptions{.root_size = root_size, .root_title = "Bench main"});
    if (auto defs = font_definitions_from_file(kDefaultFontFile)) ctx.fonts().set_fonts(std::move(*defs));
    CoreWindowModel door(core);
    WindowsState windows;
    open(door, windows);
    auto ui = [&](Ui& root) { step(door, windows, root); };
    for (int i = 0; i < 50; ++i) ctx.run_pass(ui);
    ctx.images().wait_idle(std::chrono::seconds(10));
    for (int i = 0; i < 5; ++i) ctx.run_pass(ui);
    const std::size_t open_windows = ctx.open_windows().size();
    std::vector<double> passes;
    for (int i = 0; i < 1000; ++i) {
        const auto t0 = Clock::now();
        ctx.run_pass(ui);
        passes.push_back(ms(Clock::now() - t0));
    }
    std::printf("%s: %zu window(s) beside the main one\n", what, open_windows - 1);
    report(what, passes);
}

kzo::model::Item bench_item(std::uint64_t id, const std::filesystem::path& folder) {
    kzo::model::Item item;
    item.id = id;
    item.url = "https://downloads.example/release/kzo-setup-" + std::to_string(id) + ".exe";
    item.file_name = "kzo-setup-" + std::to_string(id) + ".exe";
    item.dest = folder / item.file_name;
    item.status = id == 3 ? kzo::model::DownloadStatus::Error : kzo::model::DownloadStatus::Complete;
    item.size = 734003200;
    item.downloaded = 734003200;
    item.description = "Installer";
    item.own.headers = {{"X-Trace", "on"}};
    return item;
}

// The browser extension page over five browsers (same goals): the status is asked on an "asked" thread about
// once a second, so a pass reads no manifest and no "extension-seen" file.
void extension_page_rows(kzo::app::AppCore& core) {
    using kzo::platform::InstalledBrowser;
    auto [sender, receiver] = kzo::platform::make_channel<kzo::app::BrowserList>();
    sender.send({InstalledBrowser{"Mozilla Firefox", "/usr/bin/firefox"},
                 InstalledBrowser{"Google Chrome", "/usr/bin/google-chrome"},
                 InstalledBrowser{"Chromium", "/usr/bin/chromium"},
                 InstalledBrowser{"Microsoft Edge", "/usr/bin/microsoft-edge"},
                 InstalledBrowser{"Brave", "/usr/bin/brave-browser"}});
    kzo::app::OwnedThreads threads;  // joined before the page goes
    auto page = std::make_shared<kzo::app::ExtensionPageState>(
        kzo::app::extension_page_state(threads, std::move(receiver), kzo::app::extension_status_answer));
    measure_window(
        "pass: extension page, five browsers", [](CoreWindowModel&, WindowsState&) {},
        [page](CoreWindowModel& d, WindowsState&, Ui& root) {
            refresh_extension_page(*page, d, root.ctx());
            bool safari = false;
            (void)extension_page(*page, root, root.max_rect().min.x, root.max_rect().min.y, 12, safari);
        },
        core, {520, 300});
    threads.join_all();
}

void download_windows(kzo::app::AppCore& core) {
    using kzo::app::WindowKind;
    const auto properties = [](CoreWindowModel&, WindowsState& w) {
        w.waiting.push_back({WindowKind::Properties, 1});
    };
    const auto props_step = [](CoreWindowModel& d, WindowsState& w, Ui& root) {
        properties_step(d, w, root);
    };
    measure_window("pass: File Properties", properties, props_step, core);
    measure_window(
        "pass: with Connection settings",
        [&](CoreWindowModel& d, WindowsState& w) {
            properties(d, w);
            w.waiting.push_back(kzo::app::named_window("properties-connection"));
        },
        props_step, core);
    measure_window(
        "pass: Columns",
        [](CoreWindowModel&, WindowsState& w) { w.waiting.push_back({WindowKind::Columns}); },
        [](CoreWindowModel& d, WindowsState& w, Ui& root) { columns_window_step(d, w, root); }, core);
    measure_window(
        "pass: category editor",
        [](CoreWindowModel& d, WindowsState&) {
            d.run(kzo::app::Command::plain(kzo::app::CommandKind::AddCategory), std::nullopt);
        },
        [](CoreWindowModel& d, WindowsState& w, Ui& root) { (void)category_editor_step(d, w, root); }, core);
    measure_window(
        "pass: Downloads complete (a group)",
        [](CoreWindowModel& d, WindowsState&) {
            d.main_window().sample_group_report({1, 2}, {3});
        },
        [](CoreWindowModel& d, WindowsState& w, Ui& root) { (void)group_done_windows(d, w, root); }, core);
    // The Helpers window over its four rows (same goals): they come from one scan on a thread, so a pass
    // reads no file.
    measure_window(
        "pass: Helpers, four rows",
        [](CoreWindowModel&, WindowsState& w) { w.waiting.push_back(kzo::app::named_window("helpers")); },
        [](CoreWindowModel& d, WindowsState& w, Ui& root) { helpers_windows_step(d, w, root); }, core);
    extension_page_rows(core);
}

// What a page's button hands over for `kind`, from the window's working copy.
OptionsSubwindow options_request(OptionsSubwindow::Kind kind, const kzo::model::Settings& edited) {
    using Kind = OptionsSubwindow::Kind;
    OptionsSubwindow r;
    r.kind = kind;
    if (kind == Kind::Dns) r.dns = kzo::app::dns_dialog_state(edited);
    if (kind == Kind::Login) r.login = kzo::app::new_login_state();
    if (kind == Kind::Panels) r.panels = kzo::app::panels_request(edited);
    if (kind == Kind::SiteRules) r.rules.rows = kzo::app::site_rule_rows(edited);
    if (kind == Kind::Exception || kind == Kind::Keys || kind == Kind::Test) r.text = "1";
    if (kind == Kind::Progress) r.text = "10";
    if (kind == Kind::ArchivePasswords) r.text = edited.archive_passwords;
    return r;
}

// Each sub-window over the Options window: asked for once the Options window is open, then kept open.
void options_subwindow_rows(kzo::app::AppCore& core) {
    using Kind = OptionsSubwindow::Kind;
    const std::pair<const char*, Kind> kinds[] = {
        {"pass: Options + site login", Kind::Login},
        {"pass: Options + exception", Kind::Exception},
        {"pass: Options + Download panels", Kind::Panels},
        {"pass: Options + Keys", Kind::Keys},
        {"pass: Options + progress choice", Kind::Progress},
        {"pass: Options + browser test", Kind::Test},
        {"pass: Options + addresses", Kind::Addresses},
        {"pass: Options + DNS settings", Kind::Dns},
        {"pass: Options + Add an account", Kind::Account},
        {"pass: Options + archive passwords", Kind::ArchivePasswords},
        {"pass: Options + Site rules", Kind::SiteRules},
        {"pass: Options + certificates", Kind::AllowedCerts},
    };
    for (const auto& [what, kind] : kinds) {
        bool asked = false;
        measure_window(
            what,
            [](CoreWindowModel&, WindowsState& w) { w.waiting.push_back({kzo::app::WindowKind::Options}); },
            [&, kind = kind](CoreWindowModel& d, WindowsState& w, Ui& root) {
                if (OptionsState* s = open_options_state(root.ctx()); s != nullptr && !asked) {
                    s->request = options_request(kind, s->open.edited);
                    asked = true;
                }
                options_step(d, w, root);
            },
            core, {kOptionsWidth, kOptionsHeight});
    }
}

// 100,000 files in 1,000 folders of 100, as a torrent's listing.
kzo::app::TorrentListing hundred_thousand_files() {
    kzo::app::TorrentListing listing;
    listing.name = "Archive";
    listing.hash = std::string(40, 'b');
    listing.piece_length = 1 << 20;
    listing.files.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        listing.files.push_back(
            {"Archive\\part " + std::to_string(i / 100) + "\\file " + std::to_string(i) + ".bin",
             static_cast<std::uint64_t>(1000 + i), false});
    return listing;
}

// The bodies drawn in the main window as their secondary windows draw them, scrolled every pass.
void torrent_and_video_windows(kzo::app::AppCore& core) {
    auto torrent = std::make_shared<AddTorrentWindow>();
    torrent->state = kzo::app::new_add_torrent_state("", "/tmp/Torrents", {}, false);
    kzo::app::show_listing(torrent->state, hundred_thousand_files());
    std::size_t pass = 0;
    const auto add_torrent = [&](CoreWindowModel& d, WindowsState&, Ui& root) {
        torrent->tree_rows.first = (pass++ * 7) % 900;
        (void)show_open_torrent_dialog(root, d, *torrent, root.max_rect().min, false, Clock::now());
    };
    // As it opens (the 1,000 folders shut), then with every folder open.
    measure_window("pass: Add torrent, 100,000 files", [](CoreWindowModel&, WindowsState&) {}, add_torrent,
                   core, {kAddTorrentWidth, kAddTorrentHeight});
    std::fill(torrent->state.expanded.begin(), torrent->state.expanded.end(), true);
    measure_window("pass: Add torrent, all 1,000 folders open", [](CoreWindowModel&, WindowsState&) {},
                   add_torrent, core, {kAddTorrentWidth, kAddTorrentHeight});

    auto page = std::make_shared<kzo::app::VideoPage>();
    page->address = page->looked_up_address = "https://video.example.org/playlist";
    page->folder = page->video_folder = "/tmp/Video";
    page->helpers = kzo::app::VideoHelpers{};
    kzo::app::PlaylistPart part =
        kzo::app::new_playlist_part(20000, "A long course", {}, page->address, {}, {});
    for (std::uint64_t i = 1; i <= 20000; ++i) {
        part.entries.push_back({600.0 + static_cast<double>(i % 900),
                                "https://video.example.org/watch/" + std::to_string(i),
                                "Lesson " + std::to_string(i) + ": segmented downloads explained", i, false});
        part.ticked.push_back(i % 3 != 0);
        part.ticked_count += i % 3 != 0 ? 1 : 0;
    }
    page->playlist = std::move(part);
    measure_window(
        "pass: video window, 20,000 entries", [](CoreWindowModel&, WindowsState&) {},
        [&](CoreWindowModel& d, WindowsState&, Ui& root) {
            page->playlist->top = (pass++ * 7) % 19900;
            (void)video_dialog(root, d, *page, root.max_rect().min);
        },
        core, {kVideoWidth, video_window_height(*page)});
}

void download_windows() {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/kzo-bench-ui-pass-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    const fs::path folder(pattern);
    setenv("KZO_DATA_DIR", (folder / "data").c_str(), 1);
    setenv("KZO_SYSTEM_ICONS", "0", 1);
    fs::create_directories(folder / "Downloads");
    {
        auto runtime = std::make_shared<kzo::platform::Runtime>(
            kzo::platform::RuntimeOptions{"bench-rt", 2, "bench-blk", 2, {}});
        auto [tx, rx] = kzo::platform::make_channel<kzo::ipc::IpcItem>();
        kzo::app::BuildOptions options;
        options.list_path = folder / "downloads.json";
        options.default_download_folder = folder / "Downloads";
        options.startup_place = kzo::app::StartupPlace{folder / "autostart", "bench", folder / "program"};
        options.startup_place_given = true;
        kzo::model::LoadedList store;
        kzo::model::repair_loaded_list(store, kzo::model::kListFileVersion);
        store.settings.start_immediately = false;
        for (std::uint64_t id = 1; id <= 3; ++id) store.items.push_back(bench_item(id, folder / "Downloads"));
        store.next_id = 4;
        auto core =
            kzo::app::build_app_state(std::make_shared<QuietFace>(), runtime, std::move(rx), tx,
                                      std::move(store), kzo::app::StartMode::Shown, std::move(options));
        core->headless = false;
        download_windows(*core);
        torrent_and_video_windows(*core);
        options_subwindow_rows(*core);
        kzo::app::drop_app_core(std::move(core));
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// The rules tab's body alone in the main window: 10 feeds x 200 articles, the rule matching one in ten.
void rss_rules_tab() {
    Context ctx(std::make_unique<HeadlessPlatform>(),
                ContextOptions{.root_size = {kRssWidth, kRssHeight}, .root_title = "Bench main"});
    if (auto defs = font_definitions_from_file(kDefaultFontFile)) ctx.fonts().set_fonts(std::move(*defs));
    kzo::model::RssStore store;
    for (std::uint64_t f = 1; f <= 10; ++f) {
        kzo::model::Feed feed;
        feed.id = f;
        feed.url = "https://feeds.example/" + std::to_string(f) + ".xml";
        feed.title = "Feed " + std::to_string(f);
        feed.fetched = 1700000000;
        for (int a = 0; a < 200; ++a) {
            const std::string title = (a % 10 == 0 ? "Show " : "Other ") + std::string("S0") +
                                      std::to_string(1 + a % 9) + "E" + std::to_string(10 + a % 80) +
                                      " 1080p WEB";
            feed.articles.push_back(
                {title, title, "magnet:?xt=urn:btih:" + std::to_string(a), "", "", 1 << 30});
        }
        store.feeds.push_back(std::move(feed));
    }
    kzo::model::RssRule rule;
    rule.id = 11;
    rule.name = "Show";
    rule.enabled = true;
    rule.regex = true;
    rule.must = "^show s0[1-9]e\\d+";
    rule.must_not = "(?i)cam|ts\\b";
    store.rules.push_back(rule);
    store.next_id = 12;
    RssWindowState state = new_rss_window_state(store, true);
    const FeedReadings reading;
    const RssEditor edit = [&store](const kzo::app::RssEdit& change) {
        return kzo::app::apply_rss_edit(store, change);
    };
    auto ui = [&](Ui& root) {
        RssPageAction action;
        (void)rss_window(root, state, root.max_rect().min, store, reading, edit, action);
    };
    for (int i = 0; i < 50; ++i) ctx.run_pass(ui);
    ctx.images().wait_idle(std::chrono::seconds(10));
    std::vector<double> passes;
    for (int i = 0; i < 1000; ++i) {
        const auto t0 = Clock::now();
        ctx.run_pass(ui);
        passes.push_back(ms(Clock::now() - t0));
    }
    report("pass: RSS rules tab (2000 titles)", passes);
}

}  // namespace

// The pairing window's body in its own window, waiting for a phone: the link's QR code encoded and painted
// every pass, the time left falling each pass.
void pairing_window() {
    auto owned = std::make_unique<HeadlessPlatform>();
    Context ctx(std::move(owned), ContextOptions{.root_size = {200, 100}, .root_title = "Bench main"});
    if (auto defs = font_definitions_from_file(kDefaultFontFile)) ctx.fonts().set_fonts(std::move(*defs));
    kzo::app::PairingWindowView view{{"https://192.168.1.20:8463/"}, "00042017", 599, std::nullopt};
    std::shared_ptr<kzo::app::PairingCodeJob> job;
    const NewPairingCode new_code = [] { return std::make_shared<kzo::app::PairingCodeJob>(); };
    std::vector<double> passes;
    for (int frame = 0; frame < 1300; ++frame) {
        view.seconds_left = 599 - frame % 600;
        const auto start = Clock::now();
        ctx.run_pass([&](Ui& root) {
            WindowBuilder b;
            b.title = "Pair a device";
            b.inner_size = kPairingSize;
            DialogRequest req = dialog_request("Pair a device", kPairingSize);
            (void)show_dialog(root, "opt-pair", b, req, [&](Ui& ui, float, float x, float y) {
                return static_cast<int>(pairing_dialog(ui, view, job, {x, y}, new_code));
            });
        });
        if (frame >= 300) passes.push_back(ms(Clock::now() - start));
    }
    report("pairing window", std::move(passes));
}

int main() {
    dialog_page();
    raw_painter();
    row_list_rows();
    zip_preview_rows();
    torrent_files_rows();
    download_windows();
    rss_rules_tab();
    pairing_window();
    return 0;
}

// How long a pass of the window takes with eight download progress windows open over the real door on a
// core whose figures move every pass (each download's latest snapshot as the tick keeps it; the torrent's
// live data from a stand-in for the torrent services, as the session would hand it): six plain downloads (two
// with their connections shown), one of 128 connections with its segment map and connection rows shown, and
// one torrent of 50,000 files, 200,000 pieces and 500 peers with its tabs shown (the Files tab, then the
// Pieces tab). Reports p50 and p99 of a pass (every window's body, then tessellation, in the test harness)
// over 1,000 passes for each torrent tab, and of drawing the 128 connections' window through the GL renderer.
// Goals: p50 under 2 ms, p99 under 4 ms. Built as kzo_bench_ui_progress; a benchmark reports, it fails
// nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/core/app_core.hpp"
#include "app/core/ports/core_ports.hpp"
#include "app/window/dialogs/progress/progress_window.hpp"
#include "app/windowed/core_window_model.hpp"
#include "engine/request/send_request.hpp"
#include "ui/core/context.hpp"
#include "ui/gl/renderer.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace {

using namespace kzo::ui;
using namespace kzo::window;
using Clock = std::chrono::steady_clock;
namespace app = kzo::app;
namespace model = kzo::model;
namespace engine = kzo::engine;
namespace net = kzo::net;

constexpr std::uint64_t kSize = 1ULL << 32;
constexpr std::uint64_t kWide = 7;     // the download of 128 connections
constexpr std::uint64_t kTorrent = 8;  // the torrent

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void report(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-44s p50 %.3f ms  p99 %.3f ms  (%zu samples)\n", what, v[v.size() / 2],
                v[v.size() * 99 / 100], v.size());
}

// A run of `connections` connections, each its own segment, `done` bytes in.
engine::Snapshot run_of(std::uint64_t connections, std::uint64_t done) {
    engine::Snapshot s;
    s.state = engine::RunState::Downloading;
    s.size = kSize;
    s.bytes_done = done;
    s.speed = 8u << 20;
    const std::uint64_t part = kSize / connections;
    for (std::uint64_t i = 0; i < connections; ++i) {
        const std::uint64_t start = i * part;
        const std::uint64_t written = start + std::min(part, done / connections);
        s.segments.push_back({start, written, start + part});
        engine::ConnectionRow row;
        row.state = net::ConnectionState::Receiving;
        row.index = static_cast<std::uint32_t>(i);
        row.bytes = written - start;
        row.start = start;
        row.position = written;
        row.speed = 65536;
        s.rows.push_back(row);
    }
    return s;
}

app::TorrentTabData big_torrent() {
    app::TorrentTabData d;
    d.has_figures = true;
    d.downloaded = 1ULL << 34;
    d.live_peers = 500;
    d.known_peers = 2000;
    std::vector<app::TorrentFileRow> files;
    files.reserve(50000);
    for (std::uint64_t i = 0; i < 50000; ++i)
        files.push_back(
            {i, "Collection/part " + std::to_string(i / 1000) + "/file " + std::to_string(i) + ".dat",
             1ULL << 20, i % 7 != 0});
    d.files = std::make_shared<const std::vector<app::TorrentFileRow>>(std::move(files));
    d.file_done.assign(50000, 1ULL << 19);
    for (std::uint64_t i = 0; i < 500; ++i)
        d.peers.push_back({"198.51.100." + std::to_string(i % 250) + ":" + std::to_string(6881 + i),
                           std::string("Transfer 2.0"), i * 16384, i * 4096});
    d.trackers = {"http://192.0.2.5:6969/announce", "udp://192.0.2.5:6969"};
    d.have.assign(200000, 0);
    for (std::size_t i = 0; i < d.have.size(); i += 3) d.have[i] = 1;
    d.piece_length = 262144;
    return d;
}

// The torrent services' one answer the window asks for: the torrent's live data.
struct BenchServices : app::TorrentPort {
    app::TorrentTabData data = big_torrent();
    std::optional<app::TorrentTabData> torrent_tab_data(std::uint64_t id) override {
        if (id != kTorrent) return std::nullopt;
        return data;
    }
};

struct Bench {
    app::AppCore core;
    std::optional<CoreWindowModel> door;
    WindowsState windows;
    std::uint64_t step = 0;

    Bench() {
        core.settings = std::make_shared<const model::Settings>(model::default_settings());
        core.ports.torrents = std::make_shared<BenchServices>();
        for (std::uint64_t id = 1; id <= kTorrent; ++id) {
            model::Item item;
            item.id = id;
            item.status = model::DownloadStatus::Downloading;
            item.file_name = "download-" + std::to_string(id) + ".bin";
            item.url = "http://downloads.example.test/" + item.file_name;
            item.dest = "/srv/downloads/" + item.file_name;
            item.size = kSize;
            if (id == kTorrent) {
                model::TorrentSpec spec;
                spec.hash = "0123456789abcdef0123456789abcdef01234567";
                spec.folder = "/srv/downloads/Collection";
                item.torrent = spec;
            }
            core.add_item(std::move(item));
            app::ProgressWindowState w;
            w.id = id;
            w.details_shown = id == kWide || id == kTorrent || id <= 2;
            core.commands.starting.progress_windows.push_back(w);
        }
        door.emplace(core);
        move();
    }
    // New figures for every window, as a tick brings them.
    void move() {
        ++step;
        for (std::uint64_t id = 1; id <= kTorrent; ++id) {
            const std::uint64_t done = (step * 1048576 * id) % kSize;
            if (id != kTorrent) core.tick.runs[id].snapshot = run_of(id == kWide ? 128 : 4, done);
            core.edit(id, [&](model::Item& held) { held.downloaded = done; });
        }
    }
    void pass(Ui& root) { progress_windows_step(*door, windows, root, {}); }
};

std::vector<double> passes(kzo::ui::testing::Harness& h, Bench& b, int count) {
    const auto frame = [&](Ui& root) { b.pass(root); };
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        b.move();
        h.advance(std::chrono::milliseconds(16));
        const auto t0 = Clock::now();
        h.run(frame);
        out.push_back(ms(Clock::now() - t0));
    }
    return out;
}

}  // namespace

// One part alone when named ("files", "pieces" or "draw"), as for a profile of it.
int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    const auto runs = [&](const char* part) { return only.empty() || only == part; };
    setenv("KZO_SYSTEM_ICONS", "0", 1);
    kzo::ui::testing::Harness h({.gpu = false, .root_size = {200, 100}});
    Bench b;
    const auto frame = [&](Ui& root) { b.pass(root); };
    h.run(frame, 50);
    h.ctx().images().wait_idle(std::chrono::seconds(10));
    h.run(frame, 20);
    std::printf("windows open: %zu (the main one and eight progress windows)\n", h.open_windows().size());
    if (runs("files")) report("pass: 8 windows, the torrent's Files tab", passes(h, b, 1000));

    // The torrent's Pieces tab: its bar and its grid over 200,000 pieces.
    h.click_node("tab:Pieces");
    h.run(frame, 20);
    if (runs("pieces")) report("pass: 8 windows, the torrent's Pieces tab", passes(h, b, 1000));
    if (!runs("draw")) return 0;

    if (auto renderer = gl::Renderer::create_headless()) {
        std::vector<double> draws;
        const ViewportId vp = dialog_window_id(progress_window_name(kWide));
        for (int i = 0; i < 200; ++i) {
            b.move();
            h.run(frame);
            const auto mesh = h.ctx().mesh(vp);
            const auto t0 = Clock::now();
            (void)(*renderer)->render_to_image(
                *mesh, static_cast<int>(kProgressWidth), static_cast<int>(kProgressDetailsHeight + 32),
                h.ctx().fonts().atlas(), h.ctx().textures().snapshot(), kWhite);
            draws.push_back(ms(Clock::now() - t0));
        }
        std::printf("renderer: %s\n", (*renderer)->renderer_name().c_str());
        report("draw the 128 connections' window", draws);
    } else {
        std::printf("no renderer: %s\n", renderer.error().c_str());
    }
    return 0;
}

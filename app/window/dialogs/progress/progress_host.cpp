// The progress windows' step of the main window's frame: the copies each record keeps of outside facts, the
// rename check, the smoothed figures, the native window (title, size, minimize and hide), the body, and the
// one action per window carried out after all are drawn.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/progress/progress_texts.hpp"
#include "app/window/dialogs/progress/progress_window.hpp"
#include "app/window/door/running_figures.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/menu/caption.hpp"

namespace kzo::window {

namespace {

using K = app::ProgressActionKind;

std::vector<std::pair<std::uint64_t, std::uint64_t>> target_segments(const app::ProgressFacts& f,
                                                                     std::uint64_t done) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    if (!f.snapshot) {
        out.emplace_back(0, done);
        return out;
    }
    for (const engine::Segment& s : f.snapshot->segments)
        out.emplace_back(s.start, s.written > s.start ? s.written - s.start : 0);
    return out;
}

// Asks for the window's next frame as soon as the bar grows by a pixel, at most every 40 ms (80 ms while the
// main window shows too): the glide's frames draw this window alone.
void pace_repaints(Context& ctx, ViewportId window, const ProgressView& v, bool minimized, bool main_shown,
                   float ppp) {
    if (minimized || !v.facts.live_run || !v.item.size || *v.item.size == 0) return;
    const double pixels = static_cast<double>(ppp) * v.shown.rate / static_cast<double>(*v.item.size) * 511;
    if (pixels <= 0 || 1 / pixels >= 0.25) return;
    const double floor = main_shown ? 0.08 : 0.04;
    ctx.request_repaint_of(window, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::duration<double>(std::max(1 / pixels, floor))));
}

void refresh_copies(WindowModel& door, app::ProgressWindowState& w, ProgressHostFacts host, Context& ctx) {
    const auto settings = door.settings();
    w.keep_sharing = settings->torrent_keep_sharing;
    w.minimize_to_tray = settings->minimize_to_tray;
    w.tray_available = host.tray_present;
    w.main_shown = host.main_shown;
    const model::Item* item = door.find_item(w.id);
    if (item == nullptr) return;
    if (item->status == model::DownloadStatus::Complete) {
        w.rename_blocker.reset();
        return;
    }
    if (auto answer = door.progress().rename_blocker(w.id, [&ctx] { ctx.request_repaint(); }))
        w.rename_blocker = *answer;
}

// A window opened while "start minimized" is on is minimized once it shows; the mark goes once the user
// restores it.
void start_minimized(WindowModel& door, Context& ctx, app::ProgressWindowState& w,
                     const app::ProgressFacts& f, const ViewportInfo* info) {
    if (!f.start_minimized || info == nullptr) return;
    if (!w.minimize_sent) {
        if (!info->visible) return;
        WindowCommand minimize;
        minimize.kind = WindowCommand::Minimize;
        ctx.command(dialog_window_id(progress_window_name(w.id)), minimize);
        w.minimize_sent = true;
        ctx.request_repaint();
        return;
    }
    // Restored only once it was seen minimized: the command takes a frame or more to arrive.
    bool& seen = ctx.memory().get_or<bool>(Id::of("progress-seen-minimized", w.id));
    if (info->minimized) {
        seen = true;
    } else if (seen) {
        w.minimize_sent = false;
        seen = false;
        door.progress().progress_window_restored(w.id);
    }
}

struct WindowFrame {
    K action = K::None;
    bool minimized = false;
};

// The caption row of our own: close, maximize (off), minimize and, while a tray icon is there, the button
// that hides the window to it. Close gives Closed, hide gives Hidden, and so does minimize while a tray
// icon is there and minimize to tray is on; else minimize minimizes.
K progress_caption_row(Ui& ui, const DialogRequest& request, const app::ProgressWindowState& w) {
    const Rect panel = ui.max_rect();
    const std::array<menu::CaptionButton, 4> buttons{menu::CaptionButton{menu::CaptionKind::Close, true},
                                                     menu::CaptionButton{menu::CaptionKind::Maximize, false},
                                                     menu::CaptionButton{menu::CaptionKind::Minimize, true},
                                                     menu::CaptionButton{menu::CaptionKind::ToTray, true}};
    const std::size_t count = w.tray_available ? 4 : 3;
    const menu::CaptionResult r =
        menu::paint_window_frame(ui, {panel.min, {panel.min.x + request.width, panel.min.y + kDialogCaption}},
                                 request.title, std::span(buttons.data(), count));
    if (!r.clicked) return K::None;
    switch (*r.clicked) {
        case menu::CaptionKind::Close:
            return K::Closed;
        case menu::CaptionKind::ToTray:
            return K::Hidden;
        case menu::CaptionKind::Minimize: {
            if (w.tray_available && w.minimize_to_tray) return K::Hidden;
            WindowCommand minimize;
            minimize.kind = WindowCommand::Minimize;
            ui.ctx().command(ui.viewport(), minimize);
            return K::None;
        }
        case menu::CaptionKind::Maximize:
            return K::None;
    }
    return K::None;
}

WindowFrame draw_window(WindowModel& door, WindowsState& windows, Ui& root, app::ProgressWindowState& w,
                        const ProgressView& v, const std::string& name) {
    Context& ctx = root.ctx();
    const Vec2 size = progress_window_size(v.item, w.details_shown);
    const std::optional<double> fraction =
        app::progress_fraction(v.item, progress_bytes_done(v.item, v.facts));
    SecondaryWindow sw{name, native_bidi_text(progress_title(v.item.file_name, fraction)), size, true};
    sw.own_caption = true;
    sw.unasked = w.unasked;
    SecondaryFrame f = begin_secondary_window(ctx, windows, sw);
    const HostedWindow hosted = note_dialog_window(ctx, sw.id, f.request);
    K caption = K::None;
    auto frame = ctx.show_window(hosted.id, f.builder, [&](Ui& ui) {
        auto out = dialog_viewport_content(ui, f.request, [&](Ui& body, float, float x, float y) {
            return progress_window(body, door, w, v, {x, y});
        });
        caption = progress_caption_row(ui, f.request, w);
        return out;
    });
    WindowFrame out;
    // What the caption row gave replaces the body's answer of that frame.
    out.action = frame.closed ? K::Closed : caption != K::None ? caption : frame.result;
    end_secondary_window(ctx, windows, sw, out.action == K::Cancel || out.action == K::Closed);
    const ViewportInfo* info = ctx.info(dialog_window_id(name));
    out.minimized = info != nullptr && info->minimized;
    return out;
}

}  // namespace

void progress_windows_step(WindowModel& door, WindowsState& windows, Ui& root, ProgressHostFacts host) {
    Context& ctx = root.ctx();
    std::vector<std::pair<std::uint64_t, app::ProgressAction>> actions;
    auto& states = door.progress().progress_windows();
    for (std::size_t i = 0; i < states.size(); ++i) {
        app::ProgressWindowState& w = states[i];
        refresh_copies(door, w, host, ctx);
        if (w.hidden && host.tray_present) continue;
        w.hidden = false;
        const model::Item* item = door.find_item(w.id);
        if (item == nullptr) continue;
        const app::ProgressFacts facts = door.progress().progress_facts(w.id);
        const std::uint64_t done = progress_bytes_done(*item, facts);
        ProgressGlide& glide = ctx.memory().get_or<ProgressGlide>(Id::of("progress-glide", w.id));
        const double now = ctx.input().time();
        const auto running = door.running(w.id);
        ProgressView v{*item,
                       facts,
                       door.progress().run_facts(w.id),
                       running ? running->live.speed : 0.0,
                       {},
                       now,
                       &door.geo_loader()};
        v.shown = glide_progress(glide, target_segments(facts, done), done,
                                 item->status == model::DownloadStatus::Complete,
                                 app::progress_fraction(*item, done), item->size, now);
        const std::string name = progress_window_name(w.id);
        const WindowFrame frame = draw_window(door, windows, root, w, v, name);
        const ViewportInfo* info = ctx.info(dialog_window_id(name));
        pace_repaints(ctx, dialog_window_id(name), v, frame.minimized, host.main_shown,
                      info != nullptr ? info->native_ppp : 1.0f);
        start_minimized(door, ctx, w, facts, info);
        app::ProgressAction action;
        action.kind = frame.action;
        // Minimized while a tray icon is there and minimize-to-tray is on: hidden instead (not while it is
        // minimized at its start).
        if (action.kind == K::None && frame.minimized && host.tray_present && w.minimize_to_tray &&
            !facts.start_minimized)
            action.kind = K::Hidden;
        if (action.kind == K::None) action = app::take_progress_request(w);
        // The next pass, which no longer asks for a hidden window, takes it off the screen.
        if (action.kind == K::Hidden) ctx.request_repaint();
        if (action.kind == K::Cancel || action.kind == K::Closed)
            ctx.memory().remove(Id::of("progress-glide", w.id));
        actions.emplace_back(w.id, std::move(action));
    }
    door.progress().apply_progress_actions(std::move(actions));
}

}  // namespace kzo::window

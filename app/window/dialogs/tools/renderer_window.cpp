/*
 * Runs the software renderer window as a small state machine kept in the context's memory between
 * frames. software_renderer_window_step takes the opening request, lets take_lookup poll for the
 * answer, words the stage with renderer_message and has software_renderer_dialog draw it; the body
 * reports back through view.answer. Polling comes before the wording, so an answer is shown in the
 * frame that receives it. Closing drops the state, and the next request begins again with a new
 * look-up slot.
 */
#include "app/window/dialogs/tools/renderer_window.hpp"

#include <array>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/view/desktop.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/text_line.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "app/window/messages/download/message_windows.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using Stage = RendererOfferStage;

constexpr float kLine = 13;

Id state_key() {
    return Id::of(kRendererId).with("state");
}

// Removes every waiting request for this window, so several of them open it once.
bool asked_for(WindowsState& windows) {
    const auto asks = [](const app::WindowRequest& r) { return r.kind == app::WindowKind::Renderer; };
    return std::erase_if(windows.waiting, asks) > 0;
}

// The look-up's answer moves the window on: a driver is the next start's renderer from now.
void take_lookup(WindowModel& door, Context& ctx, RendererWindowState& s) {
    // Once an answer has moved the stage on, the door is not asked again, so the next start's
    // renderer is set at most once per opening.
    if (s.stage != Stage::LookingUp) return;
    const std::optional<app::MesaOffer> answer =
        door.tool_windows().look_up_software_renderer(s.lookup, [redraw = door.repaint()] { redraw(); });
    // No answer yet: the stage stays as it is and the next frame asks again with the same slot.
    if (!answer) return;
    if (const auto* offered = std::get_if<app::MesaOffered>(&*answer)) {
        door.draw_next_start_with(model::RendererKind::OpenGl, true);
        s.stage = Stage::Installed;
        s.detail = offered->driver.string();
    } else {
        s.stage = Stage::Failed;
    }
    ctx.request_repaint();
}

}  // namespace

std::string renderer_message(RendererOfferStage stage, std::string_view detail) {
    switch (stage) {
        case Stage::LookingUp:
            return std::string(i18n::translate("Looking up Mesa's software renderer..."));
        case Stage::Installed:
            // The isolate keeps the path in its left-to-right order inside a right-to-left
            // sentence.
            return i18n::format_named(
                i18n::translate("Mesa's software renderer is installed: {driver}. KZO draws with it from its "
                                "next start."),
                {{"driver", i18n::isolate_text(i18n::kLri, detail)}});
        // Failed, like a value outside the enum, ends at the text below the switch; detail is used
        // by Installed alone.
        case Stage::Failed:
            break;
    }
    return app::mesa_missing_text();
}

void software_renderer_dialog(Ui& ui, SoftwareRendererView& view, Vec2 o) {
    Context& ctx = ui.ctx();
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    MirrorScope span(o.x, o.x + kRendererWidth);
    const Rgba8 text = theme::theme_colour(theme::Role::Text);
    const std::size_t lines = wrapped_text(ui, o.x + 12, o.y + 22, view.message, text, o.x + 448, kLine);
    const float bottom = o.y + 14 + kLine * static_cast<float>(lines);
    accessible_text_line(ui, mirror(Rect{{o.x + 12, o.y + 10}, {o.x + 448, bottom}}), "renderer-message",
                         view.message);
    // view.grown was read before this call, so growth noted here can reach the button and the
    // window's size in the next frame at the earliest.
    grow_by_lines(ctx, kRendererId, static_cast<int>(lines), 3);
    const bool done = view.stage != Stage::LookingUp;
    const std::array<std::pair<std::string_view, float>, 1> captions{
        std::pair{std::string_view(done ? "OK" : "Cancel"), 80.0f}};
    const std::vector<ButtonSlot> slots = right_aligned_button_row(ui, captions, o.x + 448, 8, 200);
    // With no growth the button runs from 64 to 87 of the window's 96 points; it moves down by the
    // same amount the window grows.
    const Rect at = Rect::from_size({slots[0].left, o.y + 64 + view.grown}, {slots[0].width, 23});
    const bool clicked = access_key_button(ui, at, captions[0].first,
                                           done ? ButtonKind::Default : ButtonKind::Normal, done, false, 0)
                             .clicked();
    // Escape and a click close at any stage, Enter only once the look-up is over, so Enter does
    // not cancel a running one.
    if (clicked || escape || (done && enter)) view.answer = 0;
}

void software_renderer_window_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    auto& open = ctx.memory().get_or<std::optional<RendererWindowState>>(state_key());
    // asked_for stands first so that a request made while the window is open is taken out too;
    // with the operands swapped it would stay in the list and reopen the window after closing.
    if (asked_for(windows) && !open) {
        open.emplace();
        ctx.request_repaint();
    }
    if (!open) return;
    take_lookup(door, ctx, *open);
    // view.message only points into this string, which therefore has to live until the frame has
    // been shown.
    const std::string message = renderer_message(open->stage, open->detail);
    SoftwareRendererView view{message, grown_height(ctx, kRendererId).value_or(0), open->stage};
    const SecondaryWindow w{kRendererId,
                            native_bidi_text(i18n::translate("Software renderer")),
                            {kRendererWidth, kRendererHeight + view.grown}};
    SecondaryFrame f = begin_secondary_window(ctx, windows, w);
    f.builder.always_on_top = true;
    const HostedWindow hosted = note_dialog_window(ctx, w.id, f.request);
    auto frame = ctx.show_window(hosted.id, f.builder, [&](Ui& ui) {
        auto out = dialog_viewport_content(ui, f.request, [&](Ui& body, float, float x, float y) {
            software_renderer_dialog(body, view, {x, y});
            return view.answer;
        });
        if (f.request.has_caption && secondary_caption_row(ui, f.request)) out.closed = true;
        return out;
    });
    // 2 is the unanswered value, so the window closes on the body's 0 as well as on the frame's
    // own close. end_secondary_window runs in both cases, before the state is dropped.
    const bool closing = frame.closed || view.answer != 2;
    end_secondary_window(ctx, windows, w, closing);
    if (!closing) return;
    // A look-up still running answers into a slot nobody reads any more.
    open.reset();
    ctx.request_repaint();
}

}  // namespace kzo::window

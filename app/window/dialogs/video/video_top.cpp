// The video window's top: the page address with Look up, the helper offer, the status line and the error
// line.

// First: the jobs' names below would shadow names of the door's headers.
#include "app/window/dialogs/video/video_parts.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "app/core/view/jobs.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/frames/help_pages.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "tools/video/choice_rules.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/line_layout.hpp"
#include "ui/kit/lists/row_list.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// Draws the address row, the helper offer, the status line and the error line, and starts look-ups
// and helper installs from them. `video_top_rows` runs them in order: the address row may start a
// look-up, `chosen_offer` then picks at most one offer, and `offer_button` returns the left edge
// that the status text must stop at. What shows follows from the page's state, where running
// look-ups and installs are also kept. An error is drawn either on its line or by
// `video_wide_error` inside the list, with `error_inside` deciding for both.
constexpr std::string_view kRuntimeText =
    "YouTube needs a JavaScript runtime to list its video qualities: install Node.js or Deno, then look it "
    "up "
    "again";

// The texts are the untranslated ones and are translated where they are drawn, so an offer itself
// doesn't depend on the language.
struct Offer {
    std::string_view text;
    std::optional<app::DialogInstall> kind;  // none: no button
    std::string_view button;
};

// An error outranks the notice, so the two never compete for the same lines.
bool runtime_notice(const app::VideoPage& page) {
    return !page.error && page.result && page.result->needs_js_runtime;
}

// Offers one helper at a time, in order of need: yt-dlp, then Node.js if the result asked for a
// runtime, then ffmpeg. With both yt-dlp and ffmpeg missing, just yt-dlp is offered.
std::optional<Offer> chosen_offer(const app::VideoPage& page) {
    if (!page.helpers) return std::nullopt;  // still looked for
    const app::VideoHelpers& h = *page.helpers;
    if (!h.ytdlp)
        return Offer{"Video lookups use yt-dlp (about 23 MB, checked against its signature).",
                     app::DialogInstall::YtDlp, "Install yt-dlp"};
    if (runtime_notice(page)) {
        // There is nothing to install in this case, but the notice itself still shows, since
        // `status_line` asks `runtime_notice` and not the offer.
        if (h.own_node) return std::nullopt;
        return Offer{kRuntimeText, app::DialogInstall::Node, "Install Node.js"};
    }
    if (h.ffmpeg) return std::nullopt;
    if (h.ffmpeg_build)
        return Offer{"The best qualities, MP3, Opus and FLAC need ffmpeg (about 80 MB).",
                     app::DialogInstall::Ffmpeg, "Install ffmpeg"};
    return Offer{
        "The best qualities, MP3, Opus and FLAC need ffmpeg, which KZO has no copy of for this "
        "computer: choose your own with Helpers...",
        std::nullopt, ""};
}

void start_lookup(WindowModel& door, app::VideoPage& page) {
    door.videos().start_video_lookup(
        app::begin_video_lookup(page, door.repaint(), door.videos().video_run_settings()));
}

void address_row(Ui& ui, WindowModel& door, app::VideoPage& page, Vec2 o) {
    Context& ctx = ui.ctx();
    const std::string_view caption = i18n::translate("Page address");
    (void)caption_at(ui, o.x + 11, o.y + 21, caption, theme::theme_colour(TR::Text));
    const std::string_view look = i18n::translate("Look up");
    // A longer translation widens the button to the left and the address box gives way: a width of
    // 90 puts the button at 399 to 489 and ends the box at 391.
    const float look_w = std::max(75.0f, fit_label_width(ctx, look, 75));
    const Rect button{{o.x + 489 - look_w, o.y + 28}, {o.x + 489, o.y + 49}};
    const Response box = framed_text_box(ui, mirror({{o.x + 11, o.y + 28}, {button.min.x - 8, o.y + 49}}),
                                         page.address, true, false);
    a11y_text(ctx, box.id, caption);
    // The exchange asks for the focus on the first frame alone. Repeating it would pull the focus
    // back from the other controls.
    if (!std::exchange(page.focus_given, true)) ctx.request_focus(box.id);
    const bool possible = app::lookup_possible(page);
    const bool clicked =
        push_button(ui, button, look, possible ? ButtonKind::Default : ButtonKind::Disabled, false).clicked();
    bool enter = false;
    // Enter is left unconsumed while no look-up is possible.
    if (box.has_focus && possible) enter = consume_key_press(ctx, Key::Enter, ui.viewport());
    // Returning here leaves `lookup_on_open` set, so an automatic look-up waits until one is
    // possible. The exchange below then clears the flag, so that it starts once.
    if (!possible) return;
    if (clicked || enter || std::exchange(page.lookup_on_open, false)) {
        start_lookup(door, page);
        ctx.request_repaint();
    }
}

// The offer's button at the right below the address row; its left edge, or the content's right edge.
float offer_button(Ui& ui, WindowModel& door, app::VideoPage& page, const std::optional<Offer>& offer,
                   Vec2 o) {
    // With no button to draw, or an install already in the page, the status text gets the full
    // width.
    if (!offer || !offer->kind || page.install) return o.x + 489;
    const std::array<std::pair<std::string_view, float>, 1> row{{{offer->button, 90}}};
    const ButtonSlot slot = right_aligned_button_row(ui, row, o.x + 489, 8, 200).front();
    const Rect button{{slot.left, o.y + 57}, {slot.left + slot.width, o.y + 78}};
    if (push_button(ui, button, i18n::translate(offer->button), ButtonKind::Normal, false).clicked()) {
        auto slot_ptr = app::new_install_slot(door.repaint());
        // An offer exists just when `page.helpers` is set, so it can be read here. The page takes
        // over the install only after the installer has accepted it, and the slot is moved last
        // because the installer needs it first.
        if (page.helpers->tools && door.videos().install_video_helper(*offer->kind, slot_ptr))
            (void)app::begin_video_install(page, *offer->kind, std::move(slot_ptr));
        ui.ctx().request_repaint();
    }
    return slot.left - 9;
}

void busy_line(Ui& ui, Vec2 o, std::string_view text, float right) {
    // The spinner is given a centre point that is mirrored here by hand, while the label beside it
    // gets its plain position.
    paint_busy_spinner(ui, Vec2{mirror_x(o.x + 18), o.y + 66}, 6, ui.input().time());
    const std::string_view shown = i18n::translate(text);
    const Rect at =
        label_with_hover(ui, o.x + 31, o.y + 70, shown, theme::theme_colour(TR::Text), right, "video-busy");
    readable_text(ui, at, "video-status", shown);
}

std::string_view install_text(app::DialogInstall kind) {
    switch (kind) {
        case app::DialogInstall::YtDlp:
            return "Downloading and verifying yt-dlp...";
        case app::DialogInstall::Ffmpeg:
            return "Downloading and verifying ffmpeg (about 80 MB)...";
        // Leaves the switch for the return below it, which would also serve a kind without a case
        // of its own.
        case app::DialogInstall::Node:
            break;
    }
    return "Downloading and verifying Node.js (40 to 60 MB)...";
}

void runtime_line(Ui& ui, WindowModel& door, Vec2 o, float right) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    paint_status_mark(ui, p, o.x + 11, o.y + 58, StatusMark::Fail);
    const std::string_view link = i18n::translate("How to install one");
    const float link_w = text_width(ctx, ui_font(), link);
    const std::string_view text = i18n::translate(kRuntimeText);
    // Wrapped into the room left of the link: from the status line down onto the error line, which is empty
    // beside it; a third line moves the text up so that it ends above the quality list.
    const float room = right - link_w - 8;
    // Counts the lines before drawing, as the start depends on them. The minimum of 1 keeps the
    // width positive when a long link leaves no room.
    const auto lines = layout_lines(ctx, text, ui_font(), std::max(room - (o.x + 31), 1.0f)).size();
    // Two lines start at 70. Three start at 91 - 28 = 63 and end at 91, above the list at 96. Four
    // would give 49 but are held at 63, so the text doesn't climb into the rows above.
    const float top =
        lines > 2 ? std::max(o.y + 63, o.y + 91 - 14 * static_cast<float>(lines - 1)) : o.y + 70;
    const std::size_t rows = wrapped_text(ui, o.x + 31, top, text, theme::theme_colour(TR::Error), room, 14);
    readable_text(ui, Rect{{o.x + 31, top - 11}, {room, top - 11 + 14 * static_cast<float>(rows)}},
                  "video-runtime", text);
    if (link_label(ui, p, right - link_w, o.y + 70, "How to install one", "video-runtime-help"))
        open_help_page(door, "video.md#javascript-runtime");
}

// The first state that applies takes the line: an install, a look-up, a playlist (which leaves it
// empty), the runtime notice, an ffmpeg offer that matters for this video, the title, and last any
// other offer.
void status_line(Ui& ui, WindowModel& door, app::VideoPage& page, const std::optional<Offer>& offer, Vec2 o,
                 float right) {
    const Rgba8 muted = theme::theme_colour(TR::TextMuted);
    if (page.install_kind) return busy_line(ui, o, install_text(*page.install_kind), right);
    if (page.lookup) return busy_line(ui, o, "Looking the page up...", right);
    if (page.playlist) return;
    if (runtime_notice(page)) return runtime_line(ui, door, o, right);
    const bool needs = page.result && tools::best_needs_merge(page.result->formats);
    // The offer displaces the title just when the best quality needs its streams merged. Otherwise
    // the title shows, and the offer's button may still stand at the right. Testing `offer` first
    // also ensures that `page.helpers` is set.
    if (offer && !page.helpers->ffmpeg && needs) {
        const std::string_view text = i18n::translate(offer->text);
        readable_text(ui, label_with_hover(ui, o.x + 11, o.y + 70, text, muted, right, "video-offer"),
                      "video-offer", text);
        return;
    }
    if (page.result) {
        // A hostile title's direction marks stay inside it.
        const std::string title = i18n::isolate_text(0x2068, page.result->title);
        const Rect at = label_with_hover(ui, o.x + 11, o.y + 70, title, theme::theme_colour(TR::Text), right,
                                         "video-title");
        readable_text(ui, at, "video-title", title);
        return;
    }
    // Reached without a result, typically before the first look-up, when the line is free for
    // whichever offer there is.
    if (!offer) return;
    const std::string_view text = i18n::translate(offer->text);
    readable_text(ui, label_with_hover(ui, o.x + 11, o.y + 70, text, muted, right, "video-offer"),
                  "video-offer", text);
}

// The error row's text, worded as it is drawn so a change of language follows; none without an error.
std::optional<std::string> error_text(const app::VideoPage& page) {
    if (!page.error) return std::nullopt;
    return app::video_page_error_text(*page.error);
}

// A long error with nothing looked up is drawn inside the list box, over the list.
bool error_inside(Ui& ui, const app::VideoPage& page, std::string_view error) {
    // 478 is the width between the content's edges, 489 - 11, which is also the list box's width.
    // With a result or a playlist the place below is in use, so a long error stays on its line.
    return !page.result && !page.playlist && text_width(ui.ctx(), ui_font(), error) > 478;
}

void error_line(Ui& ui, const app::VideoPage& page, Vec2 o) {
    const Rgba8 red = theme::theme_colour(TR::Error);
    if (const std::optional<std::string> error = error_text(page)) {
        // `video_wide_error` draws this one, under the same test.
        if (error_inside(ui, page, *error)) return;
        Painter p = ui.painter();
        paint_status_mark(ui, p, o.x + 11, o.y + 76, StatusMark::Fail);
        const Rect at = label_with_hover(ui, o.x + 31, o.y + 88, *error, red, o.x + 489, "video-error");
        readable_text(ui, at, "video-error", *error);
        return;
    }
    // The runtime notice can wrap down into this row, so the note below must stay away then.
    if (runtime_notice(page) || !page.result) return;
    // The index is checked against the list first, since the choices may be empty or fewer than
    // the stored index.
    const tools::Choice* choice = page.chosen < page.choices.size() ? &page.choices[page.chosen] : nullptr;
    if (choice == nullptr || choice->selector != "flac:") return;
    const std::string_view note = i18n::translate(
        "FLAC keeps the sound exactly, but it can't add quality the site's sound doesn't have: the file is "
        "only "
        "bigger.");
    readable_text(ui,
                  label_with_hover(ui, o.x + 11, o.y + 88, note, theme::theme_colour(TR::TextMuted),
                                   o.x + 489, "video-flac"),
                  "video-flac", note);
}

}  // namespace

void video_wide_error(Ui& ui, const app::VideoPage& page, Vec2 o) {
    const std::optional<std::string> error = error_text(page);
    // The counterpart of the early return in `error_line`: given the same page, exactly one of the
    // two draws an error.
    if (!error || !error_inside(ui, page, *error)) return;
    Painter p = ui.painter();
    paint_status_mark(ui, p, o.x + 15, o.y + kVideoListTop + 4, StatusMark::Fail);
    (void)wrapped_text(ui, o.x + 35, o.y + kVideoListTop + 16, *error, theme::theme_colour(TR::Error),
                       o.x + 485, 16);
    const Rect box{{o.x + 11, o.y + kVideoListTop}, {o.x + 489, o.y + kVideoListTop + 150}};
    // The readable area is the whole list box rather than the lines drawn, under the same name the
    // error line uses.
    readable_text(ui, mirror(box), "video-error", *error);
}

void video_top_rows(Ui& ui, WindowModel& door, app::VideoPage& page, Vec2 o) {
    address_row(ui, door, page, o);
    // Chosen once and passed to both the button and the status line, so the text and the button
    // belong to the same offer.
    const std::optional<Offer> offer = chosen_offer(page);
    const float right = offer_button(ui, door, page, offer, o);
    status_line(ui, door, page, offer, o, right);
    error_line(ui, page, o);
}

}  // namespace kzo::window

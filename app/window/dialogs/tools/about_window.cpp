/*
 * Draws one fixed-width dialog of program facts and links, and steps its lifetime once a frame.
 * The step turns a waiting request into facts kept in the context's memory; while they are there,
 * the window is shown. The body places its lower texts by how many rows the ones above wrapped
 * into, then reports how much height that needs. The step reads the reported growth when it sizes
 * the window and hands the same number to the body, so the button keeps its distance from the
 * bottom edge.
 */
#include "app/window/dialogs/tools/about_window.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/text_line.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/kit_image.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/edit_menu.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr std::string_view kIcon = "bytes://kzo/app/kzo-48.png";
constexpr float kLine = 13;
constexpr std::string_view kAboutText =
    "This is the download manager you already know, rebuilt to be faster. It is free and open source "
    "software under the GNU GPL, version 3 or later. Videos are found by yt-dlp, and torrents run on "
    "libtorrent.";

// Registers the rectangle (in left-to-right points) for screen readers.
void readable(Ui& ui, Rect r, std::string_view id, std::string_view text) {
    // Callers pass the rectangle unmirrored and inside a MirrorScope; mirroring it beforehand
    // would turn it twice.
    accessible_text_line(ui, mirror(r), id, text);
}

// The four links, wrapping to a new row when one would end beyond x 404; the last row's y.
float links(Ui& ui, WindowModel& door, const app::AboutFacts& facts, Vec2 o, float y) {
    // The address points into the caller's facts, so a Link must not outlive them. The caption is
    // still untranslated here, while the id stays the same in every language.
    struct Link {
        std::string_view caption, id;
        const std::string* address;
    };
    const std::array<Link, 4> all{Link{"Home page", "home", &facts.home},
                                  Link{"Source code", "source", &facts.source},
                                  Link{"Contributors", "contributors", &facts.contributors},
                                  Link{"Licenses and credits", "credits", &facts.credits}};
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    // A row of the font in use and a little air, at the least the designed 16.
    const float step = std::max(16.0f, ctx.fonts().row_height(ui_font()) + 2);
    float x = o.x + 80;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const float w = text_width(ctx, ui_font(), i18n::translate(all[i].caption));
        // With captions 60, 70, 80 and 120 wide, x runs 80, 158, 246, 344; the fourth would end at
        // 464, so it starts the next row at 80. The first link never wraps, which would leave an
        // empty row above it.
        if (i > 0 && x + w > o.x + 404) {
            x = o.x + 80;
            y += step;
        }
        if (link_label(ui, p, x, y, all[i].caption, all[i].id))
            door.main_window().open_web_address(*all[i].address);
        full_text_hover(ui, mirror(Rect{{x, y - 12}, {x + w, y + 4}}), all[i].id, *all[i].address);
        x += w + 18;
    }
    return y;
}

}  // namespace

// The growth must be the one the window was sized with, since the OK button is placed from it.
AboutOutcome about_dialog(Ui& ui, WindowModel& door, const app::AboutFacts& facts, Vec2 o, float grown) {
    Context& ctx = ui.ctx();
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    // The scope has to stand before the first mirrored rectangle and last to the end of the body.
    MirrorScope span(o.x, o.x + kAboutWidth);
    (void)paint_image(ui, Rect::from_size({o.x + 16, o.y + 16}, {48, 48}), kIcon, named_picture_bytes(kIcon));
    const std::string_view name = i18n::translate("Kivo Download Manager");
    (void)caption_at(ui, o.x + 80, o.y + 28, name, theme::theme_colour(TR::Text));
    readable(ui, {{o.x + 80, o.y + 14}, {o.x + 404, o.y + 32}}, "about-name", name);
    // Named placeholders let a translation put the version and the commit in its own order.
    const std::string version = i18n::format_named(i18n::translate("Version {version} ({commit})"),
                                                   {{"version", facts.version}, {"commit", facts.commit}});
    (void)caption_at(ui, o.x + 80, o.y + 46, version, theme::theme_colour(TR::TextMuted));
    readable(ui, {{o.x + 80, o.y + 32}, {o.x + 404, o.y + 50}}, "about-version-line", version);
    // The version and its build can be selected and copied for a report.
    const Response copy = ui.interact(mirror(Rect{{o.x + 80, o.y + 32}, {o.x + 404, o.y + 50}}),
                                      Id::of("about-version"), {true, true, false, true});
    copyable_text(ctx, copy, version);
    menu::copy_menu(ui, copy.id, version);
    const std::string developer =
        i18n::format_named(i18n::translate("Developed by {name}, based on {project} by {author}."),
                           {{"name", i18n::translate("the Kivo developers")},
                            {"project", i18n::translate("an earlier download manager")},
                            {"author", i18n::translate("its author")}});
    const Rgba8 text = theme::theme_colour(TR::Text);
    // The lines keep apart at every text size and with any font: a row of the font in use at the least.
    const float line = std::max(kLine, ctx.fonts().row_height(ui_font()));
    const auto d = static_cast<float>(wrapped_text(ui, o.x + 80, o.y + 70, developer, text, o.x + 404, line));
    readable(ui, {{o.x + 80, o.y + 58}, {o.x + 404, o.y + 62 + line * d}}, "about-developer", developer);
    // The row count moves all that follows: at 13 points a row, one row puts the next paragraph at
    // 91 below the corner, two rows at 104.
    const float y2 = o.y + 78 + line * d;
    const std::string_view about = i18n::translate(kAboutText);
    const auto t = static_cast<float>(wrapped_text(ui, o.x + 80, y2, about, text, o.x + 404, line));
    readable(ui, {{o.x + 80, y2 - 12}, {o.x + 404, y2 - 8 + line * t}}, "about-text", about);
    const float last_row = links(ui, door, facts, o, y2 + line * t + 14);
    // The fixed layout has room for texts down to 194, ten points above the button. A last link
    // row at 200 needs 212, so 18 more: the button then stands at 222 and the window is 254 high.
    grow_window(ctx, kAboutId, (last_row + 12) - (o.y + 194));
    const bool ok = access_key_button(ui, Rect::from_size({o.x + 336, o.y + 204 + grown}, {73, 21}), "OK",
                                      ButtonKind::Default, false, false, 0)
                        .clicked();
    return ok || enter || escape ? AboutOutcome::Close : AboutOutcome::KeepOpen;
}

namespace {

Id state_key() {
    return Id::of(kAboutId).with("facts");
}

// Takes every waiting request of this kind, so several made before one step open a single window.
bool asked_for(WindowsState& windows) {
    const auto asks = [](const app::WindowRequest& r) { return r.kind == app::WindowKind::About; };
    return std::erase_if(windows.waiting, asks) > 0;
}

}  // namespace

void about_window_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    auto& open = ctx.memory().get_or<std::optional<app::AboutFacts>>(state_key());
    // The request is taken before the open check. In the other order, one made while the window is
    // shown would stay waiting and open it again after it closes.
    if (asked_for(windows) && !open) {
        open = app::about_facts(i18n::active_language_code());
        ctx.request_repaint();
    }
    if (!open) return;
    // Until a growth has been recorded, the window has its designed height.
    const float grown = grown_height(ctx, kAboutId).value_or(0);
    const Vec2 size{kAboutWidth, kAboutHeight + grown};
    const SecondaryWindow w{kAboutId, native_bidi_text(i18n::translate("About Kivo Download Manager")), size};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float, float x, float y) {
            return about_dialog(ui, door, *open, {x, y}, grown);
        },
        [](AboutOutcome a) { return a == AboutOutcome::Close; });
    if (frame.kept) return;
    // The body's result counts only if the window was not closed from its frame; either way of
    // ending leads to the reset.
    if (!frame.closed && frame.result == AboutOutcome::KeepOpen) return;
    // Dropping the facts makes the next opening read them anew, in the language active then.
    open.reset();
    // The next pass no longer asks for the window, which closes it.
    ctx.request_repaint();
}

}  // namespace kzo::window

/*
 * Turns paths, sizes and names into the texts and icons that windows show, and draws the small
 * fields and button parts around them. Texts made from paths are for display: they may lose the
 * home folder and bytes that are not UTF-8, so a caller that must act on a path has to keep the
 * path itself. Some painters mirror the rectangle they are given, while the drop-down face, arrow
 * and fitted caption expect a place that is already final. The handling of dismissing clicks and
 * of menus opened by keyboard passes its state through the context's memory, from one frame to
 * another.
 */
#include "app/window/dialogs/download/dialog_shell.hpp"

#include <cmath>

#include "app/core/view/categories.hpp"
#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/text/text.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/icons/file_icons.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/edit_menu.hpp"
#include "ui/menu/menu_entry.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// The last component (ending at "/" or "\"): its extension alone picks the icon.
std::string_view last_component(std::string_view name) {
    // A name that ends in a separator gives an empty result. The view points into the name and
    // must not outlive it.
    const std::size_t at = name.find_last_of("/\\");
    return at == std::string_view::npos ? name : name.substr(at + 1);
}

}  // namespace

void show_in_folder(WindowModel& door, const std::filesystem::path& path, bool moved_away) {
    door.file_info().show_path_in_folder(path, moved_away);
}

void remember_last_folder(WindowModel& door, const model::CategoryKind& kind,
                          const std::filesystem::path& folder) {
    if (!door.settings()->change_folder_on_last) return;
    const std::filesystem::path current = door.main_window().category_folder(kind);
    const std::string chosen = folder.string();
    // Tried on a copy first, so that the door is asked to change the settings only when something
    // would really change.
    model::Settings probe = *door.settings();
    if (!app::remember_category_folder(probe, kind, chosen, current)) return;
    // The change is made again on the settings the door hands over; the copy itself is never
    // stored.
    door.change_settings(
        [&](model::Settings& s) { (void)app::remember_category_folder(s, kind, chosen, current); });
}

std::string display_path_under(const std::filesystem::path& path, const std::filesystem::path& home) {
    const std::string whole = platform::lossy_utf8(path.string());
    if (home.empty()) return whole;
    // Walks both paths together, component by component. With home "/home/u", the path
    // "/home/u/dl/a.zip" gives "dl/a.zip", while "/home/u2/a.zip" is returned whole because "u2"
    // is not "u".
    auto p = path.begin();
    for (const auto& part : home) {
        // A home folder written with a trailing slash ends in an empty component, which would
        // otherwise be compared with a real one and fail.
        if (part.empty()) continue;
        if (p == path.end() || *p != part) return whole;
        ++p;
    }
    std::filesystem::path rest;
    for (; p != path.end(); ++p) {
        // Skipping empty components here drops a trailing slash from the result: "/home/u/dl/"
        // shows as "dl".
        if (!p->empty()) rest /= *p;
    }
    return platform::lossy_utf8(rest.string());
}

std::string display_path(const std::filesystem::path& path) {
    const auto home = platform::home_folder();
    if (!home) return platform::lossy_utf8(path.string());
    return display_path_under(path, *home);
}

host::FileDialogRequest folder_field_chooser(std::string_view field_text) {
    const std::string_view text = platform::trim_unicode_space(field_text);
    return host::folder_field_request(text.empty() ? std::string() : app::expand_user_folder(text).string());
}

std::string dialog_size_text(std::uint64_t bytes) {
    const std::string text = i18n::format_size(bytes);
    const std::size_t at = text.find(' ');
    if (at == std::string::npos) return text;
    // Copies up to and including the first space, adds one more, then the rest: "1.5 MB" comes out
    // with two spaces. A text without a plain space was already returned unchanged.
    std::string out(text, 0, at + 1);
    out += ' ';
    out.append(text, at + 1);
    return out;
}

float label_width(Context& ctx, float extra, std::string_view label) {
    return text_width(ctx, ui_font(), i18n::translate(label)) + extra + 16;
}

FileIconKey file_icon_key_of(const FileIconSource& source) {
    // Only the last component is passed on, so a dot in a folder's name is not taken for an
    // extension: "a.b/readme" counts as "readme".
    if (const auto* name = std::get_if<std::string>(&source))
        return file_icon_key_of_name(last_component(*name));
    if (std::holds_alternative<FolderIcon>(source)) return FileIconKey::folder();
    return FileIconKey::folder_open();
}

void paint_file_icon(Ui& ui, Painter& p, const FileIconSource& source, float x, float y, float size) {
    file_icon(ui, p, FileIconRequest{file_icon_key_of(source)}, mirror(Rect{{x, y}, {x + size, y + size}}));
}

Rect paint_separator_dot(Painter& p, float x, float y, Rgba8 colour) {
    const Rect r = mirror(Rect{{x, y - 4}, {x + 3, y - 1}});
    p.circle(r.centre(), 1.5f, colour);
    return r;
}

Response readonly_field(Ui& ui, Rect r, std::string_view text, std::string_view id_source) {
    Context& ctx = ui.ctx();
    const Rect shown = mirror(r);
    Painter p = ui.painter();
    paint_field_frame(p, shown, FieldState::Disabled);
    // The 9 points are 5 before the text and 4 after it; a field narrower than that gets a width
    // of 0, not a negative one.
    const std::string fitted = fit_text(ctx, ui_font(), text, std::max(r.width() - 9, 0.0f));
    // Isolated after fitting, so that cutting the text cannot remove the closing mark.
    const std::string line = ui_is_rtl() ? i18n::isolate_text(i18n::kLri, fitted) : fitted;
    const Rgba8 ink = theme::theme_colour(TR::Text);
    const float y = r.min.y + 7 + std::floor((r.height() - 8) / 2);
    // Under mirroring paint_fitted_caption takes the right end of the text, so the 5 points are
    // counted from the right side of the mirrored field.
    if (mirror_axis()) {
        paint_fitted_caption(ctx, p, line, shown.max.x - 5, y, ink);
    } else {
        paint_fitted_caption(ctx, p, line, r.min.x + 5, y, ink);
    }
    const Response resp = ui.interact(shown, Id::of(ui.viewport(), "readonly", id_source), Sense::button());
    menu::copyable_field_answer(ui, p, resp, shown, text);
    if (fitted != text) resp.hover_text(text);
    return resp;
}

Rect elided_text(Ui& ui, float x, float y, std::string_view text, std::string_view full_text, Rgba8 colour,
                 float right, std::string_view id_source) {
    const FittedLabel label = short_label(ui, x, y, text, colour, right);
    if (label.cut || text != full_text) full_text_hover(ui, label.rect, id_source, full_text);
    return label.rect;
}

void readable_text(Ui& ui, Rect r, std::string_view id_source, std::string_view text) {
    const Response resp =
        ui.interact(mirror(r), Id::of(ui.viewport(), "readable", id_source), Sense::hover_only());
    AccessNode& node = ui.ctx().access().node(resp.id);
    node.role = Role::Label;
    node.label = std::string(text);
    node.bounds = resp.rect;
}

Response suppress_dismissing_click(Response response, Ui& ui) {
    Context& ctx = ui.ctx();
    const Id key = Id::of("popup-dismissed-at", ui.viewport());
    const auto* at = ctx.memory().get<Vec2>(key);
    if (at == nullptr) return response;
    // Only the click of the first button is taken back, and the mark is used up with it, so the
    // next click on the same button opens the menu as usual.
    if (response.clicked_by[0] && response.rect.contains(*at)) {
        response.clicked_by[0] = false;
        ctx.memory().remove(key);
        return response;
    }
    const PointerState& pointer = ui.input().pointer();
    // A click is completed on release, frames after the press that closed the popup, so the mark
    // must last while a button is down or has just changed. After that it would swallow an
    // unrelated click.
    if (pointer.down.none() && !pointer.any_pressed && !pointer.any_released) ctx.memory().remove(key);
    return response;
}

void mark_opened_by_keyboard(Ui& ui, std::string_view menu_id_source, std::size_t item) {
    ui.ctx().memory().put(menu::popup_id(menu_id_source).with("kb"), menu::MenuKeyboardState{item, {}});
}

void paint_dropdown_face(Painter& p, Rect r, WidgetState state) {
    const theme::Palette& palette = theme::active_palette();
    const ButtonKind kind = state == WidgetState::Disabled ? ButtonKind::Disabled : ButtonKind::Normal;
    ButtonColours colours;
    // Open has colours of its own from the theme; the other states get theirs from the current
    // button style.
    if (state == WidgetState::Open) {
        const Rgba8 accent = theme::theme_colour(TR::Accent);
        colours = {theme::theme_colour(TR::ButtonHot), accent, accent, theme::theme_colour(TR::ButtonText)};
    } else {
        colours = button_fill_colour(kind, state, palette, current_button_style());
    }
    paint_button_face(p, r, kind, state, colours, ButtonShape::Menu);
}

Rect paint_fitted_caption(Context& ctx, Painter& p, std::string_view text, float x, float y, Rgba8 colour) {
    auto block = layout_text(ctx, ui_font(), text, colour);
    // The layout comes first because its width is needed here: with x at 200 and a text 62.4 wide,
    // painting starts at round(137.6) = 138.
    if (mirror_axis()) x -= block->rect.width();
    return paint_text_block(ctx, p, std::round(x), y, block, colour);
}

void paint_dropdown_arrow(Painter& p, float x, float y, bool enabled) {
    const Vec2 mark[] = {{x + 0.5f, y + 0.5f}, {x + 4, y + 4}, {x + 7.5f, y + 0.5f}};
    p.polyline(mark, {1.2f, theme::theme_colour(enabled ? TR::Chevron : TR::ChevronDisabled)});
}

}  // namespace kzo::window

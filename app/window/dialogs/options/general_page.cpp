#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/hotkey_recorder.hpp"
#include "app/window/dialogs/options/options_fields.hpp"
#include "app/window/dialogs/options/options_pages.hpp"
#include "app/window/dialogs/options/options_tabs.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ipc/data_folder.hpp"
#include "ui/icons/outline_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/line_layout.hpp"
#include "ui/kit/lists/row_list.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr std::string_view kHotkeyLabel = "Shortcut to show or hide window:";
constexpr std::string_view kInUse = "This shortcut is already in use";

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

// What the browser list gives up for switches whose captions took two lines: one of its two rows.
constexpr float kListGives = 17;

// The switches 18 points apart (further at a larger text size), a row whose caption took two lines pushing
// the ones below. How much lower the rows under them come: what the browser list cannot give up of it, the
// window grows by.
float switches(Ui& ui, model::Settings& e, Vec2 o) {
    // A portable copy runs from where it lies: starting it with the computer is not offered.
    const bool portable = ipc::portable_data_folder().has_value();
    if (portable) e.launch_on_startup = false;
    const struct {
        bool& value;
        std::string_view caption;
        bool enabled;
        std::string_view hover;
    } rows[] = {
        {e.launch_on_startup, "Launch Kivo Download Manager on startup", !portable,
         portable ? std::string_view{}
                  : i18n::translate("Started with the computer, it waits in the notification area")},
        {e.clipboard_autostart, "Offer to download links copied to the clipboard", true, ""},
        {e.mv2_extensions, "Extend the availability of Manifest 2 Chrome extensions", false, ""},
        {e.advanced_integration, "Use advanced browser integration", true, ""},
        {e.confirm_delete, "Confirm before deleting downloads", true, ""},
        {e.keep_private_list, "Keep private-window downloads in the list", true,
         i18n::translate("Checked, downloads from a browser's private window are saved in the list and are "
                         "still there when "
                         "KZO restarts; unchecked, they are kept in memory only and are gone when KZO "
                         "closes. Their cookies "
                         "are never saved")},
        {e.minimize_to_tray, "Minimize to the notification area", true, ""},
        {e.close_to_tray, "Keep running when closing the window", true,
         i18n::translate(
             "Checked, closing the window keeps KZO running: it hides in the notification area when "
             "available, "
             "or minimizes to the taskbar otherwise, and downloads continue; unchecked, closing quits KZO")},
        {e.tray_panel, "Show downloads when the notification area icon is clicked", true,
         i18n::translate(
             "Checked, a click on KZO's icon shows what is downloading, with Pause and Cancel, and a double "
             "click opens the window; unchecked, a click shows or hides the window")},
    };
    const float pitch = std::max(18.0f, caption_line() + 5);
    float y = 94;
    for (const auto& r : rows) {
        const WrappedCheck w =
            wrapping_check_box(ui, o.x + 30, o.y + std::round(y), r.value, r.caption, r.enabled);
        if (!r.hover.empty()) w.response.hover_text(r.hover);
        y += pitch + caption_line() * static_cast<float>(w.lines - 1);
    }
    return std::ceil(y - 94 - 18 * static_cast<float>(std::size(rows)));
}

// The frame's events while recording: a decided end changes the text; Escape (and Enter after a recorded
// shortcut) is taken out so the Options window does not read it as Cancel or OK.
void recorder_keys(Ui& ui, OptionsState& s, const Response& box) {
    FrameInput& in = ui.input();
    if (const auto end = recorder_end(in.events())) {
        s.hotkey_recording = false;
        if (end->how == RecorderEnd::How::Cleared) s.open.edited.show_hide_hotkey.clear();
        if (end->how == RecorderEnd::How::Recorded) s.open.edited.show_hide_hotkey = end->text;
        while (in.consume_key({}, Key::Escape) > 0) {
        }
        if (end->how == RecorderEnd::How::Recorded)
            while (in.consume_key({}, Key::Enter) > 0) {
            }
        ui.ctx().request_repaint();
        return;
    }
    if (in.pointer().any_pressed && !box.contains_pointer) s.hotkey_recording = false;
}

// A label beside its control on one line when it fits, else on two around the line's middle (the rows
// hold two); only a longer one is shortened. What follows is named by the whole text, not its last line.
void beside_label(Ui& ui, float x, float y, std::string_view text, Rgba8 ink, float right,
                  std::string_view key) {
    const std::vector<std::string> lines = layout_lines(ui.ctx(), text, ui_font(), std::max(right - x, 1.0f));
    if (lines.size() != 2) {
        (void)label_with_hover(ui, x, y, text, ink, right, key);
        return;
    }
    const Rect first = caption_at(ui, x, y - 9, lines[0], ink);
    const Rect second = caption_at(ui, x, y + 4, lines[1], ink);
    remember_caption(ui, text,
                     Rect{{std::min(first.min.x, second.min.x), first.min.y},
                          {std::max(first.max.x, second.max.x), second.max.y}});
}

void hotkey_label(Ui& ui, Vec2 o, std::string_view text, Rgba8 ink, float right) {
    beside_label(ui, o.x + 30, o.y + 271, text, ink, right, "general-hotkey-271");
}

void hotkey_row(Ui& ui, OptionsState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    std::string& text = s.open.edited.show_hide_hotkey;
    const std::string clear(i18n::translate("Clear"));
    const float clear_w = std::clamp(std::ceil(text_width(ctx, ui_font(), clear) + 16), 56.0f, 110.0f);
    const Rect clear_r{{o.x + 392 - clear_w, o.y + 257}, {o.x + 392, o.y + 278}};
    const Rect box{{clear_r.min.x - 6 - 126, o.y + 257}, {clear_r.min.x - 6, o.y + 278}};
    const std::string label(i18n::translate(kHotkeyLabel));
    const std::string* refused = ctx.memory().get<std::string>(refused_hotkey_key());
    s.hotkey_in_use = refused != nullptr && hotkey_in_use(text, *refused);
    const bool warn = s.hotkey_in_use && !s.hotkey_recording && !text.empty();
    const std::string in_use(i18n::translate(kInUse));
    hotkey_label(ui, o, warn ? in_use : label, colour(warn ? TR::Error : TR::Text), box.min.x - 6);
    const Id id = Id::of(ui.viewport(), "hotkey-recorder");
    const Response r = ui.interact(mirror(box), id, Sense::button());
    focus_on_press(ctx, r);
    if (r.clicked())
        s.hotkey_recording = !s.hotkey_recording;
    else if (s.hotkey_recording)
        recorder_keys(ui, s, r);
    Painter p = ui.painter();
    p.rect_crisp(mirror(box), colour(s.hotkey_recording ? TR::Selection
                                     : warn             ? TR::Error
                                                        : TR::FieldBorder));
    p.rect_crisp(mirror(box.shrunk(1)), colour(TR::Field));
    std::string shown;
    TR ink = TR::Text;
    if (s.hotkey_recording) {
        shown = held_modifiers_text(ui.input().modifiers());
        if (shown.empty()) {
            shown = i18n::translate("Press keys...");
            ink = TR::TextMuted;
        }
    } else if (text.empty()) {
        shown = i18n::translate("None");
        ink = TR::TextMuted;
    } else {
        shown = shown_hotkey(text);
        if (warn) ink = TR::Error;
    }
    if (warn) (void)r.hover_text(in_use);
    (void)label_with_hover(ui, box.min.x + 6, o.y + 271, i18n::isolate_text(i18n::kLri, shown), colour(ink),
                           box.max.x - 6, "hotkey-value");
    std::string name = label;
    if (!name.empty() && name.back() == ':') name.pop_back();
    describe_widget(ctx, r, Role::TextInput, name, true);
    ctx.access().node(r.id).value = shown;
    const bool can_clear = !text.empty() || s.hotkey_recording;
    if (push_button(ui, clear_r, clear, can_clear ? ButtonKind::Normal : ButtonKind::Disabled, false)
            .clicked() &&
        can_clear) {
        text.clear();
        s.hotkey_recording = false;
    }
}

// The rows shown, as indices into the settings' browsers: Linux has no Safari, so its entry (kept in the
// settings, which another copy may share) has no row.
struct BrowserRows : RowModel {
    const std::vector<model::NamedSwitch>& list;
    std::vector<std::size_t> shown;
    explicit BrowserRows(const std::vector<model::NamedSwitch>& l) : list(l) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].first != "Apple Safari") shown.push_back(i);
    }
    std::size_t count() const override { return shown.size(); }
    std::string name(std::size_t row) const override { return list[shown[row]].first; }
};

// A row's tick, announced with the browser's name.
void browser_tick(Ui& ui, Rect box, model::NamedSwitch& entry, std::size_t row) {
    Context& ctx = ui.ctx();
    const Id id = Id::of("browser").with(row);
    const Response r = ui.interact(mirror(box.shrunk(-2)), id, Sense{true, true, false, false});
    if (r.clicked_by[0]) entry.second = !entry.second;
    auto& node = ctx.access().node(id);
    node.role = Role::CheckBox;
    node.label = entry.first;
    node.checked = entry.second;
    node.bounds = mirror(box);
    Painter p = ui.painter();
    paint_check_box(p, mirror(box), entry.second, box_state(true, r));
}

// `lower`: how much lower the rows above ended; the list gives up as much of its height as it can
// (kListGives), and ends `grown` lower, as the buttons under it do.
void browser_list(Ui& ui, OptionsState& s, Vec2 o, float lower, float grown) {
    std::vector<model::NamedSwitch>& list = s.open.edited.browsers;
    group_box(ui, o, {{16, 284 + lower}, {408, 403 + grown}},
              "Capture downloads from the following browsers:");
    s.browser_list.label = i18n::translate("Capture downloads from the following browsers:");
    BrowserRows rows(list);
    const Rect box{{o.x + 30, o.y + 294 + lower}, {o.x + 392, o.y + 331 + grown}};
    const RowListOutcome out = typed_row_list(
        ui, "browsers", box, 17, s.browser_list, rows,
        [&](Ui& row_ui, std::size_t row, Rect r, const RowLook& look) {
            model::NamedSwitch& entry = list[rows.shown[row]];
            browser_tick(row_ui, Rect::from_size({o.x + 36, r.min.y + 2}, {13, 13}), entry, row);
            Painter p = row_ui.painter();
            browser_label(row_ui, p, entry.first, std::nullopt,
                          Rect::from_size({o.x + 53, r.min.y + 0.5f}, {16, 16}), colour(TR::Text));
            const Rgba8 ink = colour(look.focused ? TR::SelectionText : TR::Text);
            (void)short_label(row_ui, o.x + 73, r.min.y + 12, entry.first, ink, r.max.x - 2);
        });
    if (out.space && s.browser_list.selected && *s.browser_list.selected < rows.shown.size()) {
        model::NamedSwitch& entry = list[rows.shown[*s.browser_list.selected]];
        entry.second = !entry.second;
    }
}

// The buttons that open the browser-integration sub-windows; each replaces the pending request.
void integration_buttons(Ui& ui, OptionsState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    const model::Settings& e = s.open.edited;
    const auto width_of = [&](std::string_view caption) {
        return std::max(73.0f, std::ceil(text_width(ctx, ui_font(), i18n::translate(caption)) + 16));
    };
    // Both under the list (30 to 392): a long "Add" caption grows to the left, up to the first button; when
    // the two cannot fit, the first gives up its room.
    const float add_w = width_of("Add browser..."),
                test_w = std::min(width_of("Test browser integration..."), 392 - 6 - add_w - 30);
    const float add_x = std::max(std::min(286.0f, 392 - add_w), 30 + test_w + 6);
    const auto left_button = [&](float x, float w, std::string_view caption, bool enabled) {
        return push_button(ui, Rect{{o.x + x, o.y + 337}, {o.x + x + w, o.y + 358}}, i18n::translate(caption),
                           enabled ? ButtonKind::Normal : ButtonKind::Disabled, false)
                   .clicked() &&
               enabled;
    };
    if (left_button(30, test_w, "Test browser integration...", true)) {
        OptionsSubwindow r;
        r.kind = OptionsSubwindow::Kind::Test;
        // The browser test window and its `integration_status` check come with their own window: the
        // request carries the edited switch it starts from.
        r.text = e.advanced_integration ? "1" : "0";
        s.request = r;
    }
    (void)left_button(add_x, add_w, "Add browser...", false);
    Painter p = ui.painter();
    etched_separator(p, o.x + 34, o.y + 365, 357);
    const auto right_button = [&](float top, std::string_view caption) {
        const float w = button_width(ctx, i18n::translate(caption), 73, 160);
        return Rect{{o.x + 392 - w, o.y + top}, {o.x + 392, o.y + top + 21}};
    };
    const Rect keys = right_button(374, "Keys...");
    beside_label(ui, o.x + 22, o.y + 388,
                 i18n::translate("Customize keys to prevent or force downloading with KZO"), colour(TR::Text),
                 keys.min.x - 6, "general-right-379");
    if (push_button(ui, keys, i18n::translate("Keys..."), ButtonKind::Normal, false).clicked()) {
        OptionsSubwindow r;
        r.kind = OptionsSubwindow::Kind::Keys;
        r.text = e.capture_opened ? "1" : "0";
        s.request = r;
    }
    beside_label(ui, o.x + 22, o.y + 428,
                 i18n::translate("Customize KZO menu items in context menu of browsers"),
                 colour(TR::TextDisabled), o.x + 289 - 6, "general-right-419");
    const Response menu = push_button(ui, Rect{{o.x + 289, o.y + 415}, {o.x + 392, o.y + 436}},
                                      i18n::translate("Edit..."), ButtonKind::Disabled, false);
    ctx.access().node(menu.id).label =
        i18n::translate("Customize KZO menu items in context menu of browsers");
    const Rect panels = right_button(443, "Edit...");
    beside_label(ui, o.x + 22, o.y + 457, i18n::translate("Customize KZO Download panels in browsers"),
                 colour(TR::Text), panels.min.x - 6, "general-right-452");
    const Response edit = push_button(ui, panels, i18n::translate("Edit..."), ButtonKind::Normal, false);
    // Two buttons read "Edit...": this one is named by its row.
    ctx.access().node(edit.id).label = i18n::translate("Customize KZO Download panels in browsers");
    if (edit.clicked()) {
        OptionsSubwindow r;
        r.kind = OptionsSubwindow::Kind::Panels;
        r.panels = app::panels_request(e);
        s.request = r;
    }
}

}  // namespace

void general_page(Ui& ui, OptionsState& s, Vec2 o) {
    Painter p = ui.painter();
    paint_outline_icon(ui, p, OutlineIcon::PageGeneral,
                       mirror(Rect{{o.x + 21, o.y + 54}, {o.x + 53, o.y + 86}}), true);
    constexpr std::string_view kTitle = "Browser/System Integration";
    page_header(ui, o, kTitle, 405 - text_width(ui.ctx(), ui_font_bold(), kTitle), 63, 405);
    const float lower = switches(ui, s.open.edited, o);
    const float grown = std::max(lower - kListGives, 0.0f);
    if (grown != grown_height(ui.ctx(), kGeneralGrowKey).value_or(0))
        grow_window(ui.ctx(), kGeneralGrowKey, grown);
    hotkey_row(ui, s, {o.x, o.y + lower});
    browser_list(ui, s, o, lower, grown);
    integration_buttons(ui, s, {o.x, o.y + grown});
}

}  // namespace kzo::window

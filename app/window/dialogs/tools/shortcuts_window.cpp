#include "app/window/dialogs/tools/shortcuts_window.hpp"

#include <array>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/text_line.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using Row = std::pair<std::string_view, std::string_view>;

constexpr char32_t kFirstStrong = 0x2068;

constexpr std::array<Row, 30> kRows{{
    {"Ctrl+N", "Add a download (Add URL)"},
    {"Ctrl+B", "Download the links in the clipboard (Add batch download from clipboard)"},
    {"Ctrl+F", "Find a download"},
    {"F3", "Find the next match"},
    {"Enter", "Open the selected download"},
    {"Alt+Enter", "Properties of the selected download"},
    {"Alt+P", "Show or hide the preview pane"},
    {"Ctrl+M / F2", "Move or rename the selected download"},
    {"Delete", "Delete the selected downloads (asks first)"},
    {"Shift+Delete", "Delete the selected downloads and their files (asks first)"},
    {"Ctrl+A", "Select all downloads"},
    {"Ctrl+click", "Select or unselect one more download"},
    {"Shift+click", "Select every download up to this one"},
    {"Drag on blank space", "Select the downloads in the box"},
    {"Up / Down", "Select the previous / next download"},
    {"Shift+Up / Shift+Down", "Make the selection longer or shorter"},
    {"Ctrl+Up / Ctrl+Down", "Move without changing the selection"},
    {"Ctrl+Space", "Select or unselect the download with the dotted outline"},
    {"Page Up / Page Down", "Move a page up / down"},
    {"Home / End", "Select the first / last download"},
    {"Type a name", "Jump to the download whose name starts with it"},
    {"Shift+F10", "Open the selected download's menu"},
    {"Tab / Shift+Tab", "Move between the toolbar, the categories and the download list"},
    {"Left / Right", "In the toolbar: the previous / next button"},
    {"Enter / Space", "In the toolbar: press the button"},
    {"Down / Alt+Down", "In the toolbar: open a button's menu"},
    {"Shift+F10 / Menu", "In the categories: the selected category's menu"},
    {"Esc", "Close a menu or dialog"},
    {"Ctrl++ / Ctrl+-", "Make everything larger / smaller (View \u2192 Interface size)"},
    {"Ctrl+0", "Everything at its normal size (100%)"},
}};

}  // namespace

std::span<const std::pair<std::string_view, std::string_view>> shortcut_table() {
    return kRows;
}

ShortcutsOutcome shortcuts_dialog(Ui& ui, Vec2 o, float rows) {
    Context& ctx = ui.ctx();
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    MirrorScope span(o.x, o.x + kShortcutsWidth);
    const Rgba8 text = theme::theme_colour(theme::Role::Text);
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const float y = o.y + 24 + 18 * static_cast<float>(i);
        const std::string key = menu::tr_key(kRows[i].first);
        const std::string_view what = i18n::translate(kRows[i].second);
        // A key combination keeps its own order right to left too ("Ctrl++ / Ctrl+-", "Shift+↑").
        (void)show_fitted_label(ui, o.x + 16, y, i18n::isolate_text(kFirstStrong, key), text, o.x + 174,
                                "keys");
        (void)show_fitted_label(ui, o.x + 184, y, what, text, o.x + 504, "what");
        const Rect row{{o.x + 8, y - 15}, {o.x + 512, y + 2}};
        accessible_text_line(ui, mirror(row), "shortcut-" + std::to_string(i),
                             std::string(key) + ", " + std::string(what));
    }
    const Rect button{{o.x + 436, o.y + 18 * rows + 30}, {o.x + 509, o.y + 18 * rows + 51}};
    const bool ok = access_key_button(ui, button, "OK", ButtonKind::Default, false, false, 0).clicked();
    return ok || enter || escape ? ShortcutsOutcome::Close : ShortcutsOutcome::KeepOpen;
}

namespace {

Id open_key() {
    return Id::of(kShortcutsId).with("open");
}

bool asked_for(WindowsState& windows) {
    const auto asks = [](const app::WindowRequest& r) { return r.kind == app::WindowKind::Shortcuts; };
    return std::erase_if(windows.waiting, asks) > 0;
}

}  // namespace

void shortcuts_window_step(WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    bool& open = ctx.memory().get_or<bool>(open_key());
    if (asked_for(windows) && !open) {
        open = true;
        ctx.request_repaint();
    }
    if (!open) return;
    const Vec2 size{kShortcutsWidth, kShortcutsHeight};
    const SecondaryWindow w{kShortcutsId, native_bidi_text(i18n::translate("Keyboard shortcuts")), size};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float, float x, float y) {
            return shortcuts_dialog(ui, {x, y}, static_cast<float>(kRows.size()));
        },
        [](ShortcutsOutcome a) { return a == ShortcutsOutcome::Close; });
    if (!frame.closed && frame.result == ShortcutsOutcome::KeepOpen) return;
    open = false;
    // The next pass no longer asks for the window, which closes it.
    ctx.request_repaint();
}

}  // namespace kzo::window

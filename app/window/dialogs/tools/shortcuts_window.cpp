/*
 * Keeps one table of keys and their meanings and serves it to two users: the menus, which ask
 * menu_shortcut for the key beside an entry, and the shortcuts window, which lists every row.
 * shortcuts_window_step holds an open flag in the context's memory, sizes the window with
 * shortcuts_width and runs shortcuts_dialog as its body until that answers Close or the frame is
 * closed. Width and drawing both rest on columns, so the texts fit the window in whatever language
 * is in use.
 */
#include "app/window/dialogs/tools/shortcuts_window.hpp"

#include <algorithm>
#include <array>
#include <cmath>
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
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using K = app::CommandKind;

constexpr char32_t kFirstStrong = 0x2068;

// The menus show the first key of a row beside the entry of its command.
constexpr std::array<ShortcutRow, 32> kRows{{
    {"Ctrl+N", "Add a download (Add URL)", K::AddUrl},
    {"Ctrl+B", "Download the links in the clipboard (Add batch download from clipboard)", K::BatchClipboard},
    {"Ctrl+V", "Paste links from the clipboard into the list"},
    {"Ctrl+F", "Find a download", K::Find},
    {"F3", "Find the next match", K::FindNext},
    {"Enter", "Open the selected download", K::Open},
    {"Alt+Enter", "Properties of the selected download", K::Properties},
    {"Alt+P", "Show or hide the preview pane", K::TogglePreview},
    {"Ctrl+M / F2", "Move or rename the selected download", K::MoveRename},
    {"Delete", "Delete the selected downloads (asks first)", K::Remove},
    {"Shift+Delete", "Delete the selected downloads and their files (asks first)", K::RemoveWithFiles},
    {"Ctrl+A", "Select all downloads", K::SelectAll},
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
    {"Ctrl+0", "Everything at its normal size (100%)", K::InterfaceSize, 100},
    {"Ctrl+Q", "Quit Kivo Download Manager", K::Exit},
}};

}  // namespace

// The span views a constant with static storage, so callers may keep it.
std::span<const ShortcutRow> shortcut_table() {
    return kRows;
}

// Finds the key text a menu shows beside a command, or none. The first matching row wins, so the
// order of the table matters when two rows share a command. The result points into the table's own
// text and needs no copy.
std::optional<std::string_view> menu_shortcut(const app::Command& command) {
    const auto* size = std::get_if<std::uint16_t>(&command.payload);
    for (const ShortcutRow& row : kRows) {
        // A command of kind None gets no key, whatever row it would otherwise match.
        if (row.command != command.kind || command.kind == K::None) continue;
        // A row with a size answers only for that size: InterfaceSize with 100 gets "Ctrl+0",
        // while 125, or a command without a size, passes the row by. A row whose size is 0 does
        // not look at the payload.
        if (row.size != 0 && (size == nullptr || *size != row.size)) continue;
        // Only the first of several keys is shown: "Ctrl+M / F2" gives "Ctrl+M". Without a " / "
        // the find returns npos and substr keeps the whole key.
        return row.key.substr(0, row.key.find(" / "));
    }
    return std::nullopt;
}

namespace {

// The widths of the two columns: each as wide as its widest text in the interface language, never narrower
// than the English layout's.
struct Columns {
    float keys = 158, what = 320;
};

// Measures the same translated texts that the dialog draws, with widths rounded up so that a
// fraction of a point does not cut a label. Nothing is cached: each call goes through the whole
// table, so a change of language is taken up by the next call.
Columns columns(Context& ctx) {
    Columns out;
    for (const ShortcutRow& row : kRows) {
        out.keys = std::max(out.keys, std::ceil(text_width(ctx, ui_font(), menu::tr_key(row.key))));
        out.what = std::max(out.what, std::ceil(text_width(ctx, ui_font(), i18n::translate(row.what))));
    }
    return out;
}

}  // namespace

// Margins of 16 at both sides and a gap of 10 between the columns: at the smallest widths 16 + 158
// + 10 + 320 + 16 = 520. The dialog places its columns with the same numbers, so the two must be
// changed together.
float shortcuts_width(Context& ctx) {
    const Columns c = columns(ctx);
    return 16 + c.keys + 10 + c.what + 16;
}

// Draws one frame of the list and the OK button. The rows argument only places the button, while
// the loop always draws the whole table, so it has to be the table's row count or the button no
// longer sits just below the list.
ShortcutsOutcome shortcuts_dialog(Ui& ui, Vec2 o, float rows) {
    Context& ctx = ui.ctx();
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    const Columns c = columns(ctx);
    const float width = shortcuts_width(ctx);
    MirrorScope span(o.x, o.x + width);
    const Rgba8 text = theme::theme_colour(theme::Role::Text);
    const float what_x = o.x + 16 + c.keys + 10;
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const float y = o.y + 24 + 18 * static_cast<float>(i);
        const std::string key = menu::tr_key(kRows[i].key);
        const std::string_view what = i18n::translate(kRows[i].what);
        // A key combination keeps its own order right to left too ("Ctrl++ / Ctrl+-", "Shift+↑").
        (void)show_fitted_label(ui, o.x + 16, y, i18n::isolate_text(kFirstStrong, key), text,
                                o.x + 16 + c.keys, "keys");
        (void)show_fitted_label(ui, what_x, y, what, text, what_x + c.what, "what");
        // Each area is 17 points high and the rows are 18 apart, so neighbouring areas do not
        // overlap. The index in the name below keeps the rows' names distinct.
        const Rect row{{o.x + 8, y - 15}, {o.x + width - 8, y + 2}};
        accessible_text_line(ui, mirror(row), "shortcut-" + std::to_string(i),
                             std::string(key) + ", " + std::string(what));
    }
    // For 32 rows the button runs from 606 to 627, below the last label's y of 24 + 18 * 31 = 582.
    const Rect button{{o.x + width - 84, o.y + 18 * rows + 30}, {o.x + width - 11, o.y + 18 * rows + 51}};
    const bool ok = access_key_button(ui, button, "OK", ButtonKind::Default, false, false, 0).clicked();
    return ok || enter || escape ? ShortcutsOutcome::Close : ShortcutsOutcome::KeepOpen;
}

namespace {

Id open_key() {
    return Id::of(kShortcutsId).with("open");
}

// Takes all waiting requests for this window out of the list and tells whether there was one.
bool asked_for(WindowsState& windows) {
    const auto asks = [](const app::WindowRequest& r) { return r.kind == app::WindowKind::Shortcuts; };
    return std::erase_if(windows.waiting, asks) > 0;
}

}  // namespace

void shortcuts_window_step(WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    // A reference into the context's memory: setting it here is what the next frame reads.
    bool& open = ctx.memory().get_or<bool>(open_key());
    // The request is taken out even while the window is open, as asked_for is evaluated first;
    // otherwise it would open the window again after closing.
    if (asked_for(windows) && !open) {
        open = true;
        ctx.request_repaint();
    }
    if (!open) return;
    const Vec2 size{shortcuts_width(ctx), kShortcutsHeight};
    const SecondaryWindow w{kShortcutsId, native_bidi_text(i18n::translate("Keyboard shortcuts")), size};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float, float x, float y) {
            return shortcuts_dialog(ui, {x, y}, static_cast<float>(kRows.size()));
        },
        [](ShortcutsOutcome a) { return a == ShortcutsOutcome::Close; });
    if (frame.kept) return;
    // Either sign is enough to close: the frame's own close, or the body's Close from OK, Enter or
    // Escape.
    if (!frame.closed && frame.result == ShortcutsOutcome::KeepOpen) return;
    open = false;
    // The next pass no longer asks for the window, which closes it.
    ctx.request_repaint();
}

}  // namespace kzo::window

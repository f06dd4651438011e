#pragma once
// The texts and small widgets many of the program's windows share: a path as shown (home-relative), a folder
// field's chooser, the dialogs' size text, a caption column's width, a file-type icon in a square, a
// separator dot, a read-only field that shortens its text and copies it whole, a one-line text with its full
// text on hover, a painted text made readable to assistive technology, and the pieces a drop-down button is
// built from. All run on the window thread inside a frame and mirror their x positions under right-to-left
// layout; showing a file in its folder goes through the door, which hands it to a short-lived thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "ui/core/context.hpp"
#include "ui/icons/file_kinds.hpp"
#include "ui/kit/controls/button_face.hpp"

namespace kzo::ui::host {
struct FileDialogRequest;
}  // namespace kzo::ui::host

namespace kzo::window {

// The file shown selected in the desktop's file manager, never blocking the window thread.
void show_in_folder(WindowModel& door, const std::filesystem::path& path, bool moved_away);
// With "change the folder on the last download" on, `folder` becomes the category's save folder in the
// settings (nothing is written when it already is).
void remember_last_folder(WindowModel& door, const model::CategoryKind& kind,
                          const std::filesystem::path& folder);

// `path` after `home` when it lies inside it by whole components (empty for home itself), else the whole
// path; bytes that are no UTF-8 shown as U+FFFD.
std::string display_path_under(const std::filesystem::path& path, const std::filesystem::path& home);
// The same under the user's home folder, asked each call; the whole path without one.
std::string display_path(const std::filesystem::path& path);
// The chooser of a folder field: no title; it starts at the folder the field's text names (trimmed, "~" and
// relative texts under the home folder), even one not made yet, and at the system's own place when the field
// is blank.
host::FileDialogRequest folder_field_chooser(std::string_view field_text);
// The size as the size format writes it, its first space doubled.
std::string dialog_size_text(std::uint64_t bytes);
// The translated label's width in the interface font plus `extra` plus 16.
float label_width(Context& ctx, float extra, std::string_view label);

// What a file-type icon is for: a file name (or path) by its extension, a closed or an open folder.
struct FolderIcon {};
struct OpenFolderIcon {};
using FileIconSource = std::variant<std::string, FolderIcon, OpenFolderIcon>;
// A name's type by the extension of its last component (a slash or a backslash ends one), 1 to 16 characters.
FileIconKey file_icon_key_of(const FileIconSource& source);
void paint_file_icon(Ui& ui, Painter& p, const FileIconSource& source, float x, float y, float size);
// A dot of radius 1.5 centred in (x, y - 4)-(x + 3, y - 1), `y` the line's caption position; that
// rectangle, mirrored.
Rect paint_separator_dot(Painter& p, float x, float y, Rgba8 colour);

// A one-line read-only field: the text cut with "..." to fit (isolated left to right in a right-to-left
// layout), focusable, its full text given to assistive technology, shown on hover when cut and copied by
// Ctrl+C and its right-click menu.
Response readonly_field(Ui& ui, Rect r, std::string_view text, std::string_view id_source);
// `text` on one line at (x, y) cut to end by `right`; when cut, or when it is not `full_text`, hovering it
// shows `full_text`. The rectangle painted.
Rect elided_text(Ui& ui, float x, float y, std::string_view text, std::string_view full_text, Rgba8 colour,
                 float right, std::string_view id_source);
// A painted text announced to assistive technology with `text` as its label; paints nothing.
void readable_text(Ui& ui, Rect r, std::string_view id_source, std::string_view text);

// The click that closed a popup outside it does not open the button's menu again: the position kept under
// "popup-dismissed-at" inside the button takes the click away; the entry goes once the pointer is at rest.
Response suppress_dismissing_click(Response response, Ui& ui);
// The menu named `menu_id_source` opens with `item` highlighted, as after a keyboard move.
void mark_opened_by_keyboard(Ui& ui, std::string_view menu_id_source, std::size_t item);
// The button face in one of its five states; Open in the theme's hot, accent and button text colours.
void paint_dropdown_face(Painter& p, Rect r, WidgetState state);
// The caption laid out on one line and painted at (round(x), y); x is its right end under right-to-left.
Rect paint_fitted_caption(Context& ctx, Painter& p, std::string_view text, float x, float y, Rgba8 colour);
// The drop-down mark, an open "v" 7 points wide from (x, y).
void paint_dropdown_arrow(Painter& p, float x, float y, bool enabled);

}  // namespace kzo::window

#pragma once
// File-type icons as the window paints them: the theme's icon set first, then the desktop's own icon for
// the type (looked up on the "file icons" thread and uploaded as a texture), then the built-in Tango
// picture. Process-wide cache entries go from absent to Pending (the asker) to Texture or Missing (the
// thread) and stay; each (key, size) is looked up once per run. KZO_SYSTEM_ICONS=0 turns the desktop's
// icons off. A failed start of the thread leaves no sender, so the next request tries again.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ui/core/context.hpp"
#include "ui/icons/browser_logos.hpp"
#include "ui/icons/file_kinds.hpp"
#include "ui/icons/svg_icons.hpp"

namespace kzo::ui {

// A file name (a path is fine) gives File with its lower-cased extension of 1 to 16 bytes, or none.
FileIconKey file_icon_key_of_name(std::string_view file_name);
// The text the key is named by in texture names: Folder, FolderOpen, File(None), File(Some("pdf")).
std::string file_icon_key_text(const FileIconKey& key);
// The theme icon id of a key: pdf and torrent first, then by the kind's freedesktop name.
std::string_view theme_file_icon_id(const FileIconKey& key);

// The built-in Tango picture: 16 and 32 px PNG, else the SVG; an unknown name takes the first row.
ImageSource tango_icon_source(std::string_view freedesktop_name, std::uint32_t size);
inline constexpr std::size_t kBuiltinFileIconCount = 25;
std::string_view builtin_file_icon_name(std::size_t row);
// One of the 15 Silk pictures, "bytes://../assets/icons/silk/{name}.png"; none for another name.
std::optional<ImageSource> silk_icon(std::string_view name);

// "data:{mime};base64,{standard base64}".
std::string data_uri(std::string_view mime, std::span<const std::uint8_t> bytes);

// The desktop's icon at `size` x `size` premultiplied pixels; none when KZO_SYSTEM_ICONS is "0" or no
// icon is found. `theme` is the portal's icon theme when one was handed in. Blocking.
std::optional<Image> fetch_system_icon(const FileIconKey& key, std::uint32_t size,
                                       const std::optional<std::string>& theme = {});

struct SystemIconPending {};
struct SystemIconMissing {};
using SystemIconEntry = std::variant<SystemIconPending, TextureId, SystemIconMissing>;

// The cache, for the window and for tests.
std::optional<SystemIconEntry> system_icon_entry(const FileIconKey& key, std::uint32_t size);
// The portal's icon theme, used by later lookups.
void set_system_icon_theme(std::optional<std::string> theme);

// Paints the icon for a file name (or a folder) into `rect`.
struct FileIconRequest {
    std::variant<std::string, FileIconKey> what;  // a file name, or Folder / FolderOpen
};
void file_icon(Ui& ui, Painter& p, const FileIconRequest& request, Rect rect);

// The small icon of a menu item or status line: a file type ("" for no known type), a Silk picture by
// name, a theme icon with a Silk picture as its stand-by, or a browser's logo.
struct IconSpec {
    struct FileType {
        std::string extension;
    };
    struct Silk {
        std::string name;
    };
    struct Themed {
        std::string id;
        std::string silk;
    };
    struct Logo {
        BrowserLogo logo = BrowserLogo::Other;
    };
    std::variant<FileType, Silk, Themed, Logo> what;
};
// `opacity` below 1 draws it faded: kDisabledIconOpacity for a disabled control's icon.
inline constexpr float kDisabledIconOpacity = 0.4f;
void paint_icon(Ui& ui, Painter& p, const IconSpec& spec, Rect rect, float opacity = 1);
// Nearest-neighbour sampling, filling the rectangle.
void paint_silk_image(Ui& ui, Painter& p, const ImageSource& source, Rect rect, float opacity = 1);

}  // namespace kzo::ui

#pragma once
// The program's own outline icons: the main toolbar's buttons, the Options pages' headings, the helper
// programs and the preview pane, each a few stroked paths in a 24-unit square under a two-colour
// gradient. The theme picks the colours (its icon style: the icon's own pair, the text colour or the
// accent; the disabled pair when disabled), and an icon set may hold its own picture of a toolbar icon
// ("tb-{name}"), which then wins. The addresses name the colours, so a theme change gives new images.
// The cache is per thread (the window thread).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/icons/svg_icons.hpp"

namespace kzo::ui {

enum class OutlineIcon : std::uint8_t {
    AddUrl,
    AddTorrent,
    Resume,
    Stop,
    StopAll,
    Delete,
    DeleteCompleted,
    Options,
    Scheduler,
    StartQueue,
    StopQueue,
    DragOut,
    PageGeneral,
    PageFileTypes,
    PageSaveTo,
    PageDownloads,
    PageConnection,
    PageProxy,
    PageLogins,
    PageSounds,
    PageRegional,
    PageArchives,
    PageRemote,
    HelperVideo,
    HelperMerge,
    HelperChecked,
    HelperScript,
    HelperGallery,
    PreviewPane,
    PreviewPaneLeft,
};
inline constexpr std::size_t kOutlineIconCount = 30;
// The first eleven are the toolbar's; an icon set may draw those as "tb-{name}".
inline constexpr std::size_t kToolbarOutlineIcons = 11;

// "add-url" ... "preview-pane-left".
std::string_view outline_icon_name(OutlineIcon icon);
std::optional<OutlineIcon> outline_icon_of_name(std::string_view name);

// The built-in drawing in the current theme's colours, 32 x 32 pt unless drawn at another size, under
// "bytes://kzo/toolbar/{name}-{on|off}-{first colour}{second colour}.svg".
ImageSource outline_icon_source(OutlineIcon icon, bool enabled);
// The icon set's "tb-" picture for a toolbar icon when the theme's set has one, else the built-in drawing.
void paint_outline_icon(Ui& ui, Painter& p, OutlineIcon icon, Rect rect, bool enabled);

}  // namespace kzo::ui

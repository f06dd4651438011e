/*
 * Maps each category to a pair of fixed icon names and wraps that pair as the IconSpec a combo
 * takes, so both forms come from one switch.
 */
#include "app/window/dialogs/download/category_icon.hpp"

#include <string>

#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

CategoryIconNames category_icon_names(model::Category kind) {
    switch (kind) {
        case model::Category::Compressed:
            return {"cat-compressed", "page_white_zip"};
        case model::Category::Music:
            return {"cat-music", "music"};
        case model::Category::Programs:
            return {"cat-programs", "application_xp"};
        case model::Category::Video:
            return {"cat-video", "film"};
        case model::Category::Torrents:
            return {"cat-torrents", "folder_link"};
        case model::Category::Custom:
            return {"cat-folder", "folder"};
        // General shares the plain page with Documents. With no default label a compiler can warn
        // about an unhandled category, while a value outside the enum still reaches the return
        // below.
        case model::Category::General:
        case model::Category::Documents:
            break;
    }
    return {"cat-documents", "page_white"};
}

IconSpec category_icon(model::Category kind) {
    const CategoryIconNames names = category_icon_names(kind);
    return IconSpec{IconSpec::Themed{std::string(names.theme), std::string(names.builtin)}};
}

}  // namespace kzo::window

#include "app/window/dialogs/download/category_icon.hpp"

namespace kzo::ui {

IconSpec category_icon(model::Category kind) {
    const auto themed = [](const char* id, const char* builtin) {
        return IconSpec{IconSpec::Themed{id, builtin}};
    };
    switch (kind) {
        case model::Category::Compressed:
            return themed("cat-compressed", "page_white_zip");
        case model::Category::Music:
            return themed("cat-music", "music");
        case model::Category::Programs:
            return themed("cat-programs", "application_xp");
        case model::Category::Video:
            return themed("cat-video", "film");
        case model::Category::Torrents:
            return themed("cat-torrents", "folder_link");
        case model::Category::Custom:
            return themed("cat-folder", "folder");
        case model::Category::General:
        case model::Category::Documents:
            break;
    }
    return themed("cat-documents", "page_white");
}

}  // namespace kzo::ui

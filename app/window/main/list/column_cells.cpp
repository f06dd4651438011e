#include "app/window/main/list/column_cells.hpp"

#include "app/core/list/list_view.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"

namespace kzo::ui {

std::string folder_text(const std::filesystem::path& dest) {
    const std::u8string folder = dest.parent_path().u8string();
    return i18n::isolate_text(i18n::kLri,
                              std::string_view(reinterpret_cast<const char*>(folder.data()), folder.size()));
}

bool ColumnCells::write(std::string& out, const model::Item& item, std::size_t column) {
    switch (column) {
        case app::kSizeColumn:
            if (item.size) out += i18n::format_size(text_, *item.size);
            return true;
        case app::kLastTryColumn:
            if (item.last_try) times_.append(out, *item.last_try);
            return true;
        case app::kAddedColumn:
            if (item.added) times_.append(out, *item.added);
            return true;
        case app::kSaveToColumn: {
            // A path that ends in a name has the parent of the part before its last "/": the downloads of
            // one folder share that part.
            const std::string_view path = item.dest.native();
            const auto slash = path.rfind('/');
            if (slash == std::string_view::npos || slash + 1 == path.size()) {
                out += folder_text(item.dest);
                return true;
            }
            const std::string_view folder = path.substr(0, slash);
            auto kept = folders_.find(folder);
            if (kept == folders_.end()) kept = folders_.emplace(folder, folder_text(item.dest)).first;
            out += kept->second;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace kzo::ui

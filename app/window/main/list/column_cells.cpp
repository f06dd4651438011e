/*
 * Turns the stored values of a download into the text of its Size, Last Try Date, Added and Save
 * To cells, appended to the caller's string. write picks the value by column and passes it to
 * write_size, write_time or write_folder, which can also be called directly with a bare value.
 * Folder texts are kept between calls under views of the paths passed in, so those paths must stay
 * unmoved while the object is in use.
 */
#include "app/window/main/list/column_cells.hpp"

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"

namespace kzo::window {

std::string folder_text(const std::filesystem::path& dest) {
    const std::u8string folder = dest.parent_path().u8string();
    return i18n::isolate_text(i18n::kLri,
                              std::string_view(reinterpret_cast<const char*>(folder.data()), folder.size()));
}

bool ColumnCells::writes(std::size_t column) {
    return column == app::kSizeColumn || column == app::kLastTryColumn || column == app::kAddedColumn ||
           column == app::kSaveToColumn;
}

bool ColumnCells::write(std::string& out, const model::Item& item, std::size_t column) {
    switch (column) {
        case app::kSizeColumn:
            write_size(out, item.size);
            return true;
        case app::kLastTryColumn:
            // A missing time appends nothing and still returns true: the column is one of those
            // written, its cell is just empty.
            if (item.last_try) write_time(out, *item.last_try);
            return true;
        case app::kAddedColumn:
            if (item.added) write_time(out, *item.added);
            return true;
        case app::kSaveToColumn:
            write_folder(out, item.dest.native());
            return true;
        default:
            return false;
    }
}

void ColumnCells::write_size(std::string& out, std::optional<std::uint64_t> size) {
    if (size) out += i18n::format_size(text_, *size);
}

void ColumnCells::write_time(std::string& out, std::string_view stored) {
    times_.append(out, stored);
}

void ColumnCells::write_folder(std::string& out, std::string_view dest) {
    // A path that ends in a name has the parent of the part before its last "/": the downloads of one
    // folder share that part.
    const auto slash = dest.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == dest.size()) {
        out += folder_text(std::filesystem::path(dest));
        return;
    }
    // The key is only the cut text, while the value is made from the whole path: "/x.iso" has an
    // empty key but shows "/".
    const std::string_view folder = dest.substr(0, slash);
    auto kept = folders_.find(folder);
    if (kept == folders_.end())
        kept = folders_.emplace(folder, folder_text(std::filesystem::path(dest))).first;
    out += kept->second;
}

}  // namespace kzo::window

#pragma once
// The cells of one list column written one after another, for a filter that lowers a whole column once: the
// formatted columns whose texts need no running download (Size, Last Try Date, Added, Save To) with the
// language's texts, the stored times' hours and minutes and the folders' texts looked up once for the
// column. Each text is the one the row shows. Owned by one thread for one column pass over one list.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/window/main/stored_time.hpp"
#include "i18n/active_language.hpp"
#include "model/item.hpp"

namespace kzo::ui {

// The Save To cell: the download's folder, isolated left to right.
std::string folder_text(const std::filesystem::path& dest);

class ColumnCells {
  public:
    // Appends the cell of `column` for `item` to `out`; false, with nothing written, for a column it does
    // not write.
    bool write(std::string& out, const model::Item& item, std::size_t column);

  private:
    i18n::TextContext text_ = i18n::active_text_context();
    StoredTimes times_;
    // Folder part of the path (before its last "/") → its text; the views point into the list's items.
    std::unordered_map<std::string_view, std::string> folders_;
};

}  // namespace kzo::ui

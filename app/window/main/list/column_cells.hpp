#pragma once
// The cells of one list column written one after another, for a filter that lowers a whole column once: the
// formatted columns whose texts need no running download (Size, Last Try Date, Added, Save To) with the
// language's texts, the regional formats, the stored times' hours and the folders' texts looked up once for
// the column. Each text is the one the row shows. Owned by one thread for one column pass over one list; made
// with the texts of the language it is given, it may be handed to another thread (the columns made ahead)
// before its first cell.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/stored_time.hpp"
#include "i18n/active_language.hpp"
#include "model/item.hpp"

namespace kzo::window {

// The Save To cell: the download's folder, isolated left to right.
std::string folder_text(const std::filesystem::path& dest);

class ColumnCells {
  public:
    explicit ColumnCells(i18n::TextContext text = i18n::active_text_context()) : text_(std::move(text)) {}
    // Whether it writes the cells of `column`.
    static bool writes(std::size_t column);
    // Appends the cell of `column` for `item` to `out`; false, with nothing written, for a column it does
    // not write.
    bool write(std::string& out, const model::Item& item, std::size_t column);
    // The same cells from the values they show: the Size, a stored time (Last Try Date, Added; none shows
    // as an empty one), the Save To of a destination (`dest`, the path's text; the views kept point into it
    // while this lives).
    void write_size(std::string& out, std::optional<std::uint64_t> size);
    void write_time(std::string& out, std::string_view stored);
    void write_folder(std::string& out, std::string_view dest);

  private:
    i18n::TextContext text_;
    StoredTimes times_;
    // Folder part of the path (before its last "/") → its text; the views point into the list's items.
    std::unordered_map<std::string_view, std::string> folders_;
};

}  // namespace kzo::window

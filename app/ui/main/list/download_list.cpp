/*
 * Returns an outcome whose rows' area is the whole rectangle given; the other arguments are not
 * read.
 */
#include "app/ui/main/list/download_list.hpp"

namespace kzo::ui {

ListOutcome download_list(Ui&, Rect rect, app::ListView&, ListGestures&, std::span<const ListRow>,
                          std::span<const bool>, std::optional<std::size_t>, std::span<const std::uint64_t>,
                          std::span<const model::Item>) {
    ListOutcome out;
    out.rows_rect = rect;
    return out;
}

}  // namespace kzo::ui

/*
 * Pairs a copy of the category definitions with the extension index made from it and answers file
 * names from that index. A book is obtained through `of`, which hands back the earlier one as long
 * as the definitions compare equal.
 */
#include "app/core/view/categories/category_book.hpp"

#include <optional>
#include <utility>

namespace kzo::app {

// index_ must stay declared after custom_ and builtin_: members are initialised in declaration
// order, and it reads both. The parameters are already moved from by then.
CategoryBook::CategoryBook(std::vector<model::BuiltinEdit> builtin, std::vector<model::CustomCategory> custom,
                           std::uint64_t generation)
    : builtin_(std::move(builtin)),
      custom_(std::move(custom)),
      generation_(generation),
      index_(build_extension_index(custom_, builtin_)) {}

std::shared_ptr<const CategoryBook> CategoryBook::of(const model::Settings& settings,
                                                     std::shared_ptr<const CategoryBook> before) {
    if (before && before->builtin_ == settings.builtin_categories &&
        before->custom_ == settings.custom_categories)
        return before;
    // The first book has generation 0; an edit gives 1, and a settings change that leaves the
    // categories alone keeps 1.
    const std::uint64_t generation = before ? before->generation_ + 1 : 0;
    // The constructor is private, out of std::make_shared's reach, hence the plain new.
    return std::shared_ptr<const CategoryBook>(
        new CategoryBook(settings.builtin_categories, settings.custom_categories, generation));
}

model::CategoryKind CategoryBook::category_for_file_name(std::string_view file_name) const {
    const std::optional<std::string_view> extension = file_extension(file_name);
    if (!extension) return model::CategoryKind{};
    return match_extension(*extension, index_);
}

}  // namespace kzo::app

#pragma once
// The category definitions of one settings snapshot: the user categories, the edits of the built-ins and
// the extension index made from them. The application object makes a book inside each settings swap and
// holds it beside the snapshot; whoever reads categories gets it from there (a port, the window's door, a
// context) and may keep it on any thread: a book never changes, so a reader keeps a whole one while a newer
// one is swapped in. The generation grows with every change of the definitions, so what a window derived
// from categories can notice that it is stale.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/core/view/categories/extension_index.hpp"
#include "model/settings.hpp"

namespace kzo::app {

class CategoryBook {
  public:
    // The book of `settings`: `before` itself when it holds the same definitions (its index kept), else a
    // new one whose generation is one past it. The index is made here: a few microseconds for twenty
    // user categories (bench/categories), and only when the definitions change.
    static std::shared_ptr<const CategoryBook> of(const model::Settings& settings,
                                                  std::shared_ptr<const CategoryBook> before = nullptr);

    const std::vector<model::BuiltinEdit>& builtin() const { return builtin_; }
    const std::vector<model::CustomCategory>& custom() const { return custom_; }
    std::uint64_t generation() const { return generation_; }

    // The category of a file name by its extension, General when none matches: user categories first, in
    // their order, then the built-ins that are not deleted. Allocates nothing.
    model::CategoryKind category_for_file_name(std::string_view file_name) const;

  private:
    CategoryBook(std::vector<model::BuiltinEdit> builtin, std::vector<model::CustomCategory> custom,
                 std::uint64_t generation);

    std::vector<model::BuiltinEdit> builtin_;
    std::vector<model::CustomCategory> custom_;
    std::uint64_t generation_ = 0;
    ExtensionIndex index_;
};

}  // namespace kzo::app

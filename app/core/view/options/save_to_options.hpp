#pragma once
// The Save to page's rules over the Options window's working copy: a category's row and the text shown
// under it, folder texts with their trailing "/", and the commit of the typed folder (kept only when it is
// not the category's default folder, so a category left at its default follows the General folder).
// Window thread; nothing fails: a user category that is gone is skipped.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/options/options_copy.hpp"
#include "model/settings.hpp"

namespace kzo::app {

struct CategoryRow {
    std::string name;
    std::string description;
    std::string folder;
    model::CategoryKind category;
    bool operator==(const CategoryRow&) const = default;
};

CategoryRow category_row(const model::Settings& settings, const model::CategoryKind& category,
                         const std::filesystem::path& folder);
// General's and Torrents' sentences, else the category's types upper-cased, one space apart.
std::string category_description(const model::Settings& settings, const model::CategoryKind& category);
// zip, rar, 7z give "ZIP RAR 7Z".
std::string extension_list_text(const std::vector<std::string>& extensions);
// The path as text ending in exactly the "/" it has or one added (the empty path gives "/").
std::string with_trailing_separator(const std::filesystem::path& path);

// The folder of a built-in category's `category_dirs` pair or a user category's own, none to follow the
// default; a user category that is gone is left alone.
void set_category_folder(model::Settings& settings, const model::CategoryKind& category,
                         const std::optional<std::string>& folder);
// The typed folder text of the chosen category into the working copy: an empty text, or the category's
// default folder (trailing "/" and "\" aside), removes its own folder. A chosen index past the list does
// nothing.
void commit_category_folder(OptionsOpening& open, std::size_t chosen,
                            const std::filesystem::path& default_folder);

// Compressed, Documents, Music, Programs and Video as shipped again: their edits and own folders dropped
// (deleted ones come back); General, Torrents and the user's categories stay.
void restore_builtin_categories(model::Settings& settings);
// The question asked before, naming the five in the interface language.
std::string restore_categories_question();

// The chosen index cut to the categories there are, and the folder text shown for it.
std::size_t clamp_category_choice(const model::Settings& settings, std::size_t chosen);
std::string category_folder_text(const model::Settings& settings, std::size_t chosen,
                                 const std::filesystem::path& default_folder);

}  // namespace kzo::app

#pragma once
// The one rule for categories: their names, the order they are offered in, the folder each saves into and
// the category a file name belongs to. Every part of the program (the intake, the grabber, torrents, the
// window) asks these functions instead of reading the settings' category keys itself.
//
// The functions take the settings and read their `category_dirs`, `custom_categories` and
// `builtin_categories`; a file name's category is the settings' category book's (category_book.hpp), which
// any thread may keep. Nothing here fails: a user category that is gone is
// named "?", has no types and saves into the General folder; a folder outside the user's home stays as typed
// when there is no home.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/settings.hpp"

namespace kzo::app {

// Equal kinds, and for user categories equal ids (a built-in's id is not looked at).
bool same_category(const model::CategoryKind& a, const model::CategoryKind& b);

// --- Names ---

// The category key: the English built-in name ("General" for anything out of range), the user category's
// name, "?" for a user category that is gone. Never translated; the key of `category_dirs`.
std::string builtin_category_name(const model::Settings& settings, const model::CategoryKind& category);
// The user's name for it: a user category's name ("?" when gone), a built-in's new name, else its English
// name untranslated.
std::string category_display_name(const model::Settings& settings, const model::CategoryKind& category);
// The built-in name in the interface language; "General" for out-of-range kinds, empty for Custom.
std::string builtin_category_title(model::Category kind);
// The name for lists, pickers and titles: as category_display_name, but a built-in without a new name is
// translated. A user's name is shown as typed.
std::string category_name(const model::Settings& settings, const model::CategoryKind& category);

// --- Lists ---

// False for user categories and for built-ins without a deleting edit.
bool is_builtin_deleted(const model::Settings& settings, const model::CategoryKind& category);
// Compressed, Documents, Music, Programs, Video, Torrents (each unless deleted), then the user categories.
std::vector<model::CategoryKind> categories_in_order(const model::Settings& settings);
// General first, then categories_in_order: what the pickers show and what a request may name.
std::vector<model::CategoryKind> category_choices(const model::Settings& settings);
// The choice whose key (builtin_category_name) is exactly `key`.
std::optional<model::CategoryKind> category_named(const model::Settings& settings, std::string_view key);

// --- Folders ---

// The folder relative folder texts are under: $HOME, else the password database's home.
std::optional<std::filesystem::path> profile_folder();
// A folder text as a path: trimmed; kept when absolute (a leading "/"); "~" and "~/..." under the profile
// folder, and so is any other relative text; the trimmed text itself when there is no profile folder.
std::filesystem::path expand_user_folder(std::string_view text);
// The same with the profile folder given (none: no home).
std::filesystem::path expand_user_folder(std::string_view text,
                                         const std::optional<std::filesystem::path>& profile);
// The General folder: the first "General" pair of `category_dirs` expanded, else the default folder.
std::filesystem::path general_category_folder(const std::filesystem::path& default_folder,
                                              const std::vector<model::CategoryDir>& category_dirs);
// The folder a category gets under `base`: General the base itself, a built-in base/<English name>, a user
// category base/<its name made safe> (the base itself when it is gone).
std::filesystem::path category_folder_name(const model::Settings& settings,
                                           const model::CategoryKind& category,
                                           const std::filesystem::path& base);
// A user category's own folder as stored when it has one, else category_folder_name under `base`.
std::filesystem::path category_own_folder(const model::Settings& settings,
                                          const model::CategoryKind& category,
                                          const std::filesystem::path& base);
// Where a category's downloads are saved: a built-in's own `category_dirs` pair, a user category's own
// folder, else its folder under the General folder (category_folder_name).
std::filesystem::path category_folder(const model::Settings& settings, const model::CategoryKind& category,
                                      const std::filesystem::path& default_folder);

// Makes a missing save folder that is a category's folder under the General folder (Compressed beside the
// General downloads) when the folder above it is there: a category's first download finds its folder, while
// a category's own folder, or one whose parent is gone with a removed drive, is never made. True when the
// folder is there afterwards.
bool make_category_subfolder(const model::Settings& settings, const model::CategoryKind& category,
                             const std::filesystem::path& folder);
// Whether `folder` is such a folder (named after the category, under the folder above it), which the start
// makes; nothing is looked up on the disk.
bool is_category_subfolder(const model::Settings& settings, const model::CategoryKind& category,
                           const std::filesystem::path& folder);

// --- File types ---

// The patterns of a type text: split at white space, "," and ";", leading "*." and "." dropped, ASCII
// lower-cased: "*.ZIP, .rar;mp3  7z" gives zip, rar, mp3, 7z. A final "*" is a wildcard.
std::vector<std::string> parse_type_list(std::string_view text);
// The built-in default patterns (none for General and Torrents); a user category's own types.
std::vector<std::string> default_category_types(const model::Settings& settings,
                                                const model::CategoryKind& category);
// The edited types of a built-in when it has some, else default_category_types.
std::vector<std::string> category_types(const model::Settings& settings, const model::CategoryKind& category);

}  // namespace kzo::app

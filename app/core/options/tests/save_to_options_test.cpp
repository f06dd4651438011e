// The Save to page's rules: the typed folder kept only when it is not the category's default (trailing
// separators aside), replacing an older entry; clearing it follows the default again; General's default is
// the default folder, the others' the General folder's sub-folder; a user category's own folder; the text
// under a category; folder texts with their trailing "/".

#include "app/core/view/options/save_to_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/options/options_opening.hpp"
#include "app/core/view/categories/categories.hpp"

namespace kzo::app {
namespace {

using model::Category;
using model::CategoryKind;
using Dirs = std::vector<model::CategoryDir>;

// Commits typed folders into an options opening and compares the settings that result. The commit
// takes a position in the category list, not a category, so this lookup turns a kind into its row,
// and it has to use the same settings the commit will see. The folder text and the edited settings
// live together in the opening: a test sets both, commits, then reads the edited settings back.
// Later tests call the description, separator and restore functions on plain settings.
std::size_t index_of(const model::Settings& s, CategoryKind kind) {
    const auto rows = category_choices(s);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == kind) return i;
    // ADD_FAILURE records the failure and goes on, because the fatal FAIL cannot be used in a
    // function that returns a value. The 0 that follows just gives the caller a valid-looking row.
    ADD_FAILURE() << "no such category";
    return 0;
}

// The folder typed for `kind` committed over `dirs`; what `category_dirs` holds afterwards.
Dirs committed(const Dirs& dirs, CategoryKind kind, const std::string& typed) {
    OptionsOpening open = options_opening(model::Settings{}, "/home/u/Downloads");
    // The folders are put into the edited copy after opening, so the default of a sub-category is
    // worked out from the edited General folder.
    open.edited.category_dirs = dirs;
    open.folder_text = typed;
    commit_category_folder(open, index_of(open.edited, kind), "/home/u/Downloads");
    return open.edited.category_dirs;
}

TEST(SaveToOptions, ATypedFolderIsKeptOnlyWhenItIsNotTheDefault) {
    const CategoryKind music{Category::Music};
    // A kind built from nothing is General, the category for files no other one takes.
    const CategoryKind general{};
    const Dirs older{{"Music", "/old"}, {"Video", "/v"}};
    // Defaults are compared without spaces around or a trailing slash or backslash, but a folder
    // that is kept stays as typed, so "/srv/songs/" keeps its slash. The order of entries counts
    // too: the older Music entry is removed and the new one is put last, after Video. Once General
    // is "/data", Music's default is "/data/Music", and the former default under Downloads becomes
    // a folder of its own.
    struct Case {
        std::string name;
        Dirs before;
        CategoryKind kind;
        std::string typed;
        Dirs after;
    } cases[] = {
        {"Music's default with its /", older, music, "/home/u/Downloads/Music/", {{"Video", "/v"}}},
        {"Music's default without", older, music, " /home/u/Downloads/Music ", {{"Video", "/v"}}},
        {"Music's default with a \\", older, music, "/home/u/Downloads/Music\\", {{"Video", "/v"}}},
        {"another folder replaces the older",
         older,
         music,
         "/srv/songs/",
         {{"Video", "/v"}, {"Music", "/srv/songs/"}}},
        {"a cleared box follows the default", older, music, "   ", {{"Video", "/v"}}},
        {"under a General folder of its own",
         {{"General", "/data"}},
         music,
         "/data/Music/",
         {{"General", "/data"}}},
        {"the old default is then a folder of its own",
         {{"General", "/data"}},
         music,
         "/home/u/Downloads/Music/",
         {{"General", "/data"}, {"Music", "/home/u/Downloads/Music/"}}},
        {"General's default is the default folder",
         {{"General", "/data"}},
         general,
         "/home/u/Downloads/",
         {}},
        {"the stored folder shown with its / is no edit",
         {{"General", "/data"}},
         general,
         "/data/",
         {{"General", "/data"}}},
        {"nor is it shown expanded",
         {{"Music", "~/songs"}},
         music,
         expand_user_folder("~/songs").string() + "/",
         {{"Music", "~/songs"}}},
    };
    // A stored folder committed as the page shows it must stay unchanged: "/data" does not turn
    // into "/data/", and "~/songs" does not turn into its expanded form.
    for (const Case& c : cases) EXPECT_EQ(committed(c.before, c.kind, c.typed), c.after) << c.name;
}

TEST(SaveToOptions, AUserCategoryKeepsItsOwnFolderAndAChoicePastTheListDoesNothing) {
    OptionsOpening open = options_opening(model::Settings{}, "/home/u/Downloads");
    // A user category keeps its folder in its own record, found by the id 7, and not in
    // category_dirs.
    open.edited.custom_categories.push_back({7, "Lectures", "mp4 pdf", std::nullopt});
    const std::size_t at = index_of(open.edited, CategoryKind::custom(7));
    open.folder_text = "/srv/lectures/";
    commit_category_folder(open, at, "/home/u/Downloads");
    EXPECT_EQ(open.edited.custom_categories[0].folder, "/srv/lectures/");
    // Downloads plus the category's name is the default here as well, so the folder is cleared
    // instead of stored, and it will follow the default folder if that moves.
    open.folder_text = "/home/u/Downloads/Lectures";
    commit_category_folder(open, at, "/home/u/Downloads");
    EXPECT_EQ(open.edited.custom_categories[0].folder, std::nullopt) << "its default again";
    const model::Settings before = open.edited;
    open.folder_text = "/elsewhere/";
    // A row past the end is ignored, not moved to the last row; otherwise the text would land in
    // some other category's folder.
    commit_category_folder(open, 99, "/home/u/Downloads");
    EXPECT_EQ(open.edited, before);
    set_category_folder(open.edited, CategoryKind::custom(8), "/gone/");
    EXPECT_EQ(open.edited, before) << "a category that is gone is skipped";
}

TEST(SaveToOptions, TheTextUnderACategoryAndFolderTexts) {
    model::Settings s;
    s.custom_categories.push_back({3, "Mine", "iso img", std::nullopt});
    EXPECT_EQ(category_description(s, {}), "The file types that are not listed in any other category");
    EXPECT_EQ(category_description(s, {Category::Torrents}),
              "Torrent downloads (magnet links and .torrent files)");
    // A user category's types show as they were typed, while a built-in one's are shown in
    // capitals. An id that no category has gives no text instead of failing.
    EXPECT_EQ(category_description(s, CategoryKind::custom(3)), "iso img");
    EXPECT_EQ(category_description(s, CategoryKind::custom(4)), "");
    EXPECT_TRUE(category_description(s, {Category::Compressed}).starts_with("ZIP RAR"))
        << category_description(s, {Category::Compressed});
    EXPECT_EQ(extension_list_text({"zip", "rar", "7z"}), "ZIP RAR 7Z");
    EXPECT_EQ(extension_list_text({}), "");
    EXPECT_EQ(with_trailing_separator("/a/b"), "/a/b/");
    EXPECT_EQ(with_trailing_separator("/a/b/"), "/a/b/");
    EXPECT_EQ(with_trailing_separator(""), "/");
    // The choice shown is clamped to the last row, unlike a commit, which skips a row out of
    // range.
    EXPECT_EQ(clamp_category_choice(s, 99), category_choices(s).size() - 1);
}

TEST(SaveToOptions, RestoringBringsBackTheFiveAndLeavesTheRest) {
    model::Settings s;
    // Music is renamed, Video is deleted by the last flag, and Torrents has an edit too but is not
    // one of the five that are restored.
    s.builtin_categories = {{{Category::Music}, "Songs", "mp3", false},
                            {{Category::Video}, std::nullopt, std::nullopt, true},
                            {{Category::Torrents}, std::nullopt, std::nullopt, false}};
    s.category_dirs = {{"General", "/g"}, {"Music", "/m"}, {"Torrents", "/t"}};
    s.custom_categories.push_back({2, "Mine", "iso", "/mine"});
    restore_builtin_categories(s);
    EXPECT_EQ(s.builtin_categories,
              (std::vector<model::BuiltinEdit>{{{Category::Torrents}, std::nullopt, std::nullopt, false}}));
    // Music's folder goes with its other edits, while those of General and Torrents stay.
    EXPECT_EQ(s.category_dirs, (Dirs{{"General", "/g"}, {"Torrents", "/t"}}));
    EXPECT_EQ(s.custom_categories.size(), 1u);
    // A miss in index_of also returns 0, so a row other than 0 means Video was really found.
    EXPECT_NE(index_of(s, {Category::Video}), 0u) << "a deleted one is offered again";
    EXPECT_NE(restore_categories_question().find("Compressed, Documents, Music, Programs, Video"),
              std::string::npos);
}

}  // namespace
}  // namespace kzo::app

// The category editor's rules: what it opens with, the name check (letter case, translated names, the
// category's own name, "." and ".."), and the edit written into the settings (new ids, built-in edits
// dropped at their defaults, types in their one form, folders kept only when they differ), with the next
// file names following the saved category.

#include "app/core/settings/category_save.hpp"

#include <gtest/gtest.h>

#include "app/core/view/categories/categories.hpp"
#include "app/core/view/categories/category_book.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"

namespace kzo::app {
namespace {

using model::Category;
using model::CategoryKind;

// Base folder passed to every edit and lookup below. A category without a folder of its own gets
// this path plus its name, as in /home/user/Downloads/Work Stuff, while General gets the path
// itself.
const std::filesystem::path kDownloads = "/home/user/Downloads";

// Switches the process-wide interface language for one scope. The constructor notes the current
// index before it looks up the code, and the destructor puts that index back, so later tests see
// the language they expect. A code missing from the table changes nothing. Copying is off because
// a second owner would restore the language again at its own end.
class Language {
  public:
    explicit Language(std::string_view code) : before_(i18n::language_index()) {
        const auto& table = i18n::language_table();
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table.code_of(i) == code) i18n::set_active_language(i);
    }
    ~Language() { i18n::set_active_language(before_); }
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;

  private:
    std::size_t before_;
};

// The default settings plus one custom category with id 1. Its empty folder means no folder of its
// own, so the editor has to derive one from the downloads folder and the name.
model::Settings with_work() {
    model::Settings s = model::default_settings();
    s.custom_categories.push_back({1, "Work Stuff", "doc odt", std::nullopt});
    return s;
}

// Builds the state as if the user had filled in the fields by hand, bypassing category_editor_for.
// No category means a new one is being made, and a field left out counts as emptied, not as
// untouched.
CategoryEditorState typed(std::optional<CategoryKind> category, std::string name, std::string types = {},
                          std::string folder = {}) {
    CategoryEditorState s;
    s.category = category;
    s.name_text = std::move(name);
    s.types_text = std::move(types);
    s.folder_text = std::move(folder);
    return s;
}

TEST(CategoryEditor, OpensWithTheCategorysNameTypesAndFolder) {
    model::Settings s = with_work();
    // Folders of built-in categories are stored apart from the categories, keyed by name, so this
    // entry alone has to reach Music's editor.
    s.category_dirs.emplace_back("Music", "/srv/music");
    struct Case {
        CategoryKind category;
        std::string name, types, folder;
    };
    for (const Case& c : {
             Case{{Category::Music, 0}, "Music", "", "/srv/music"},
             Case{CategoryKind::custom(1), "Work Stuff", "doc odt", "/home/user/Downloads/Work Stuff"},
             Case{{Category::General, 0},
                  "General",
                  "The file types that are not listed in any other category",
                  "/home/user/Downloads"},
             Case{{Category::Torrents, 0},
                  "Torrents",
                  "Torrent downloads (magnet links and .torrent files)",
                  "/home/user/Downloads/Torrents"},
         }) {
        const CategoryEditorState e = category_editor_for(s, c.category, kDownloads);
        EXPECT_EQ(e.name_text, c.name);
        // Music's expected types are left empty in the table because its pattern list is checked
        // by its start only. The other three are compared in full, and General and Torrents show a
        // sentence in place of patterns.
        if (c.category.kind == Category::Music)
            EXPECT_TRUE(e.types_text.starts_with("MP3 ")) << e.types_text;
        else
            EXPECT_EQ(e.types_text, c.types);
        EXPECT_EQ(e.folder_text, c.folder);
        // Exactly the two categories showing a sentence are locked. Music, although built in,
        // stays editable.
        EXPECT_EQ(category_locked(e),
                  c.category.kind == Category::General || c.category.kind == Category::Torrents);
    }
}

TEST(CategoryEditor, NameCheck) {
    const model::Settings s = with_work();
    const std::vector<std::string> names = category_name_list(s);
    using P = CategoryNameProblem;
    struct Case {
        std::optional<CategoryKind> category;
        std::string typed;
        P problem;
    };
    const CategoryKind work = CategoryKind::custom(1);
    const CategoryKind music{Category::Music, 0};
    // The dot cases matter because the name becomes a folder under the downloads folder: "." and
    // ".." would point at that folder or its parent, while "..." is an ordinary name. General
    // passes even with an empty name, since a locked name isn't judged.
    for (const Case& c : {
             Case{std::nullopt, "Films", P::None}, Case{std::nullopt, "  ", P::Empty},
             Case{std::nullopt, "music", P::Taken},         // another letter case
             Case{std::nullopt, " WORK stuff ", P::Taken},  // trimmed
             Case{work, "work STUFF", P::None},             // its own name
             Case{music, "MUSIC", P::None}, Case{work, "Music", P::Taken},
             Case{std::nullopt, ".", P::NoFolder}, Case{std::nullopt, " .. ", P::NoFolder},
             Case{std::nullopt, "...", P::None},
             Case{CategoryKind{Category::General, 0}, "", P::None},  // locked
         }) {
        const CategoryEditorState e = typed(c.category, c.typed);
        // The name list also holds the edited category's own name, so that name is passed
        // separately to be exempted. "work STUFF" matches the entry "Work Stuff" yet passes for
        // category 1, whereas a new category typing the same is refused.
        EXPECT_EQ(category_name_problem(e, names, category_own_name(s, e)), c.problem) << c.typed;
    }
    EXPECT_EQ(category_name_problem_text(P::Taken), "There is already a category with this name");
    EXPECT_EQ(category_name_problem_text(P::Empty), "Type the category's name");
    EXPECT_EQ(category_name_problem_text(P::None), "");
}

TEST(CategoryEditor, TranslatedBuiltInNamesClashToo) {
    // Has to outlive every check in the test, because both the name list and the category's own
    // name are worded in the language active when they are asked for.
    const Language german("de");
    const model::Settings s = model::default_settings();
    const std::vector<std::string> names = category_name_list(s);
    EXPECT_EQ(category_name_problem(typed(std::nullopt, "musik"), names, ""), CategoryNameProblem::Taken);
    // The own name comes from category_name and so is the German one. Passing the English "Music"
    // here would leave "Musik" looking like a clash with itself.
    EXPECT_EQ(category_name_problem(typed(CategoryKind{Category::Music, 0}, "Musik"), names,
                                    category_name(s, {Category::Music, 0})),
              CategoryNameProblem::None);
}

TEST(CategoryEditor, ANewCategoryTakesTheNextIdAndItsTypesInOneForm) {
    model::Settings s = model::default_settings();
    // The gap at 3 and 4 is deliberate: the new id is the highest one plus one, here 6, and not
    // the first free number.
    for (std::uint32_t id : {1u, 2u, 5u})
        s.custom_categories.push_back({id, "c" + std::to_string(id), "", {}});
    const CategoryKind made =
        apply_category_edit(s, typed(std::nullopt, "  Disc images ", "*.ISO,\t.img;  nrg\n"), kDownloads);
    EXPECT_EQ(made, CategoryKind::custom(6));
    ASSERT_EQ(s.custom_categories.size(), 4u);
    // The typed types are cut at commas, semicolons and white space, lose a leading "*." or ".",
    // and are joined by single spaces: "*.ISO,\t.img;  nrg\n" becomes "ISO img nrg". Letter case
    // is kept. The name is trimmed, and the empty folder field is stored as no folder.
    EXPECT_EQ(s.custom_categories.back(),
              (model::CustomCategory{6, "Disc images", "ISO img nrg", std::nullopt}));
    // With no custom categories there is no highest id to build on, and numbering starts at 1.
    model::Settings empty = model::default_settings();
    EXPECT_EQ(apply_category_edit(empty, typed(std::nullopt, "First"), kDownloads), CategoryKind::custom(1));
}

TEST(CategoryEditor, BuiltInEditsBackAtTheirDefaultsLeaveNoEdit) {
    model::Settings s = model::default_settings();
    const CategoryKind music{Category::Music, 0};
    // Read through the editor before the first edit, so the test holds whatever patterns Music has
    // by default.
    const std::string defaults = category_editor_for(s, music, kDownloads).types_text;
    (void)apply_category_edit(s, typed(music, "Songs", "mp3 flac"), kDownloads);
    ASSERT_EQ(s.builtin_categories.size(), 1u);
    EXPECT_EQ(s.builtin_categories[0].name, "Songs");
    EXPECT_EQ(s.builtin_categories[0].types, "mp3 flac");
    EXPECT_EQ(category_name(s, music), "Songs");
    // Its own name again, its default patterns in lower case with extra spaces.
    std::string lower;
    // Every letter goes to lower case and each space becomes three, so the text differs from the
    // defaults while naming the same patterns. The edit must still count as back at its defaults
    // and drop the record.
    for (char c : defaults)
        lower += c == ' ' ? std::string("   ") : std::string(1, static_cast<char>(std::tolower(c)));
    (void)apply_category_edit(s, typed(music, "Music", lower), kDownloads);
    EXPECT_TRUE(s.builtin_categories.empty());
    // A deleted one keeps its record.
    s.builtin_categories.push_back({{Category::Video, 0}, std::nullopt, std::nullopt, true});
    (void)apply_category_edit(s, typed(CategoryKind{Category::Video, 0}, ""), kDownloads);
    // The edit brings no name, yet the record must survive: dropping it would lose the deleted
    // mark and bring the category back.
    ASSERT_EQ(s.builtin_categories.size(), 1u);
    EXPECT_TRUE(s.builtin_categories[0].deleted);
}

TEST(CategoryEditor, FoldersAreKeptOnlyWhenTheyDiffer) {
    struct Case {
        CategoryKind category;
        std::string folder;
        std::optional<std::string> kept;
    };
    const CategoryKind music{Category::Music, 0};
    const CategoryKind work = CategoryKind::custom(1);
    // A folder is tidied before it is compared: outer spaces and trailing slashes go, so
    // "/home/user/Downloads/Music/" equals Music's default and isn't stored, while "/srv/music//"
    // is kept as "/srv/music". An empty field also means the default.
    for (const Case& c : {
             Case{music, "/home/user/Downloads/Music/", std::nullopt},
             Case{music, "", std::nullopt},
             Case{music, "/srv/music//", "/srv/music"},
             Case{work, "/home/user/Downloads/Work Stuff", std::nullopt},
             Case{work, " /data/work ", "/data/work"},
             Case{CategoryKind{Category::General, 0}, "/home/user/Downloads", std::nullopt},
             Case{CategoryKind{Category::General, 0}, "/mnt/all", "/mnt/all"},
         }) {
        model::Settings s = with_work();
        // An older folder is already on record, so a Music case expecting none proves that the
        // edit removes the entry, not merely that it adds nothing.
        s.category_dirs.emplace_back("Music", "/old/music");
        CategoryEditorState e = category_editor_for(s, c.category, kDownloads);
        e.folder_text = c.folder;
        (void)apply_category_edit(s, e, kDownloads);
        std::optional<std::string> stored;
        // A custom category carries its folder in its own record. A built-in one has it in
        // category_dirs under its built-in name, and finding no entry there leaves the result
        // empty.
        if (c.category.kind == Category::Custom) {
            stored = s.custom_categories[0].folder;
        } else {
            for (const auto& [key, dir] : s.category_dirs)
                if (key == builtin_category_name(s, c.category)) stored = dir;
        }
        EXPECT_EQ(stored, c.kept) << c.folder;
    }
}

// Torrents is locked, and no custom category has id 9, as when it was deleted while its editor was
// open. Neither edit may alter or add a record in the two category lists; category_dirs isn't
// compared here.
TEST(CategoryEditor, LockedAndVanishedCategoriesChangeNoNameOrTypes) {
    model::Settings s = with_work();
    const model::Settings before = s;
    (void)apply_category_edit(s, typed(CategoryKind{Category::Torrents, 0}, "Mine", "iso"), kDownloads);
    (void)apply_category_edit(s, typed(CategoryKind::custom(9), "Gone", "iso", "/x"), kDownloads);
    EXPECT_EQ(s.builtin_categories, before.builtin_categories);
    EXPECT_EQ(s.custom_categories, before.custom_categories);
}

TEST(CategoryEditor, TheNextFileNameFollowsTheSavedCategory) {
    model::Settings s = model::default_settings();
    const CategoryKind made =
        apply_category_edit(s, typed(std::nullopt, "Images", "iso img", "/srv/images"), kDownloads);
    // The book is built from the edited settings, and the new category wins "iso" from the
    // built-in one that would otherwise take it. The last check shows that default: without the
    // edit, debian.iso goes to Compressed.
    EXPECT_EQ(CategoryBook::of(s)->category_for_file_name("debian.iso"), made);
    EXPECT_EQ(category_folder(s, made, kDownloads), std::filesystem::path("/srv/images"));
    EXPECT_EQ(CategoryBook::of(model::default_settings())->category_for_file_name("debian.iso").kind,
              Category::Compressed);
}

}  // namespace
}  // namespace kzo::app

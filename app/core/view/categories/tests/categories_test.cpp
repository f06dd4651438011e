/*
 * Checks how a file name gets its category, how type lists are split, and which names and folders
 * categories have. Each test starts from the default settings, changes the user categories,
 * built-in edits or folder list, and asks the functions under test again. Matching goes through a
 * CategoryBook built from those settings; the name, list and folder functions take the settings
 * directly. An empty CategoryKind stands for General, the answer when nothing matches. Two tests
 * reach beyond their own settings: one switches the active language and puts English back, one
 * makes folders in a temporary directory.
 */
#include "app/core/view/categories/categories.hpp"

#include <gtest/gtest.h>

#include "app/core/view/categories/category_book.hpp"
#include "i18n/active_language.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using model::Category;
using model::CategoryKind;

// Without a folder the category has none of its own, and its downloads go below the General folder
// under its name.
model::CustomCategory custom(std::uint32_t id, std::string name, std::string types,
                             std::optional<std::string> folder = std::nullopt) {
    return {id, std::move(name), std::move(types), std::move(folder)};
}

// The two empty fields are the edited name and the edited types, so only the deletion flag differs
// from an untouched built-in.
model::BuiltinEdit deleted(Category kind) {
    return {{kind, 0}, std::nullopt, std::nullopt, true};
}

// Builds a new book on each call, so a test can change the settings between two calls and see the
// change at once.
CategoryKind category_under(const model::Settings& s, std::string_view name) {
    return CategoryBook::of(s)->category_for_file_name(name);
}

TEST(CategoryOfFileName, BuiltInTypesMatchTheLastExtensionIgnoringAsciiCase) {
    const model::Settings s = model::default_settings();
    struct Case {
        std::string_view name;
        CategoryKind category;
    };
    // Only what follows the last dot counts: "a.zip.part" is a "part" and matches nothing, while
    // "release.tar.gz" is a "gz". The pattern r0* also takes "r0" itself, with nothing after the
    // prefix, but not "r2". The name with U+202E is drawn with its end reversed, like
    // "invoiceexe.pdf", yet its bytes end in ".exe" and those decide. A slash has no meaning here:
    // the extension of "dir.d/file" is "d/file".
    for (const Case& c : {
             Case{"setup.EXE", {Category::Programs, 0}},
             Case{"archive.part1.rar", {Category::Compressed, 0}},
             Case{"movie.r07", {Category::Compressed, 0}},  // r0*
             Case{"movie.r0", {Category::Compressed, 0}},
             Case{"movie.R0abc", {Category::Compressed, 0}},
             Case{"movie.r2", {}},
             Case{"movie.a0", {}},
             Case{"README", {}},
             Case{"ends.with.dot.", {}},
             Case{"song.Flac", {Category::Music, 0}},
             Case{"book.epub", {Category::Documents, 0}},
             Case{"clip.m2ts", {Category::Video, 0}},
             Case{"tool.AppImage", {Category::Programs, 0}},
             Case{"disk.qcow2", {Category::Compressed, 0}},
             Case{"photo.jpg", {}},
             Case{"release.tar.gz", {Category::Compressed, 0}},
             Case{"a.zip.part", {}},
             Case{"invoice\u202Efdp.exe", {Category::Programs, 0}},  // the real type, whatever it shows
             Case{"../../x.zip", {Category::Compressed, 0}},
             Case{"dir.d/file", {}},
         }) {
        EXPECT_EQ(category_under(s, c.name), c.category) << c.name;
    }
}

TEST(CategoryOfFileName, UserCategoriesComeFirstInTheirOrderAndDeletedBuiltInsNeverMatch) {
    model::Settings s = model::default_settings();
    // The bare star is a wildcard with an empty prefix and matches every extension. It stands
    // last, so the three categories before it still get their own types, but it comes before all
    // built-ins.
    s.custom_categories = {custom(3, "Archives", "*.ZIP"), custom(4, "Podcasts", "mp3"),
                           custom(5, "Songs", "mp3, ogg"), custom(6, "Anything", "*")};
    s.builtin_categories = {deleted(Category::Programs), deleted(Category::Music)};
    struct Case {
        std::string_view name;
        CategoryKind category;
    };
    for (const Case& c : {
             Case{"a.zip", CategoryKind::custom(3)},      // taken away from Compressed
             Case{"a.rar", CategoryKind::custom(6)},      // the bare star, a user category, comes first
             Case{"talk.mp3", CategoryKind::custom(4)},   // the first of two that list it
             Case{"song.ogg", CategoryKind::custom(5)},   // before Video, which lists ogg too
             Case{"song.flac", CategoryKind::custom(6)},  // Music is deleted: the bare star takes it
             Case{"setup.exe", CategoryKind::custom(6)},
             Case{"name.", CategoryKind::custom(6)},  // the bare star matches the empty extension
             Case{"README", {}},                      // no dot: never a type
         }) {
        EXPECT_EQ(category_under(s, c.name), c.category) << c.name;
    }
    // Takes the bare star away; until then it hid whether a deleted built-in still matched.
    s.custom_categories.pop_back();
    EXPECT_EQ(category_under(s, "song.flac"), CategoryKind{}) << "a deleted built-in falls to General";
    EXPECT_EQ(category_under(s, "setup.exe"), CategoryKind{});
    EXPECT_EQ(category_under(s, "a.rar"), (CategoryKind{Category::Compressed, 0}));
}

// A plain pattern must equal the whole extension. 300 times "Q" is stored in lower case and
// matches 300 times "q", but an extension of 10240 times "q" only begins with it and falls to
// General.
TEST(CategoryOfFileName, LongNamesAndLongTypesAreMatchedToo) {
    model::Settings s = model::default_settings();
    s.custom_categories = {custom(1, "Long", std::string(300, 'Q'))};
    EXPECT_EQ(category_under(s, std::string(10 * 1024, 'n') + ".ZIP"),
              (CategoryKind{Category::Compressed, 0}));
    EXPECT_EQ(category_under(s, "x." + std::string(300, 'q')), CategoryKind::custom(1));
    EXPECT_EQ(category_under(s, "x." + std::string(10 * 1024, 'q')), CategoryKind{});
}

TEST(CategoryOfFileName, EditedTypesReplaceTheDefaultsInTheBuiltInsPlace) {
    model::Settings s = model::default_settings();
    // The fields are the kind, the new name, the new types and the deletion flag. The types
    // replace the default list rather than add to it, and the new name leaves the kind as it was,
    // so matches still report Documents.
    s.builtin_categories = {{{Category::Documents, 0}, "Papers", "txt; *.Tex", false}};
    EXPECT_EQ(category_under(s, "notes.TXT"), (CategoryKind{Category::Documents, 0}));
    EXPECT_EQ(category_under(s, "paper.tex"), (CategoryKind{Category::Documents, 0}));
    EXPECT_EQ(category_under(s, "report.pdf"), CategoryKind{}) << "the defaults are gone";
}

TEST(CategoryOfFileName, NonAsciiLettersMatchOnlyExactly) {
    model::Settings s = model::default_settings();
    // Letters outside ASCII are compared as bytes: "É" and "é" differ in UTF-8 and stay different,
    // while the "T" between them is still lower-cased. A wildcard prefix works on bytes too, so
    // "ÿ*" takes "ÿab".
    s.custom_categories = {custom(1, "Été", "été"), custom(2, "Prefix", "ÿ*")};
    EXPECT_EQ(category_under(s, "x.été"), CategoryKind::custom(1));
    EXPECT_EQ(category_under(s, "x.éTé"), CategoryKind::custom(1)) << "ASCII letters ignore case";
    EXPECT_EQ(category_under(s, "x.ÉTÉ"), CategoryKind{});
    EXPECT_EQ(category_under(s, "x.ÿab"), CategoryKind::custom(2));
}

TEST(CategoryOfFileName, ANewBookFollowsTheListsAndTheOldOneKeepsItsOwn) {
    model::Settings s = model::default_settings();
    const std::shared_ptr<const CategoryBook> plain = CategoryBook::of(s);
    EXPECT_EQ(plain->category_for_file_name("a.zip"), (CategoryKind{Category::Compressed, 0}));
    s.custom_categories = {custom(9, "Mine", "zip")};
    // The earlier book is handed over so that the new one can be compared with it: changed lists
    // give a new book with the next generation, equal lists give back the same one.
    const std::shared_ptr<const CategoryBook> mine = CategoryBook::of(s, plain);
    EXPECT_EQ(mine->category_for_file_name("a.zip"), CategoryKind::custom(9));
    EXPECT_EQ(mine->generation(), plain->generation() + 1);
    // Compares the pointers, not the contents: no second book may be made for equal lists.
    EXPECT_EQ(CategoryBook::of(s, mine), mine) << "equal lists keep the book";
    // The first book still answers from the lists it was built with, so whoever holds it sees no
    // change halfway through a pass.
    EXPECT_EQ(plain->category_for_file_name("a.zip"), (CategoryKind{Category::Compressed, 0}));
    s.custom_categories.clear();
    EXPECT_EQ(CategoryBook::of(s, mine)->category_for_file_name("a.zip"),
              (CategoryKind{Category::Compressed, 0}));
}

TEST(TypeList, SplitsAtBlanksCommasAndSemicolonsAndDropsLeadingStarsAndDots) {
    struct Case {
        std::string_view text;
        std::vector<std::string> patterns;
    };
    // Leading "*." and "." are stripped repeatedly, so "*.*.tar" becomes "tar" and "..gz" becomes
    // "gz", while the star at the end of "R0*" stays as a wildcard. A piece with nothing left,
    // such as "*." or ".", is dropped; a lone "*" is kept, since it means every type. U+3000 and
    // U+00A0 separate types just as a space does.
    for (const Case& c : {
             Case{"*.ZIP, .rar;mp3  7z", {"zip", "rar", "mp3", "7z"}},
             Case{"*.*.tar ..gz\tR0*", {"tar", "gz", "r0*"}},
             Case{"epub\u3000mobi\u00a0azw3", {"epub", "mobi", "azw3"}},     // Unicode blanks
             Case{" ,; *. . ", {}}, Case{"*", {"*"}}, Case{"ÉTÉ", {"ÉtÉ"}},  // only ASCII is lower-cased
         }) {
        EXPECT_EQ(parse_type_list(c.text), c.patterns) << c.text;
    }
}

TEST(CategoryTypes, DefaultsEditsAndUserTypes) {
    model::Settings s = model::default_settings();
    s.custom_categories = {custom(2, "Books", "*.epub mobi")};
    s.builtin_categories = {{{Category::Music, 0}, std::nullopt, "mp3", false}};
    // The counts pin the built-in lists, so adding or removing a default type means changing the
    // number here too.
    EXPECT_EQ(category_types(s, {Category::Compressed, 0}).size(), 30u);
    EXPECT_EQ(category_types(s, {Category::Documents, 0}).size(), 17u);
    EXPECT_EQ(category_types(s, {Category::Programs, 0}).size(), 20u);
    EXPECT_EQ(category_types(s, {Category::Video, 0}).size(), 20u);
    // The defaults ignore the user's edit: Music still has its 14 here, while the types in force
    // on the next line are the single "mp3".
    EXPECT_EQ(default_category_types(s, {Category::Music, 0}).size(), 14u);
    EXPECT_EQ(category_types(s, {Category::Music, 0}), std::vector<std::string>{"mp3"});
    // General and Torrents have no types of their own, so no extension leads to them by a pattern.
    EXPECT_TRUE(category_types(s, {}).empty());
    EXPECT_TRUE(category_types(s, {Category::Torrents, 0}).empty());
    EXPECT_EQ(category_types(s, CategoryKind::custom(2)), (std::vector<std::string>{"epub", "mobi"}));
    EXPECT_TRUE(category_types(s, CategoryKind::custom(77)).empty()) << "a user category that is gone";
}

TEST(CategoryNames, KeysStayEnglishNamesFollowTheUser) {
    model::Settings s = model::default_settings();
    s.custom_categories = {custom(4, "Comics", "cbz")};
    s.builtin_categories = {{{Category::Music, 0}, "Tunes", std::nullopt, false}};
    const CategoryKind music{Category::Music, 0};
    // The built-in name is the fixed key and does not follow the rename; the display name and the
    // listed name do.
    EXPECT_EQ(builtin_category_name(s, music), "Music");
    EXPECT_EQ(category_display_name(s, music), "Tunes");
    EXPECT_EQ(category_name(s, music), "Tunes");
    EXPECT_EQ(category_display_name(s, {Category::Video, 0}), "Video");
    EXPECT_EQ(category_display_name(s, CategoryKind::custom(4)), "Comics");
    // An id that is in no list gives "?" from both functions instead of failing.
    EXPECT_EQ(category_display_name(s, CategoryKind::custom(5)), "?");
    EXPECT_EQ(builtin_category_name(s, CategoryKind::custom(5)), "?");
    EXPECT_EQ(builtin_category_title(Category::Custom), "");
    // Look-up by name goes by the exact key for built-ins and by the user's name for user
    // categories. "Tunes" is therefore unknown although Music is shown under it, and "music" fails
    // on its case.
    EXPECT_EQ(category_named(s, "Music"), music);
    EXPECT_EQ(category_named(s, "Comics"), CategoryKind::custom(4));
    EXPECT_FALSE(category_named(s, "Tunes")) << "a request names a built-in by its key";
    EXPECT_FALSE(category_named(s, "music"));
}

TEST(CategoryNames, BuiltInsAreTranslatedInListsButNotAsKeys) {
    i18n::apply_language_choice("de");
    ASSERT_EQ(i18n::active_language_code(), "de");
    const model::Settings s = model::default_settings();
    // All texts are fetched while German is active and checked only after English is back, because
    // the active language is shared with the tests that follow.
    const std::string general = category_name(s, {});
    const std::string music = category_name(s, {Category::Music, 0});
    const std::string music_key = builtin_category_name(s, {Category::Music, 0});
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(general, "Allgemein");
    EXPECT_EQ(music, "Musik");
    EXPECT_EQ(music_key, "Music");
    EXPECT_EQ(category_name(s, {}), "General");
}

TEST(CategoryLists, DeletedBuiltInsAreLeftOutAndGeneralStaysFirst) {
    model::Settings s = model::default_settings();
    // The ids run against the list order on purpose: 8 must come out before 2, so sorting by id
    // would fail.
    s.custom_categories = {custom(8, "Later", ""), custom(2, "Earlier", "")};
    // Deleting General has no effect: it is still expected first below. Renaming Video does not
    // move it either.
    s.builtin_categories = {deleted(Category::Music),
                            deleted(Category::General),
                            {{Category::Video, 0}, "Films", std::nullopt, false}};
    const std::vector<CategoryKind> expected{{},
                                             {Category::Compressed, 0},
                                             {Category::Documents, 0},
                                             {Category::Programs, 0},
                                             {Category::Video, 0},
                                             {Category::Torrents, 0},
                                             CategoryKind::custom(8),
                                             CategoryKind::custom(2)};
    EXPECT_EQ(category_choices(s), expected);
    // The same order without General, hence the skipped first element.
    EXPECT_EQ(categories_in_order(s), std::vector<CategoryKind>(expected.begin() + 1, expected.end()));
    EXPECT_TRUE(is_builtin_deleted(s, {Category::Music, 0}));
    // User categories are never deleted built-ins, whatever their id.
    EXPECT_FALSE(is_builtin_deleted(s, CategoryKind::custom(8)));
    EXPECT_FALSE(category_named(s, "Music")) << "a deleted category cannot be asked for";
}

TEST(UserFolder, AbsoluteStaysHomeAndRelativeGoUnderTheProfile) {
    const std::optional<fs::path> home = fs::path("/home/u");
    struct Case {
        std::string_view text;
        fs::path folder;
    };
    // Blanks around the text are cut, those inside it stay, as in "a b". "~" alone or before a
    // slash is the home; "~other" is an ordinary folder name and goes below the home like any
    // relative path.
    for (const Case& c : {
             Case{"/srv/dl", "/srv/dl"}, Case{"  /srv/dl \t", "/srv/dl"},
             Case{"Media/Music", "/home/u/Media/Music"}, Case{"~/Downloads", "/home/u/Downloads"},
             Case{"~", "/home/u"}, Case{" ~/a b ", "/home/u/a b"},
             Case{"~other/x", "/home/u/~other/x"},  // only the user's own home is "~"
         }) {
        EXPECT_EQ(expand_user_folder(c.text, home), c.folder) << c.text;
    }
    // With no home to put it under, a relative folder stays relative, but it is still trimmed.
    EXPECT_EQ(expand_user_folder(" Media ", std::nullopt), fs::path("Media")) << "without a home";
}

TEST(CategoryFolder, OwnFoldersFirstThenUnderTheGeneralFolder) {
    // category_folder is given no home, so the expected paths are built from the real profile
    // folder, and the test can't go on without one.
    const std::optional<fs::path> home = profile_folder();
    ASSERT_TRUE(home) << "the tests run with a home";
    const fs::path dl = "/dl";
    struct Case {
        std::vector<model::CategoryDir> dirs;
        CategoryKind category;
        fs::path folder;
    };
    // A category's own entry wins; otherwise its key is appended to the General entry, or to the
    // default folder when there is no such entry. With General at "/srv/Dl", Compressed goes to
    // "/srv/Dl/Compressed". Of two entries with one key the first counts, and an entry of blanks
    // counts as missing.
    for (const Case& c : {
             Case{{}, {}, dl}, Case{{}, {Category::Music, 0}, dl / "Music"},
             Case{{}, {Category::Torrents, 0}, dl / "Torrents"},
             Case{{{"Music", "Media/Music"}}, {Category::Music, 0}, *home / "Media/Music"},
             Case{{{"Music", "/m"}, {"Music", "/second"}}, {Category::Music, 0}, "/m"},
             Case{{{"music", "/m"}}, {Category::Music, 0}, dl / "Music"},  // keys are exact
             Case{{{"General", "/srv/Dl"}}, {Category::Compressed, 0}, "/srv/Dl/Compressed"},
             Case{{{"General", "/srv/Dl"}}, {}, "/srv/Dl"},
             Case{{{"General", "~/dl"}, {"Video", " /v "}}, {Category::Video, 0}, "/v"},
             Case{{{"General", "~/dl"}}, {Category::Documents, 0}, *home / "dl/Documents"},
             Case{{{"Music", "  "}}, {Category::Music, 0}, dl / "Music"},  // a blank folder is none
         }) {
        model::Settings s = model::default_settings();
        s.category_dirs = c.dirs;
        EXPECT_EQ(category_folder(s, c.category, dl), c.folder) << builtin_category_name(s, c.category);
    }
}

TEST(CategoryFolder, RenamedBuiltInsKeepTheirKeyAndUserCategoriesTheirOwnFolder) {
    const std::optional<fs::path> home = profile_folder();
    ASSERT_TRUE(home);
    model::Settings s = model::default_settings();
    s.builtin_categories = {{{Category::Music, 0}, "Tunes", std::nullopt, false}};
    // One user category for each kind of folder: none, absolute, below "~" and relative.
    s.custom_categories = {custom(1, "a:b", "x"), custom(2, "Films", "y", "/films"),
                           custom(3, "Home", "z", "~/Own"), custom(4, "Rel", "w", "rel/dir")};
    s.category_dirs = {{"General", "/g"}};
    EXPECT_EQ(category_folder(s, {Category::Music, 0}, "/dl"), fs::path("/g/Music"));
    // The colon can't be part of a Windows file name, so the folder made from the name "a:b" is
    // "a_b".
    EXPECT_EQ(category_folder(s, CategoryKind::custom(1), "/dl"), fs::path("/g/a_b"));
    EXPECT_EQ(category_folder(s, CategoryKind::custom(2), "/dl"), fs::path("/films"));
    EXPECT_EQ(category_folder(s, CategoryKind::custom(3), "/dl"), *home / "Own");
    EXPECT_EQ(category_folder(s, CategoryKind::custom(4), "/dl"), *home / "rel/dir");
    EXPECT_EQ(category_folder(s, CategoryKind::custom(99), "/dl"), fs::path("/g")) << "gone: General's";
    // The entry is found by the key "Music" although the category now shows as "Tunes", so a
    // rename does not lose the folder.
    s.category_dirs.push_back({"Music", "/tunes"});
    EXPECT_EQ(category_folder(s, {Category::Music, 0}, "/dl"), fs::path("/tunes"));
    // Builds the folder from the base and the key alone: the "/tunes" entry set just above is
    // passed over.
    EXPECT_EQ(category_folder_name(s, {Category::Music, 0}, "/base"), fs::path("/base/Music"));
    // Gives the user category's folder without expanding "~", unlike category_folder, which
    // returns the path below the home for the same category.
    EXPECT_EQ(category_own_folder(s, CategoryKind::custom(3), "/base"), fs::path("~/Own")) << "as stored";
    EXPECT_EQ(category_own_folder(s, CategoryKind::custom(1), "/base"), fs::path("/base/a_b"));
    EXPECT_EQ(category_own_folder(s, {}, "/base"), fs::path("/base"));
}

TEST(CategoryFolder, OnlyACategorysFolderUnderAnExistingGeneralFolderIsMade) {
    kzo::testing::TempDir dir{"categories"};
    const fs::path general = dir.path() / "General";
    // Only the General folder exists at the start. Nothing may be created above it, which the
    // "gone" case relies on.
    fs::create_directory(general);
    model::Settings s = model::default_settings();
    s.custom_categories = {custom(1, "a:b", "x"), custom(2, "Own", "y", (general / "Own").string())};
    s.category_dirs = {{"Video", (general / "Films").string()}};
    struct Case {
        CategoryKind category;
        fs::path folder;
        bool made;
    };
    // The cases run in order and share the disk: the first makes "Compressed", so the third finds
    // it there and gets true although that is not the folder name of Music. "Films" and "Own" lie
    // below General too, but they are folders the user chose, and those are not made.
    for (const Case& c : {
             Case{{Category::Compressed, 0}, general / "Compressed", true},
             Case{CategoryKind::custom(1), general / "a_b", true},
             Case{{Category::Music, 0}, general / "Compressed", true},  // there already
             Case{{Category::Music, 0}, general / "Tunes", false},      // not the category's name
             Case{{Category::Documents, 0}, dir.path() / "gone" / "Documents", false},  // a removed drive
             Case{{Category::Video, 0}, general / "Video", false},  // Video has its own folder
             Case{{Category::Video, 0}, general / "Films", false},
             Case{CategoryKind::custom(2), general / "Own", false},
             Case{{}, general / "General", false},
         }) {
        // Whether the start makes it, told without the disk (File Info asks no question for these).
        const bool named = is_category_subfolder(s, c.category, c.folder);
        // True means that the folder is there afterwards, not that this call made it.
        EXPECT_EQ(make_category_subfolder(s, c.category, c.folder), c.made) << c.folder;
        EXPECT_EQ(fs::is_directory(c.folder), c.made) << c.folder;
        // The check by name and the result on disk agree except in two situations, left out here:
        // "Compressed" asked for Music exists without being its name, and "gone/Documents" has the
        // right name but no parent folder.
        if (c.folder != general / "Compressed" && c.folder.parent_path() == general) {
            EXPECT_EQ(named, c.made) << c.folder;
        }
    }
    EXPECT_TRUE(is_category_subfolder(s, {Category::Documents, 0}, dir.path() / "gone" / "Documents"))
        << "its name alone: the start finds the drive gone";
}

}  // namespace
}  // namespace kzo::app

// The rules for renaming or moving a download's file or folder, on real folders: save folders and other
// downloads, files from outside the download, split volumes, torrents.

#include "app/core/jobs/rename_blocker.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/core/jobs/rename_check.hpp"
#include "engine/paths/path_tables.hpp"
#include "i18n/language_table.hpp"
#include "i18n/translate.hpp"
#include "testing/environment.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary HOME and download folder, and an input_ that knows only the default
// folder and the default settings. A test adds save folders, rules or others_ as it needs them and
// then compares what blocker() answers.
class RenameRules : public ::testing::Test {
  protected:
    void SetUp() override {
        // Copied into a string at once, because the setenv below may invalidate the pointer getenv
        // returned.
        if (const char* h = std::getenv("HOME")) home_ = h;
        ::setenv("HOME", (dir_.path() / "home").c_str(), 1);
        fs::create_directories(dir_.path() / "home");
        fs::create_directories(downloads_);
        input_.default_folder = downloads_;
        input_.settings = model::default_settings();
    }
    void TearDown() override {
        if (home_) ::setenv("HOME", home_->c_str(), 1);
    }
    static void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    // An empty name takes the last component of dest. A test passes a name where the listed one
    // must differ from the one on disk, or where dest ends in "//" or "/." and has no useful last
    // component.
    model::Item item(std::uint64_t id, const fs::path& dest, std::string name = {}) {
        model::Item i;
        i.id = id;
        i.dest = dest;
        i.file_name = name.empty() ? dest.filename().string() : name;
        return i;
    }
    // Works on a copy of input_, so one test can ask many times without the lists growing. The
    // download asked about is in the list as well, so an empty answer also shows that it does not
    // block itself.
    std::optional<std::string> blocker(const model::Item& d) {
        auto in = input_;
        in.downloads.push_back(d);
        for (const auto& o : others_) in.downloads.push_back(o);
        return rename_blocker(d, in);
    }

    // Members are initialised in the order of their declaration, and downloads_ is built from
    // dir_, so dir_ must stay above it.
    testing::TempDir dir_{"kzo-rename-rules"};
    fs::path downloads_ = dir_.path() / "dl";
    RenameRulesInput input_;
    std::vector<model::Item> others_;
    std::optional<std::string> home_;
};

// Compared word for word with the blocker's answers. A change of wording there has to be made here
// too, and in the list of texts that the catalogue test looks up.
constexpr const char* kShared = "This folder is shared with another download or save folder";
constexpr const char* kOutside = "This folder holds files from outside this download";
constexpr const char* kVolumes = "Split archive volumes keep their names for extraction";

TEST_F(RenameRules, SaveFoldersAreShared) {
    fs::create_directories(downloads_ / "music");
    input_.settings.category_dirs = {{"Music", (downloads_ / "music").string()}};
    input_.settings.folder_history = {(downloads_ / "hist").string()};
    fs::create_directories(downloads_ / "hist");
    model::RssRule rule;
    rule.folder = (downloads_ / "rss").string();
    input_.rules = {rule};
    fs::create_directories(downloads_ / "rss");
    fs::create_directories(downloads_ / "mine");
    // The row dl/x/../music steps through this folder, so it must exist for the path to lead to
    // dl/music.
    fs::create_directories(downloads_ / "x");
    const std::vector<std::pair<fs::path, std::optional<std::string>>> table = {
        {downloads_, kShared},
        {downloads_.string() + "//", kShared},
        {downloads_ / "music" / ".", kShared},
        {downloads_ / "hist", kShared},
        {downloads_ / "rss", kShared},
        {dir_.path() / "home", kShared},
        {downloads_ / "x" / ".." / "music", kShared},  // through the file system
        {downloads_ / "mine", std::nullopt},
    };
    for (const auto& [dest, want] : table) {
        auto d = item(1, dest, "folder");
        // An empty list, not a missing one: the record says the download wrote nothing, which
        // agrees with the empty folder "mine", so its row can expect no answer at all.
        d.written_files = std::vector<fs::path>{};
        EXPECT_EQ(blocker(d), want) << dest;
    }
}

// The user's own folders are home, desktop, downloads and documents, wherever user-dirs.dirs puts them; the
// other desktop folders take downloads of their own.
TEST_F(RenameRules, TheUsersHomeDesktopDownloadsAndDocumentsAreShared) {
    const fs::path home = dir_.path() / "home";
    // The environment of whoever runs the tests could name another config or download folder, and
    // the folder names expected below would then no longer hold.
    testing::ScopedVariable config("XDG_CONFIG_HOME", (home / ".config").string());
    testing::ScopedVariable download_var("XDG_DOWNLOAD_DIR", std::nullopt);
    struct Case {
        const char* dirs;                                   // user-dirs.dirs, none when empty
        std::vector<std::pair<const char*, bool>> folders;  // below home: shared or not
    };
    // Desktop, downloads and documents get names other than the usual ones. The rows can then show
    // that Desktop and Documents below home are ordinary folders once the file names Bureau and
    // Papers in their place.
    const char* all_eight =
        "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n"
        "XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
        "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\nXDG_PUBLICSHARE_DIR=\"$HOME/Public\"\n";
    const std::vector<Case> cases = {
        {"",
         {{".", true},
          {"Desktop", true},
          {"Downloads", true},
          {"Documents", true},
          {"Music", false},
          {"Pictures", false}}},
        {all_eight,
         {{".", true},
          {"Bureau", true},
          {"Fetched", true},
          {"Papers", true},
          {"Desktop", false},
          {"Documents", false},
          {"Music", false},
          {"Pictures", false},
          {"Videos", false},
          {"Templates", false},
          {"Public", false}}},
    };
    for (const Case& c : cases) {
        // Clears what an earlier case wrote, so a case with empty dirs runs without the file
        // wherever it stands in the list.
        fs::remove_all(home / ".config");
        if (*c.dirs != '\0') {
            fs::create_directories(home / ".config");
            std::ofstream(home / ".config" / "user-dirs.dirs") << c.dirs;
        }
        for (const auto& [name, shared] : c.folders) {
            fs::create_directories(home / name);
            auto d = item(1, home / name, "folder");
            d.written_files = std::vector<fs::path>{};
            EXPECT_EQ(blocker(d), shared ? std::optional<std::string>(kShared) : std::nullopt)
                << name << (*c.dirs ? " (named in user-dirs.dirs)" : "");
        }
    }
}

TEST_F(RenameRules, AFolderHoldingAnotherDownloadIsShared) {
    const auto folder = downloads_ / "album";
    touch(folder / "a.mp3");
    auto d = item(1, folder);
    d.written_files = std::vector<fs::path>{folder / "a.mp3"};
    EXPECT_EQ(blocker(d), std::nullopt);
    // Nothing creates sub/b.mp3 on disk. That another download in the list has its destination
    // somewhere below the folder is enough to make it shared.
    others_ = {item(2, folder / "sub" / "b.mp3")};
    EXPECT_EQ(blocker(d), kShared);
    // Another download of the same name in the parent does not count.
    others_ = {item(2, downloads_ / "album.mp3")};
    EXPECT_EQ(blocker(d), std::nullopt);
}

TEST_F(RenameRules, FilesFromOutsideTheDownloadKeepTheFolder) {
    const auto folder = downloads_ / "set";
    touch(folder / "a");
    touch(folder / "in" / "b");
    auto d = item(1, folder);
    // The folder "in" is not on the list, yet the next check passes: a folder that leads to a
    // written file counts as the download's own, unlike the empty one further down.
    d.written_files = std::vector<fs::path>{folder / "a", folder / "in" / "b"};
    EXPECT_EQ(blocker(d), std::nullopt);
    touch(folder / "extra");
    EXPECT_EQ(blocker(d), kOutside);
    // Each stranger is removed before the next one is added, so each refusal below has a single
    // cause.
    fs::remove(folder / "extra");
    fs::create_directories(folder / "empty");
    EXPECT_EQ(blocker(d), kOutside) << "an empty folder of its own is outside too";
    fs::remove(folder / "empty");
    touch(folder / "A");  // case counts: "A" is not "a"
    EXPECT_EQ(blocker(d), kOutside);
    fs::remove(folder / "A");
    // The contents match the written list again at this point, so the flag alone brings the
    // refusal.
    d.preexisting_folder = true;
    EXPECT_EQ(blocker(d), kOutside);
    // A folder that does not exist holds nothing, so the answer is false and not an error.
    EXPECT_FALSE(holds_outside_files(downloads_ / "gone", {}));
}

TEST_F(RenameRules, SplitVolumesKeepTheirNames) {
    touch(downloads_ / "movie.part1.rar");
    touch(downloads_ / "solo.rar");
    touch(downloads_ / "pair.rar");
    touch(downloads_ / "PAIR.R00");
    touch(downloads_ / "listed.rar");
    touch(downloads_ / "film.7z.001");
    touch(downloads_ / "film.z01");
    others_ = {item(9, downloads_ / "listed.r01")};
    // Names like movie.part1.rar, film.7z.001 and film.z01 count as volumes by themselves. A plain
    // .rar counts only with a further volume beside it: pair.rar has PAIR.R00 on disk, matched
    // without regard to case, listed.rar has listed.r01 in the download list though not on disk,
    // and solo.rar has neither.
    const std::vector<std::pair<std::string, std::optional<std::string>>> table = {
        {"movie.part1.rar", kVolumes}, {"solo.rar", std::nullopt}, {"pair.rar", kVolumes},
        {"listed.rar", kVolumes},      {"film.7z.001", kVolumes},  {"film.z01", kVolumes},
        {"plain.bin", std::nullopt},
    };
    for (const auto& [name, want] : table) EXPECT_EQ(blocker(item(1, downloads_ / name)), want) << name;
    // The name on disk counts too when the list's name differs.
    EXPECT_EQ(blocker(item(1, downloads_ / "movie.part1.rar", "movie.rar")), kVolumes);
}

// A new name the progress window takes is the one the check after completion gives the file: both read the
// volume rule alike, so a lone "<base>.rar" is renamed and one whose set goes on beside it keeps its name.
TEST_F(RenameRules, TheCheckAfterCompletionKeepsANameOnlyWhereTheWindowRefusedIt) {
    touch(downloads_ / "movie.part1.rar");
    touch(downloads_ / "solo.rar");
    touch(downloads_ / "pair.rar");
    touch(downloads_ / "PAIR.R00");
    touch(downloads_ / "listed.rar");
    touch(downloads_ / "film.7z.001");
    touch(downloads_ / "plain.bin");
    // listed.r01 continues listed.rar in the same folder, while solo.r01 lies in another folder
    // than solo.rar. The loop asks only that the window and the later check judge each case alike.
    others_ = {item(9, downloads_ / "listed.r01"), item(10, downloads_ / "elsewhere" / "solo.r01")};
    // An empty second field lists the download under its name on disk, as item() does for an empty
    // name.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"movie.part1.rar", ""},
        {"solo.rar", ""},
        {"pair.rar", ""},
        {"listed.rar", ""},
        {"film.7z.001", ""},
        {"plain.bin", ""},
        {"solo.rar", "movie.part1.rar"},  // listed under a volume's name
    };
    for (const auto& [on_disk, listed] : table) {
        model::Item d = item(1, downloads_ / on_disk, listed);
        d.status = model::DownloadStatus::Complete;
        d.rename_on_complete = "renamed";
        RenameCheckInput check(std::make_shared<engine::PathTables>());
        check.record = d;
        check.rules = input_;
        // Builds the same list as blocker() does, the download first and then the others, so a
        // difference between the two answers can only come from the rules and not from what they
        // were given.
        check.rules.downloads.push_back(d);
        for (const auto& o : others_) check.rules.downloads.push_back(o);
        const std::optional<std::string> window = blocker(d);
        const RenameCheckReport report = run_rename_check(check);
        const std::optional<std::string> after =
            report.note ? std::optional<std::string>(*report.note) : std::nullopt;
        EXPECT_EQ(after, window) << on_disk << " listed as " << d.file_name;
        // The wording must agree, and a target must be planned exactly when the window has no
        // objection.
        EXPECT_EQ(report.target.has_value(), !window) << on_disk << " listed as " << d.file_name;
    }
}

// The window shows the blocker's answer in the interface language: each answer has a row in every
// shipped catalogue.
TEST(RenameBlockerTexts, EachHasARowInEveryShippedLanguage) {
    // A text added to the blocker has to be added here as well, or a missing translation of it
    // goes unnoticed.
    const std::string_view texts[] = {"This torrent shares its destination folder",
                                      "A single-file torrent keeps its name",
                                      "Split archive volumes keep their names for extraction",
                                      "This folder holds files from outside this download",
                                      "This folder is shared with another download or save folder"};
    const i18n::LanguageTable& table = i18n::language_table();
    for (std::size_t lang = 0; lang < table.size(); ++lang) {
        const i18n::LanguageRecord* record = table.get(lang);
        // English needs no row, since its texts are the lookup keys. A language without a record
        // or without app texts is passed over too; the others must translate each text.
        if (table.code_of(lang) == "en" || table.code_of(lang) == "pseudo" || !record ||
            record->app_text().empty())
            continue;
        for (std::string_view text : texts) {
            const i18n::LookupKey keys[] = {{{}, text}};
            EXPECT_TRUE(i18n::lookup_translation(table, lang, keys)) << table.code_of(lang) << ": " << text;
        }
    }
}

TEST_F(RenameRules, Torrents) {
    auto single = item(1, downloads_ / "one.iso");
    single.torrent = model::TorrentSpec{};
    // The single file is dl/one.iso below the torrent's folder dl. In the shared case further
    // down, dest and the torrent's folder are the same path and the torrent makes no subfolder of
    // its own.
    single.torrent->folder = downloads_;
    EXPECT_EQ(blocker(single), "A single-file torrent keeps its name");

    auto shared = item(2, downloads_ / "t");
    shared.torrent = model::TorrentSpec{};
    shared.torrent->folder = downloads_ / "t";
    shared.torrent->create_subfolder = false;
    EXPECT_EQ(blocker(shared), "This torrent shares its destination folder");
    EXPECT_TRUE(names_a_folder(shared)) << "even before the folder exists";
}

TEST_F(RenameRules, ATorrentFolderWithoutAWriteRecordIsComparedWithItsKeptFileList) {
    const auto folder = downloads_ / "Album";
    touch(folder / "01.flac");
    touch(folder / "art" / "cover.jpg");
    auto d = item(1, folder);
    d.torrent = model::TorrentSpec{};
    d.torrent->folder = folder;
    d.torrent->hash = "ab";
    const std::vector<fs::path> listed{folder / "01.flac", folder / "art" / "cover.jpg"};
    // The download has no written list, so this callback supplies the files that belong to it. It
    // answers nothing for a hash other than "ab", which the last step uses to play a list that
    // cannot be read.
    input_.torrent_files = [&](const model::Item& asked) -> std::optional<std::vector<fs::path>> {
        if (asked.torrent->hash != "ab") return std::nullopt;
        return listed;
    };
    EXPECT_EQ(blocker(d), std::nullopt);
    struct Extra {
        fs::path path;
        bool folder;
    };
    // Tries one stranger at a time: a file at the top, a file inside the torrent's own art folder,
    // and an empty folder. fs::remove takes away either kind, so the next round starts from the
    // listed files alone.
    for (const auto& [extra, is_folder] :
         {Extra{folder / "mine.txt", false}, Extra{folder / "art" / "x", false},
          Extra{folder / "empty", true}}) {
        if (is_folder)
            fs::create_directories(extra);
        else
            touch(extra);
        EXPECT_EQ(blocker(d), kOutside) << extra;
        fs::remove(extra);
    }
    // The file that blocked the move while the list could be read is put back, so the empty answer
    // below comes from the missing list and not from a folder without strangers.
    touch(folder / "mine.txt");
    d.torrent->hash = "cd";  // its kept file cannot be read: nothing is known against the move
    EXPECT_EQ(blocker(d), std::nullopt);
}

TEST_F(RenameRules, AGalleryFollowsTheFolderRulesBeforeItsFolderExists) {
    auto g = item(1, downloads_);
    g.gallery = model::GallerySpec{};
    EXPECT_TRUE(names_a_folder(g));
    // The destination is the default folder from SetUp, so it is the sharing rule that answers.
    EXPECT_EQ(blocker(g), kShared);
}

// Equal downloads must give equal keys, and a change of dest or preexisting_folder must give
// another one. The description must leave the key alone, or edits that cannot alter an answer
// would change it.
TEST(RenameRulesKey, ChangesWithWhatTheRulesRead) {
    model::Item a;
    a.id = 1;
    a.dest = "/d/a";
    a.file_name = "a";
    const auto k = rename_rules_key(std::vector<model::Item>{a});
    // Built from a second vector, so the keys must agree by content and not because they come from
    // the same object.
    EXPECT_EQ(rename_rules_key(std::vector<model::Item>{a}), k);
    auto b = a;
    b.dest = "/d/b";
    EXPECT_NE(rename_rules_key(std::vector<model::Item>{b}), k);
    b = a;
    b.preexisting_folder = true;
    EXPECT_NE(rename_rules_key(std::vector<model::Item>{b}), k);
    b = a;
    b.description = "not read by the rules";
    EXPECT_EQ(rename_rules_key(std::vector<model::Item>{b}), k);
}

}  // namespace
}  // namespace kzo::app

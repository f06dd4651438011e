// Renaming in the Add torrent window: the record a listing starts with, the box checks and the whole
// check, the name a rename gives, and what applying it (or a refused one) leaves in the listing.

#include "app/core/view/torrents/add_torrent_rename.hpp"

#include <gtest/gtest.h>

#include "app/core/view/torrents/add_torrent_tree.hpp"
#include "i18n/active_language.hpp"

namespace kzo::app {
namespace {

// The hash is a filler of 40 equal digits, the same for each listing made here.
TorrentListing listing(std::string name, std::vector<ListingFile> files) {
    TorrentListing l;
    l.name = std::move(name);
    l.hash = std::string(40, 'b');
    l.files = std::move(files);
    return l;
}

// Put before the real file in some listings, so that the real file's index is 1 and code that
// takes the first file would be caught.
const ListingFile kPad{".pad\\1", 9, true};

// A dot at the start or the end doesn't split the name, so ".hidden" and "name." keep an empty
// extension. The folder part of a path is held apart, as "dir\sub" for "dir\sub\a.iso". With one
// real file the name comes from the file and not from the listing's "m"; with several it is the
// listing's own.
TEST(TorrentRenameRecord, OneRealFileSplitsAtItsLastDotElseTheTorrentIsAFolder) {
    struct Case {
        const char* what;
        TorrentListing listing;
        TorrentRename want;
    };
    const Case cases[] = {
        {"a file with padding",
         listing("m", {kPad, {"movie.part1.mkv", 1}}),
         {1, "movie.part1", "mkv", "movie.part1", "mkv", std::nullopt, false}},
        {"a dot first",
         listing("m", {{".hidden", 1}}),
         {0, ".hidden", "", ".hidden", "", std::nullopt, false}},
        {"a dot last", listing("m", {{"name.", 1}}), {0, "name.", "", "name.", "", std::nullopt, false}},
        {"in a folder",
         listing("m", {{"dir\\sub\\a.iso", 1}}),
         {0, "a", "iso", "a", "iso", std::string("dir\\sub"), false}},
        {"several files",
         listing("Pack", {{"a", 1}, {"b", 1}}),
         {std::nullopt, "Pack", "", "Pack", "", std::nullopt, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(rename_for_listing(c.listing), c.want) << c.what;
}

// Each row gives the typed name and extension, whether each box and the whole are refused, and the
// joined name. In these rows the whole is refused exactly when one of the boxes is.
TEST(TorrentRenameChecks, WhatEachBoxRefusesAndTheNameItGives) {
    struct Case {
        const char* what;
        bool folder;
        std::string name, extension;
        bool name_bad, extension_bad, whole_bad;
        std::string renamed;
    };
    // White space at the ends is dropped before the check, so "Pack " passes as "Pack", while the
    // final dot of "Pack." stays and is refused.
    const Case cases[] = {
        {"empty name: the listed one", false, "", "iso", false, false, false, "disk.iso"},
        {"no extension", false, "disk", "", false, false, false, "disk"},
        {"a dotted name", false, "archive.tar", "gz", false, false, false, "archive.tar.gz"},
        {"white space ignored", false, "  new \t", " txt ", false, false, false, "new.txt"},
        {"a folder ending with a space", true, "Pack ", "", false, false, false, "Pack"},
        {"a folder ending with a dot", true, "Pack.", "", true, false, true, "Pack."},
        {"a colon in a folder", true, "a:b", "", true, false, true, "a:b"},
        {"a colon in a file name", false, "a:b", "iso", true, false, true, "a:b.iso"},
        {"a separator", false, "a/b", "iso", true, false, true, "a/b.iso"},
        {"a back separator", true, "a\\b", "", true, false, true, "a\\b"},
        {"a device name", false, "CON", "", true, false, true, "CON"},
        {"a device name as extension", false, "x", "NUL", false, true, true, "x.NUL"},
        {"a bad extension", false, "x", "a?b", false, true, true, "x.a?b"},
        {"dots", true, "..", "", true, false, true, ".."},
        {"a name and an extension both bad", false, "a|b", "c*d", true, true, true, "a|b.c*d"},
    };
    for (const Case& c : cases) {
        TorrentRename r;
        r.folder = c.folder;
        if (!c.folder) r.file = 0;
        // What an empty name box falls back to: the first row types only "iso" and gets
        // "disk.iso".
        r.listed_name = c.folder ? "Pack" : "disk";
        r.listed_extension = c.folder ? "" : "iso";
        r.name = c.name;
        r.extension = c.extension;
        EXPECT_EQ(check_rename_name(r).has_value(), c.name_bad) << c.what;
        EXPECT_EQ(check_rename_extension(r).has_value(), c.extension_bad) << c.what;
        EXPECT_EQ(check_rename(r).has_value(), c.whole_bad) << c.what;
        EXPECT_EQ(rename_problem_text(r).has_value(), c.whole_bad) << c.what;
        // The joined name is given for refused input too, as in "a|b.c*d".
        EXPECT_EQ(renamed_file_name(r), c.renamed) << c.what;
    }
}

// The problem line names the broken rule in the language the window is drawn in.
TEST(TorrentRenameProblem, TheRuleIsWordedInTheInterfaceLanguage) {
    // A device name is used because its rule has a wording of its own in both languages.
    TorrentRename r;
    r.file = 0;
    r.listed_name = "disk";
    r.listed_extension = "iso";
    r.name = "CON";
    EXPECT_EQ(rename_problem_text(r),
              "This name can't be used: \u2068CON\u2069 (\u2068a Windows device name (CON, "
              "NUL, COM1\u2026)\u2069)");
    i18n::apply_language_choice("de");
    // The record is unchanged, so the text must be made anew from the active language at each
    // call. The result is stored and English put back before the comparison, so the tests that
    // follow don't run in German.
    const std::optional<std::string> german = rename_problem_text(r);
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(german,
              "Dieser Name geht nicht: \u2068CON\u2069 (\u2068ein Windows-Ger\u00e4tename (CON, NUL, "
              "COM1\u2026)\u2069)");
}

// The cases run on one real file inside a folder, where a rename changes both the listing's name
// and the last part of the path. The end of the test does the same for a torrent of several files,
// where only the listing's name changes.
TEST(TorrentRenameApply, APassingRenameReachesTheListingAndARefusedOnePutsTheListedNamesBack) {
    const TorrentListing single = listing("disk.iso", {kPad, {"dir\\disk.iso", 4}});
    struct Case {
        const char* what;
        std::string name, extension;
        std::string want_name, want_path;
    };
    const Case cases[] = {
        {"renamed", "mine", "img", "mine.img", "dir\\mine.img"},
        {"the extension cleared", "mine", "", "mine", "dir\\mine"},
        {"refused: the listed names", "bad|name", "img", "disk.iso", "dir\\disk.iso"},
        {"empty: the listed name with the typed extension", "", "bin", "disk.bin", "dir\\disk.bin"},
    };
    for (const Case& c : cases) {
        TorrentListing l = single;
        // Differs from the file's name, so the refused case shows that the listed name is written
        // back and not merely left alone.
        l.name = "changed before";
        TorrentRename r = rename_for_listing(l);
        r.name = c.name;
        r.extension = c.extension;
        apply_rename(r, l);
        EXPECT_EQ(l.name, c.want_name) << c.what;
        EXPECT_EQ(l.files[1].path, c.want_path) << c.what;
        // The padding file must keep its path in each case.
        EXPECT_EQ(l.files[0].path, ".pad\\1") << c.what;
        const auto tree = build_torrent_tree(l, true);
        // With one real file the tree's node 0 is the folder "dir", so the renamed file is its
        // first child. A path without a folder would put the file itself at node 0.
        EXPECT_EQ(tree[tree[0].children.empty() ? 0 : tree[0].children.front()].name, c.want_name) << c.what;
    }
    TorrentListing pack = listing("Pack", {{"Pack\\a", 1}, {"Pack\\b", 1}});
    TorrentRename folder = rename_for_listing(pack);
    // The colon makes this name refused, so the listing keeps "Pack".
    folder.name = "New: pack";
    apply_rename(folder, pack);
    EXPECT_EQ(pack.name, "Pack") << "refused";
    // The same record is used again, which shows that a refusal doesn't stop a later good name
    // from being applied.
    folder.name = "New pack";
    apply_rename(folder, pack);
    EXPECT_EQ(pack.name, "New pack");
    EXPECT_EQ(pack.files[0].path, "Pack\\a") << "a folder rename leaves the files' paths";
}

}  // namespace
}  // namespace kzo::app

/*
 * Checks how names are shortened to fit both the limit on one name and the limit on the whole
 * path, and how a free name is found by numbering. The length tests need no real folder, as they
 * work on made-up paths of an exact size. The unique_path_in tests use a temporary folder and
 * fresh tables, because a name can be taken by an entry on disk, by a part file or by a claim held
 * in memory.
 */
#include "engine/naming/fit.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "engine/naming/suffixes.hpp"
#include "engine/paths/claims.hpp"
#include "engine/paths/path_tables.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;

std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// A folder whose text, with the separator after it, takes `bytes` bytes.
fs::path folder_of(std::size_t bytes) {
    // The leading slash and the separator behind make up the other two bytes, so `bytes` must be
    // at least 2 or the unsigned count wraps.
    return fs::path("/" + std::string(bytes - 2, 'd'));
}

void touch(const fs::path& path) {
    // The stream is a temporary, so the file is written and closed before the next statement looks
    // for it.
    std::ofstream(path) << "x";
}

TEST(PathLength, CountsBytesOrUtf16Units) {
    fs::path p = "/tmp/\u4E2D\U0001F600";
    // "/tmp/" takes 5 either way; the first character takes 3 bytes or 1 unit and the second 4
    // bytes or a surrogate pair of 2 units, giving 12 and 8.
    EXPECT_EQ(path_length(LengthUnit::Bytes, p), 12u);
    EXPECT_EQ(path_length(LengthUnit::Utf16, p), 8u);
    // A byte that is no UTF-8 counts as the replacement character.
    EXPECT_EQ(path_length(LengthUnit::Bytes, fs::path("a\xff")), 4u);
    EXPECT_EQ(path_length(LengthUnit::Utf16, fs::path("a\xff")), 2u);
    EXPECT_EQ(path_budget(), 32000u);
}

TEST(PartSuffixes, AppendToTheWholeName) {
    EXPECT_EQ(part_file_path("/d/movie.mp4"), fs::path("/d/movie.mp4.kzo.part"));
    EXPECT_EQ(resume_file_path("/d/movie.mp4"), fs::path("/d/movie.mp4.kzo.json"));
    EXPECT_EQ(part_file_path("noext"), fs::path("noext.kzo.part"));
}

TEST(FitFileName, KeepsNamesWithin182Units) {
    // nullopt means the name can stay as it is: 178 + 4 is exactly 182.
    EXPECT_EQ(fit_file_name("/f", repeat("a", 178) + ".mp4"), std::nullopt);
    EXPECT_EQ(fit_file_name("/f", repeat("a", 179) + ".mp4"), repeat("a", 178) + ".mp4");
    EXPECT_EQ(fit_file_name("/f", repeat("a", 400)), repeat("a", 182));
}

TEST(FitFileName, KeepsTheByteRule) {
    // 74 units but 214 bytes: the stem keeps 61 characters so the name stays within 188 bytes.
    EXPECT_EQ(fit_file_name("/f", repeat("\u4E2D", 70) + ".mp4"), repeat("\u4E2D", 61) + ".mp4");
    // A deep folder: 3902 bytes in front leave 126 for the name (4095 - 67).
    fs::path deep = folder_of(3902);
    EXPECT_EQ(fit_file_name(deep, repeat("a", 122) + ".txt"), std::nullopt);
    EXPECT_EQ(fit_file_name(deep, repeat("a", 123) + ".txt"), repeat("a", 122) + ".txt");
    // The folder alone is past the 4095 limit, so no cut could help and the fallback name comes
    // back.
    EXPECT_EQ(fit_file_name(folder_of(4100), "movie.mp4"), "download");
}

TEST(FitFileName, KeepsTheExtensionWhileTheStemKeepsACharacter) {
    fs::path deep = folder_of(3902);  // 126 bytes for the name
    std::string ext = "." + repeat("x", 124);
    // The extension is 125 bytes, which leaves one of the 126 for the stem, so "ab" is cut to "a".
    EXPECT_EQ(fit_file_name(deep, "ab" + ext), "a" + ext);
    // One more extension byte and the stem would vanish: the whole name is cut instead.
    EXPECT_EQ(fit_file_name(deep, "ab" + ext + "x"), ("ab" + ext).substr(0, 126));
    // A cut stem loses its trailing blanks and dots.
    EXPECT_EQ(fit_file_name("/f", repeat("a", 176) + " ." + repeat("b", 20) + ".mp4"),
              repeat("a", 176) + ".mp4");
}

TEST(FittedName, KeepsTheNameWhenItFits) {
    // Gives the name itself back when it fits, and allows 188 where fit_file_name stops at 182, so
    // these 185 letters stay whole.
    EXPECT_EQ(fitted_name("/f", repeat("a", 185)), repeat("a", 185));
    EXPECT_EQ(fitted_name("/f", repeat("a", 185) + ".mkv"), repeat("a", 184) + ".mkv");
    EXPECT_EQ(fitted_name(folder_of(3902), repeat("a", 130)), repeat("a", 126));
}

TEST(FitNameToPathLimit, LeavesAtLeast20Characters) {
    EXPECT_EQ(fit_name_to_path_limit("/f", repeat("a", 188)), std::nullopt);
    EXPECT_EQ(fit_name_to_path_limit("/f", repeat("a", 189)), repeat("a", 188));
    fs::path deeper = folder_of(4020);  // 8 bytes left, but 20 characters stay
    // The floor counts characters, not bytes: here 16 + 4 make 20, and in the next check 20
    // characters stay although they take 60 bytes.
    EXPECT_EQ(fit_name_to_path_limit(deeper, repeat("a", 30) + ".txt"), repeat("a", 16) + ".txt");
    EXPECT_EQ(fit_name_to_path_limit(deeper, repeat("\u4E2D", 30)), repeat("\u4E2D", 20));
}

TEST(PathFits, ChecksFolderNameAndSpare) {
    // The last argument is room kept free after the name: 188 + 67 is 255, the usual limit for one
    // file name on Linux. With no spare the name may use all 255 itself.
    EXPECT_TRUE(path_fits("/f", repeat("a", 188), 67));
    EXPECT_FALSE(path_fits("/f", repeat("a", 189), 67));
    EXPECT_TRUE(path_fits("/f", repeat("a", 255), 0));
    EXPECT_FALSE(path_fits("/f", repeat("a", 256), 0));
    EXPECT_FALSE(path_fits("/f", repeat("\u4E2D", 86), 0));  // 86 units, 258 bytes
    fs::path deep = folder_of(3902);
    // The path limit counts folder, name and spare together: 3902 + 126 + 67 = 4095.
    EXPECT_TRUE(path_fits(deep, repeat("a", 126), 67));
    EXPECT_FALSE(path_fits(deep, repeat("a", 127), 67));
}

TEST(FitsPathLimits, Keeps67Spare) {
    EXPECT_TRUE(fits_path_limits("/f", repeat("a", 188)));
    EXPECT_FALSE(fits_path_limits("/f", repeat("a", 189)));
    EXPECT_FALSE(fits_path_limits("/f", repeat("\u4E2D", 63)));  // 189 bytes
    fs::path deep = folder_of(3902);
    EXPECT_TRUE(fits_path_limits(deep, repeat("a", 126)));
    EXPECT_FALSE(fits_path_limits(deep, repeat("a", 127)));
}

TEST(UniquePathIn, NumbersPastTakenNames) {
    const PathTables tables;
    testing::TempDir dir;
    const fs::path& d = dir.path();
    EXPECT_EQ(unique_path_in(tables, d, "movie.mp4"), d / "movie.mp4");

    touch(d / "movie.mp4");
    EXPECT_EQ(unique_path_in(tables, d, "movie.mp4"), d / "movie (1).mp4");

    // movie (1).mp4 itself does not exist, but its part file does. Handing out that name would
    // make two downloads write to one part file.
    touch(part_file_path(d / "movie (1).mp4"));
    EXPECT_EQ(unique_path_in(tables, d, "movie.mp4"), d / "movie (2).mp4");

    // A claim blocks a name that has nothing on disk. Once released, the search finds the lowest
    // free number again, not the one after the last it gave.
    auto claim = claim_file_name(tables, d / "movie (2).mp4");
    ASSERT_TRUE(claim);
    EXPECT_EQ(unique_path_in(tables, d, "movie.mp4"), d / "movie (3).mp4");
    claim->release();
    EXPECT_EQ(unique_path_in(tables, d, "movie.mp4"), d / "movie (2).mp4");
}

TEST(UniquePathIn, CountsEveryKindOfEntryAndTouchesNothing) {
    const PathTables tables;
    testing::TempDir dir;
    const fs::path& d = dir.path();
    fs::create_directory(d / "README");
    // A check that follows links would report this one as missing, so the search has to look at
    // the link itself.
    fs::create_symlink(d / "nowhere", d / "README (1)");  // a dangling link takes its name too
    EXPECT_EQ(unique_path_in(tables, d, "README"), d / "README (2)");
    touch(d / ".bashrc");
    // The split rule gives .bashrc no extension, so the number goes at the end instead of in front
    // of the dot.
    EXPECT_EQ(unique_path_in(tables, d, ".bashrc"), d / ".bashrc (1)");
    // Names differing in case are other files here.
    EXPECT_EQ(unique_path_in(tables, d, "readme"), d / "readme");

    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(d)) ++entries;
    // The folder, the link and .bashrc are all there is: asking for a path leaves no placeholder
    // behind.
    EXPECT_EQ(entries, 3u);
}

TEST(UniquePathIn, ANameThatIsAnotherDownloadsSideFileIsMended) {
    const PathTables tables;
    testing::TempDir dir;
    const fs::path& d = dir.path();
    EXPECT_EQ(unique_path_in(tables, d, "file.bin.kzo.json"), d / "file.bin.kzo_json");
    touch(d / "file.bin.kzo_part");
    // The mended name is the one looked up on disk, and .kzo_part then counts as its extension, so
    // the number goes before it.
    EXPECT_EQ(unique_path_in(tables, d, "file.bin.kzo.part"), d / "file.bin (1).kzo_part");
}

TEST(UniquePathIn, NumberedNamesStayFitted) {
    const PathTables tables;
    testing::TempDir dir;
    const fs::path& d = dir.path();
    std::string name = repeat("a", 200) + ".mp4";
    fs::path first = unique_path_in(tables, d, name);
    EXPECT_EQ(first.filename().string(), repeat("a", 178) + ".mp4");
    touch(first);
    fs::path second = unique_path_in(tables, d, name);
    // The number takes 4 units out of the stem: 174 + 4 + 4 = 182, the same limit as for the first
    // name.
    EXPECT_EQ(second.filename().string(), repeat("a", 174) + " (1).mp4");
}

}  // namespace
}  // namespace kzo::engine

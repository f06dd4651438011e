/*
 * Pins down the rules that turn any text into a usable file name: replaced and dropped characters,
 * trimming, device names, the 188-byte cap and the reserved side-file suffixes. Later tests cover
 * the helpers built around those rules, which take a name from a path and split off its extension.
 * Several cases sit exactly on a limit and one byte past it, so a change of a cap or of the order
 * of steps shows up here.
 */
#include "engine/naming/file_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kzo::engine {
namespace {

// Counts copies, not bytes, so a multi-byte character is repeated whole and the cap can be made to
// fall inside one.
std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

struct SafeCase {
    std::string text;
    std::string safe;
};

TEST(SafeFileName, FollowsEveryRule) {
    // The literal is split after \x01 because a hex escape takes every hex digit that follows:
    // joined, \x01b would be the single byte 1B. Windows reserves COM and LPT with the superscript
    // digits 1 to 3 too, but not with superscript 4, so that row keeps its name.
    const std::vector<SafeCase> cases = {
        {"report.pdf", "report.pdf"},
        {"a\x01"
         "b\tc\x7f.txt",
         "a_b_c_.txt"},
        {"x<>:\"/\\|?*y", "x_________y"},
        {"a\u200Bb\u202Ec\uFEFF.txt", "abc.txt"},  // format characters vanish
        {"  \u3000name.txt \u00A0", "name.txt"},
        {"name. . .", "name"},
        {"na.me.", "na.me"},
        {"...", "download"},
        {"..", "download"},
        {".", "download"},
        {"", "download"},
        {"\u200B", "download"},
        {".bashrc", ".bashrc"},
        {"\xff"
         "x",
         "\uFFFDx"},
        {"CON.txt", "_CON.txt"},
        {"con", "_con"},
        {"Aux .log", "_Aux .log"},
        {"NUL.tar.gz", "_NUL.tar.gz"},
        {"CONOUT$", "_CONOUT$"},
        {"COM1", "_COM1"},
        {"lpt0.bin", "_lpt0.bin"},
        {"COM\u00B9", "_COM\u00B9"},
        {"LPT\u00B3.txt", "_LPT\u00B3.txt"},
        {"COM10", "COM10"},
        {"CONSOLE.txt", "CONSOLE.txt"},
        {"COM\u2074", "COM\u2074"},
        {"my CON.txt", "my CON.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.text), c.safe) << "text: " << c.text;
}

// The empty result tells a caller that nothing was left. name_for relies on it to keep the old
// stem when a video title cleans away to nothing.
TEST(SafeFileName, OrEmptyGivesNothingWhenNothingIsLeft) {
    for (std::string_view text : {"", "...", "..", " . ", "\u200B\u200D", "\u3000"})
        EXPECT_EQ(safe_file_name_or_empty(text), "") << "text: " << text;
    EXPECT_EQ(safe_file_name_or_empty("CON"), "_CON");
    EXPECT_EQ(safe_file_name_or_empty(" a "), "a");
}

TEST(SafeFileName, CutsToTheByteCapOnCharacterBoundaries) {
    // 300 CJK characters are 900 bytes: 62 of them (186 bytes) stay under the 188-byte cap.
    std::string cjk = safe_file_name(repeat("\u4E2D", 300));
    EXPECT_EQ(cjk, repeat("\u4E2D", 62));

    EXPECT_EQ(safe_file_name(repeat("a", 188)), repeat("a", 188));
    EXPECT_EQ(safe_file_name(repeat("a", 189)), repeat("a", 188));
    // Four-byte characters: 47 fill the cap exactly, one more byte in front pushes the last one out.
    EXPECT_EQ(safe_file_name(repeat("\U0001F600", 50)), repeat("\U0001F600", 47));
    // One byte and 46 characters of four make 185; a 47th would make 189, so the cut falls back to
    // the character boundary.
    EXPECT_EQ(safe_file_name("a" + repeat("\U0001F600", 47)), "a" + repeat("\U0001F600", 46));
}

TEST(SafeFileName, TrimsWhatTheCutLeavesAtTheEnd) {
    // The text is 189 bytes. The cut takes the b and leaves a blank and a dot at the end, which
    // must go as well, hence 186 and not 188.
    EXPECT_EQ(safe_file_name(repeat("a", 186) + " .b"), repeat("a", 186));
    // The cut may expose a device name; it still gets its "_".
    EXPECT_EQ(safe_file_name("COM1" + repeat(" ", 200) + "x"), "_COM1");
}

TEST(SafeFileName, DeviceNameAtTheCapStaysWithinIt) {
    std::string name = safe_file_name("CON." + repeat("x", 184));
    // The input is exactly 188 bytes and the added "_" would make 189, so one x is given up: 5 +
    // 183 = 188.
    EXPECT_EQ(name.size(), 188u);
    EXPECT_EQ(name, "_CON." + repeat("x", 183));
}

// file_name_for cleans its source and then the joined result, so a second pass must change
// nothing, such as putting another "_" before _CON.txt.
TEST(SafeFileName, IsStableWhenAppliedAgain) {
    for (std::string_view text : {"CON.txt", " a<b>. ", "\u4E2D\u200B.", "COM\u00B2"}) {
        std::string once = safe_file_name(text);
        EXPECT_EQ(safe_file_name(once), once) << "text: " << text;
    }
}

TEST(SafeFileName, NeverEndsInTheSuffixOfAFileKeptBesideADownload) {
    // Just the suffix's last dot turns into "_". Trailing dots and blanks must be gone before the
    // check, or "X.kzo.part. " would slip past it and end in the suffix after trimming. The suffix
    // counts with its leading dot, so Xkzo.part stays.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"X.kzo.part", "X.kzo_part"},
        {"X.kzo.json", "X.kzo_json"},
        {"X.kzo.pieces", "X.kzo_pieces"},
        {"movie.mp4.KZO.Part", "movie.mp4.KZO_Part"},
        {"X.kzo.part. ", "X.kzo_part"},
        {".kzo.json", ".kzo_json"},
        {"CON.kzo.part", "_CON.kzo_part"},
        // Only the end counts.
        {"X.kzo.part.zip", "X.kzo.part.zip"},
        {"X.kzo.partial", "X.kzo.partial"},
        {"Xkzo.part", "Xkzo.part"},
        {"X.part", "X.part"},
    };
    for (const auto& [text, name] : cases) {
        EXPECT_EQ(safe_file_name(text), name) << text;
        EXPECT_EQ(safe_file_name(name), name) << text;
    }
    // A name kept with its extension, from a server or an address, is mended the same way.
    EXPECT_EQ(name_from_path_text("/srv/X.kzo.part"), "X.kzo_part");
    EXPECT_EQ(safe_name_keeping_extension_or_empty("X.kzo.json"), "X.kzo_json");
}

TEST(ReservedDeviceName, JudgesThePartBeforeTheFirstDot) {
    EXPECT_TRUE(is_reserved_device_name("prn"));
    // Blanks around the part before the dot don't hide a device name.
    EXPECT_TRUE(is_reserved_device_name(" CON .txt"));
    EXPECT_TRUE(is_reserved_device_name("conin$.x.y"));
    EXPECT_TRUE(is_reserved_device_name("COM9"));
    EXPECT_TRUE(is_reserved_device_name("lpt\u00B2"));
    // COM needs a digit after it to be a device, so the bare word and COMA are free names.
    EXPECT_FALSE(is_reserved_device_name("COM"));
    EXPECT_FALSE(is_reserved_device_name("COMA"));
    EXPECT_FALSE(is_reserved_device_name("x.CON"));
    EXPECT_FALSE(is_reserved_device_name("CONx"));
    EXPECT_FALSE(is_reserved_device_name(""));
}

TEST(NameFromPathText, TakesTheLastPartOfEitherSlash) {
    EXPECT_EQ(name_from_path_text("C:\\Users\\me\\file.txt"), "file.txt");
    EXPECT_EQ(name_from_path_text("/srv/a\\b/c.bin"), "c.bin");
    EXPECT_EQ(name_from_path_text("plain"), "plain");
    EXPECT_EQ(name_from_path_text("x/CON"), "_CON");
    // A trailing slash leaves an empty last part and ".." trims to nothing; both give nullopt
    // instead of the "download" fallback, so a caller can tell that no name was found.
    EXPECT_EQ(name_from_path_text("/a/b/"), std::nullopt);
    EXPECT_EQ(name_from_path_text("dir/.."), std::nullopt);
    EXPECT_EQ(name_from_path_text(""), std::nullopt);
}

TEST(NameFromPathText, ALongNameKeepsItsExtensionWithinTheCaps) {
    struct Case {
        std::string text;
        std::string name;
    };
    // The extension's bytes are set aside first: 188 - 4 leaves 184 for the stem of .mp4, and 188
    // - 3 leaves 185 for .gz. Just the part after the last dot is kept, so .tar goes with the cut.
    const std::vector<Case> cases = {
        // 300 CJK characters: 61 of them (183 bytes) and ".bin" fill the 188-byte cap.
        {"dir/" + repeat("\u4E2D", 300) + ".bin", repeat("\u4E2D", 61) + ".bin"},
        {repeat("a", 300) + ".mp4", repeat("a", 184) + ".mp4"},
        {repeat("a", 300) + ".tar.gz", repeat("a", 185) + ".gz"},
        // What follows the last dot is too long for a file type: a plain cut.
        {"Title " + repeat("b", 200) + ". And more words than a type", "Title " + repeat("b", 182)},
        {repeat("a", 180) + ".txt", repeat("a", 180) + ".txt"},
    };
    for (const auto& c : cases) {
        const auto name = name_from_path_text(c.text);
        // Stops here on nullopt, since the next lines read *name.
        ASSERT_TRUE(name) << c.text;
        EXPECT_EQ(*name, c.name) << c.text;
        EXPECT_LE(name->size(), kMaxNameBytes);
    }
}

TEST(SplitExtension, SplitsAtTheLastDot) {
    struct Case {
        std::string name, stem, ext;
    };
    // A dot at the very front starts no extension, so .bashrc is all stem, while ..x splits at its
    // second dot. The extension keeps its dot, which lets name_for join the two parts without
    // adding one.
    const std::vector<Case> cases = {
        {"a.tar.gz", "a.tar", ".gz"}, {"movie.mp4", "movie", ".mp4"}, {".bashrc", ".bashrc", ""},
        {"noext", "noext", ""},       {"name.", "name", "."},         {"", "", ""},
        {"..x", ".", ".x"},
    };
    for (const auto& c : cases) {
        NameParts parts = split_extension(c.name);
        EXPECT_EQ(parts.stem, c.stem) << c.name;
        EXPECT_EQ(parts.ext, c.ext) << c.name;
    }
}

}  // namespace
}  // namespace kzo::engine

/*
 * These tests cover running 7-Zip as an outside program: the argument list, the reading of its
 * error output, and extraction itself. The first two tests work on plain strings, so they run
 * without 7-Zip. The others share a fixture that packs real archives from a temporary folder and
 * extracts them into a separate root. Limits go in and counters come out through one context
 * object, so a test that changes a limit must do so before extracting.
 */
#include "extract/seven_zip.hpp"

#include <gtest/gtest.h>

#include "extract/tests/fixtures.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::extract {
namespace {

namespace fs = std::filesystem;
using testing::tree_files;
using testing::write_bytes;
using Files = std::vector<std::pair<std::string, std::string>>;

// With no password a bare -p is passed, which gives 7-Zip an empty one and keeps it from asking.
// With a password the switch is left out, so 7-Zip asks for it instead. The -- ends the switches,
// so an archive name starting with a dash is still read as a name.
TEST(SevenZipArgs, NoPasswordEverOnTheCommandLine) {
    EXPECT_EQ(seven_zip_extract_args("/dl/.kzo-extract-1-0", "/dl/a.7z", false),
              (std::vector<std::string>{"x", "-y", "-bso0", "-bsp0", "-p", "-o/dl/.kzo-extract-1-0", "--",
                                        "/dl/a.7z"}));
    EXPECT_EQ(seven_zip_extract_args("/r", "/a.7z", true),
              (std::vector<std::string>{"x", "-y", "-bso0", "-bsp0", "-o/r", "--", "/a.7z"}));
}

// The same "Wrong password" line means NeedsPassword when none was given and WrongPassword when
// one was. The file called encrypted-notes.txt shows that the word "encrypted" alone must not
// count as a password problem. Damage quotes the first line that isn't blank, in lower case, and
// empty output gets a fixed text.
TEST(SevenZipFailure, ClassifiedFromSevenZipsOwnWording) {
    struct Case {
        std::string output;
        bool password;
        ExtractErrorKind kind;
        std::string text;
    };
    const Case cases[] = {
        {"ERROR: Wrong password : a.txt\n", false, ExtractErrorKind::NeedsPassword, "needs a password"},
        {"ERROR: Wrong password : a.txt\n", true, ExtractErrorKind::WrongPassword, "wrong password"},
        {"Cannot open encrypted archive. Wrong password?", true, ExtractErrorKind::WrongPassword,
         "wrong password"},
        {"ERROR: Data Error : encrypted-notes.txt\n", false, ExtractErrorKind::Damaged,
         "damaged: error: data error : encrypted-notes.txt"},
        {"Unexpected End Of Archive", false, ExtractErrorKind::MissingVolume, "a volume is missing"},
        {"\n\nERROR: Data Error : a.txt\nmore", false, ExtractErrorKind::Damaged,
         "damaged: error: data error : a.txt"},
        {"", false, ExtractErrorKind::Damaged, "damaged: 7-Zip failed"},
    };
    for (const auto& c : cases) {
        auto e = classify_7zip_failure(c.output, c.password);
        EXPECT_EQ(e.kind, c.kind) << c.output;
        EXPECT_EQ(e.display(), c.text) << c.output;
    }
}

struct SevenZipFixture : ::testing::Test {
    // The tests dereference this without a check, so SetUp has to end a run in which no program
    // was found.
    std::optional<fs::path> seven = testing::seven_zip_program();
    kzo::testing::TempDir dir;
    // Built from dir, so it must stay declared after it.
    fs::path root = dir.path() / "root";
    ExtractContext context;
    void SetUp() override {
        if (!seven) KZO_SKIP_MISSING() << "7-Zip is not installed";
        fs::create_directories(root);
        context.root = root;
        context.max_bytes = 1 << 30;
        context.max_entries = 1000;
    }
    // Packs src/top, which the test must have filled first, and returns the archive's path. The
    // input, if given, is what 7-Zip reads when it asks for something.
    fs::path make_7z(const std::string& name, const std::vector<std::string>& extra,
                     std::optional<std::string> input = {}) {
        // -snl stores a symbolic link as a link; without it the archive would hold the target's
        // content as an ordinary file.
        std::vector<std::string> args{"a", "-snl"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back((dir.path() / name).string());
        args.push_back("top");
        // Running inside src makes the stored names start with "top/", the form the tests compare
        // against.
        auto run = testing::run_tool(seven->string(), args, dir.path() / "src", std::move(input));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns a path.
        EXPECT_EQ(run.exit_code, 0) << run.err;
        return dir.path() / name;
    }
};

TEST_F(SevenZipFixture, ExtractsAndRemovesLinksItWrote) {
    write_bytes(dir.path() / "src" / "top" / "a.txt", "alpha");
    write_bytes(dir.path() / "outside.txt", "keep me");
    // The link points outside the root, so its removal must delete the link itself and leave the
    // target's content alone.
    fs::create_symlink(dir.path() / "outside.txt", dir.path() / "src" / "top" / "l");
    auto archive = make_7z("a.7z", {});
    auto r = extract_with_7zip(*seven, archive, context, std::nullopt);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(tree_files(root), (Files{{"top/a.txt", "alpha"}}));
    EXPECT_FALSE(fs::is_symlink(root / "top" / "l"));
    EXPECT_EQ(testing::read_bytes(dir.path() / "outside.txt"), "keep me");
    EXPECT_EQ(context.skipped, (std::vector<SkippedEntry>{{"top/l", "link"}}));
    EXPECT_EQ(context.file_bytes, 5u);
    EXPECT_EQ(context.total_bytes, 5u);
    // The removed link still counts as an entry while the folder "top" doesn't: a.txt and l make
    // 2. Only the 5 bytes of "alpha" count towards the sizes.
    EXPECT_EQ(context.entries, 2u);
}

TEST_F(SevenZipFixture, PasswordGoesOnStandardInput) {
    write_bytes(dir.path() / "src" / "top" / "s.txt", "secret data");
    // -mhe=on encrypts the file list too, so even opening the archive needs the password. It is
    // given twice because 7-Zip asks for it again when packing.
    auto archive = make_7z("enc.7z", {"-mhe=on", "-p"}, "right\nright\n");
    auto none = extract_with_7zip(*seven, archive, context, std::nullopt);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, ExtractErrorKind::NeedsPassword) << none.error().display();
    auto wrong = extract_with_7zip(*seven, archive, context, std::string("wrong"));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().kind, ExtractErrorKind::WrongPassword) << wrong.error().display();
    // Starts from an empty root, so that nothing the failed attempts may have left can end up in
    // the comparison below.
    fs::remove_all(root);
    fs::create_directories(root);
    auto right = extract_with_7zip(*seven, archive, context, std::string("right"));
    ASSERT_TRUE(right) << right.error().display();
    EXPECT_EQ(tree_files(root), (Files{{"top/s.txt", "secret data"}}));
}

TEST_F(SevenZipFixture, CrossingTheEntryLimitStopsIt) {
    // Twenty files against a limit of 5, so the limit is crossed well before the end of the
    // archive.
    for (int i = 0; i < 20; ++i) write_bytes(dir.path() / "src" / "top" / ("f" + std::to_string(i)), "x");
    auto archive = make_7z("many.7z", {});
    context.max_entries = 5;
    auto r = extract_with_7zip(*seven, archive, context, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ExtractErrorKind::TooManyEntries);
}

TEST_F(SevenZipFixture, ADamagedArchiveIsDamage) {
    std::string noise;
    std::uint32_t seed = 777;
    // The top byte of a wrapping unsigned generator gives noise that is the same on every run and
    // hardly compresses. The packed data therefore stays near 50000 bytes, far longer than the
    // range changed below.
    for (int i = 0; i < 50000; ++i) noise += static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    write_bytes(dir.path() / "src" / "top" / "n.bin", noise);
    auto archive = make_7z("bad.7z", {});
    std::string bytes = testing::read_bytes(archive);
    // Bytes 100 to 399 lie after the 32-byte start header and well before the file list at the
    // end, so the archive still opens and the failure comes from its data. XOR with a nonzero
    // value changes every byte it touches.
    for (std::size_t i = 100; i < 400; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    write_bytes(archive, bytes);
    auto r = extract_with_7zip(*seven, archive, context, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ExtractErrorKind::Damaged) << r.error().display();
}

}  // namespace
}  // namespace kzo::extract

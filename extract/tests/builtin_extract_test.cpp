#include "extract/builtin_extract.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include "extract/tests/fixtures.hpp"
#include "extract/tests/zip_writer.hpp"
#include "platform/runtime/log.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::extract {
namespace {

namespace fs = std::filesystem;
using testing::make_zip;
using testing::tree_files;
using testing::write_bytes;
using testing::ZipItem;
using Files = std::vector<std::pair<std::string, std::string>>;

constexpr std::uint64_t kQueueBytes = 21474836480ull;

struct Fixture {
    kzo::testing::TempDir dir;
    fs::path root = dir.path() / "root";
    ExtractContext context;
    Fixture() {
        fs::create_directories(root);
        context.root = root;
        context.max_bytes = kQueueBytes;
        context.max_entries = kQueueEntryLimit;
        context.max_depth = kQueueDepthLimit;
    }
    fs::path archive(const std::string& name, const std::string& bytes) {
        write_bytes(dir.path() / name, bytes);
        return dir.path() / name;
    }
};

TEST(ExtractZip, UnsafeNamesAreSkippedAndStillCountedTheRestExtracted) {
    Fixture f;
    log::Capture logs;
    auto zip = f.archive("slip.zip", make_zip({{"../evil.txt", std::string(1000, 'e')},
                                               {"/etc/abs.txt", "abs"},
                                               {"C:/drive.txt", "drive"},
                                               {"good/a.txt", "good"},
                                               // Named as the archive gives them, backslashes and all.
                                               {"\\back.txt", "b"},
                                               {"..\\up.txt", "u"},
                                               {"good\\b.txt", "gb"}}));
    auto r = extract_zip_builtin(zip, f.context, std::nullopt);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(tree_files(f.root), (Files{{"good/a.txt", "good"}, {"good/b.txt", "gb"}}));
    EXPECT_EQ(f.context.skipped, (std::vector<SkippedEntry>{{"../evil.txt", "goes outside the folder"},
                                                            {"/etc/abs.txt", "absolute path"},
                                                            {"C:/drive.txt", "drive or stream name"},
                                                            {"\\back.txt", "absolute path"},
                                                            {"..\\up.txt", "goes outside the folder"}}));
    EXPECT_EQ(f.context.total_bytes, 1000u + 3 + 5 + 4 + 1 + 1 + 2);
    EXPECT_EQ(f.context.file_bytes, 4u + 2);
    EXPECT_FALSE(fs::exists(f.dir.path() / "evil.txt"));
    EXPECT_NE(logs.text().find("extract: skipped ../evil.txt: goes outside the folder"), std::string::npos);
    EXPECT_NE(logs.text().find("extract: skipped \\back.txt: absolute path"), std::string::npos);
}

TEST(ExtractZip, DuplicateNamesAreKeptSideBySide) {
    Fixture f;
    auto zip = f.archive("dup.zip", make_zip({{"name.ext", "first"}, {"name.ext", "second"}}));
    ASSERT_TRUE(extract_zip_builtin(zip, f.context, std::nullopt));
    EXPECT_EQ(tree_files(f.root), (Files{{"name (1).ext", "second"}, {"name.ext", "first"}}));
}

// Names with letters beyond ASCII: flagged UTF-8 (as Python, 7-Zip and Windows write them), unflagged
// UTF-8 bytes (Info-ZIP on Linux) and unflagged code page 437 (old DOS tools). The program never sets a
// locale, so libarchive works in "C".
TEST(ExtractZip, NamesBeyondAsciiAreWrittenUnderTheirOwnName) {
    Fixture f;
    auto zip = f.archive("names.zip", testing::write_zip({{.name = "Gr\xC3\xBC\xC3\x9F"
                                                                   "e.txt",
                                                           .data = "flagged",
                                                           .flags = 0x0800},
                                                          {.name = "\xC3\xA9t\xC3\xA9.txt", .data = "raw"},
                                                          {.name = "\x81"
                                                                   "ber.txt",
                                                           .data = "dos"}}));
    auto r = extract_zip_builtin(zip, f.context, std::nullopt);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(f.context.skipped.empty())
        << f.context.skipped.front().name << ": " << f.context.skipped.front().reason;
    EXPECT_EQ(tree_files(f.root), (Files{{"Gr\xC3\xBC\xC3\x9F"
                                          "e.txt",
                                          "flagged"},
                                         {"\xC3\xA9t\xC3\xA9.txt", "raw"},
                                         {"\xC3\xBC"
                                          "ber.txt",
                                          "dos"}}));
}

TEST(ExtractZip, ALinkEntryIsSkippedAndNothingIsWrittenThroughIt) {
    Fixture f;
    fs::path outside = f.dir.path() / "outside";
    fs::create_directories(outside);
    auto zip = f.archive("link.zip", make_zip({{"l", outside.string(), std::nullopt, 0120777},
                                               {"l/planted.txt", "through the link"}}));
    ASSERT_TRUE(extract_zip_builtin(zip, f.context, std::nullopt));
    EXPECT_TRUE(fs::is_empty(outside));
    ASSERT_GE(f.context.skipped.size(), 1u);
    EXPECT_EQ(f.context.skipped[0], (SkippedEntry{"l", "link"}));
    EXPECT_EQ(tree_files(f.root), (Files{{"l/planted.txt", "through the link"}}));
    EXPECT_FALSE(fs::is_symlink(f.root / "l"));
}

TEST(ExtractZip, ALyingSizeStopsTheRun) {
    Fixture f;
    auto zip = f.archive("lie.zip",
                         make_zip({{"big.bin", std::string(2 * 1048576, 'z'), 1024, std::nullopt, true}}));
    auto r = extract_zip_builtin(zip, f.context, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "damaged: big.bin is bigger than it says");
}

TEST(ExtractZip, TooManyEntriesUnderTheQueueLimits) {
    Fixture f;
    std::vector<ZipItem> items;
    for (int i = 0; i <= 100000; ++i) items.push_back({"f" + std::to_string(i), ""});
    auto zip = f.archive("many.zip", make_zip(items));
    auto r = extract_zip_builtin(zip, f.context, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ExtractErrorKind::TooManyEntries);
}

TEST(ExtractZip, TooDeepNamesAreSkipped) {
    Fixture f;
    std::string deep;
    for (int i = 0; i < 65; ++i) deep += "d/";
    auto zip = f.archive("deep.zip", make_zip({{deep + "x", "x"}, {"ok", "ok"}}));
    ASSERT_TRUE(extract_zip_builtin(zip, f.context, std::nullopt));
    ASSERT_EQ(f.context.skipped.size(), 1u);
    EXPECT_EQ(f.context.skipped[0].reason, "folders too deep");
}

TEST(ExtractZip, ByteLimitCountsEverythingRead) {
    Fixture f;
    f.context.max_bytes = 100;
    auto zip = f.archive("big.zip", make_zip({{"a", std::string(60, 'a')}, {"b", std::string(60, 'b')}}));
    auto r = extract_zip_builtin(zip, f.context, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "would write 120 bytes (limit 100)");
}

TEST(ExtractZip, ADamagedEntryIsDamage) {
    Fixture f;
    std::string bytes =
        make_zip({{"a.txt", std::string(5000, 'q') + "tail", std::nullopt, std::nullopt, true}});
    bytes[40] = static_cast<char>(bytes[40] ^ 0x55);
    auto r = extract_zip_builtin(f.archive("bad.zip", bytes), f.context, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ExtractErrorKind::Damaged) << r.error().display();
}

TEST(ExtractZip, OverlappingEntriesAreRefused) {
    Fixture f;
    std::string bytes = make_zip({{"a", "aaaa"}, {"b", "bbbb"}});
    // Point the second central entry at the first entry's local header.
    auto cd = bytes.find(std::string("PK\x01\x02", 4), bytes.find(std::string("PK\x01\x02", 4)) + 1);
    for (int k = 0; k < 4; ++k) bytes[cd + 42 + static_cast<std::size_t>(k)] = 0;
    auto r = extract_zip_builtin(f.archive("overlap.zip", bytes), f.context, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "damaged: entries overlap");
}

TEST(ExtractZip, EncryptedWithRightWrongAndNoPassword) {
    auto seven = testing::seven_zip_program();
    KZO_SKIP_IF_MISSING(seven.value_or("7zz"), "7-Zip");
    for (std::string method : {"ZipCrypto", "AES256"}) {
        Fixture f;
        write_bytes(f.dir.path() / "src" / "secret.txt", std::string(3000, 's'));
        auto made = testing::run_tool(seven->string(),
                                      {"a", "-tzip", "-mem=" + method, "-p", "../enc.zip", "secret.txt"},
                                      f.dir.path() / "src", "right\nright\n");
        ASSERT_EQ(made.exit_code, 0) << made.err;
        fs::path zip = f.dir.path() / "enc.zip";

        auto none = extract_zip_builtin(zip, f.context, std::nullopt);
        ASSERT_FALSE(none) << method;
        EXPECT_EQ(none.error().kind, ExtractErrorKind::NeedsPassword)
            << method << ": " << none.error().display();

        Fixture g;
        auto wrong = extract_zip_builtin(zip, g.context, std::string("wrong"));
        ASSERT_FALSE(wrong) << method;
        EXPECT_EQ(wrong.error().kind, ExtractErrorKind::WrongPassword)
            << method << ": " << wrong.error().display();

        Fixture h;
        auto right = extract_zip_builtin(zip, h.context, std::string("right"));
        ASSERT_TRUE(right) << method << ": " << right.error().display();
        EXPECT_EQ(tree_files(h.root), (Files{{"secret.txt", std::string(3000, 's')}}));
    }
}

TEST(ExtractZip, SplitVolumesReadAsOneAndAGapIsAMissingVolume) {
    Fixture f;
    std::string noise;
    for (int i = 0; i < 3000; ++i) noise += static_cast<char>('a' + i % 26);
    std::string bytes = make_zip({{"one.txt", noise}, {"two.txt", noise + "2"}});
    std::size_t third = bytes.size() / 3;
    write_bytes(f.dir.path() / "Film.zip.001", bytes.substr(0, third));
    write_bytes(f.dir.path() / "Film.zip.002", bytes.substr(third, third));
    write_bytes(f.dir.path() / "Film.zip.003", bytes.substr(2 * third));
    auto r = extract_zip_builtin(f.dir.path() / "Film.zip.001", f.context, std::nullopt);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(tree_files(f.root), (Files{{"one.txt", noise}, {"two.txt", noise + "2"}}));

    fs::remove(f.dir.path() / "Film.zip.002");
    Fixture g;
    auto gap = extract_zip_builtin(f.dir.path() / "Film.zip.001", g.context, std::nullopt);
    ASSERT_FALSE(gap);
    EXPECT_EQ(gap.error().display(), "volume 2 is missing");
}

TEST(ExtractTar, LinksAndDevicesAreRefusedFilesWritten) {
    Fixture f;
    std::string tar = testing::tar_entry("docs/a.txt", '0', "alpha") +
                      testing::tar_entry("docs/l", '2', "", "/etc/passwd") +
                      testing::tar_entry("docs/h", '1', "", "docs/a.txt") +
                      testing::tar_entry("dev", '3', "") + testing::tar_entry("fifo", '6', "") +
                      testing::tar_entry("../up.txt", '0', "up") + testing::tar_end();
    auto r = extract_tar_stream(f.archive("t.tar", tar), ArchiveKind::Tar, f.context);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(tree_files(f.root), (Files{{"docs/a.txt", "alpha"}}));
    EXPECT_EQ(f.context.skipped, (std::vector<SkippedEntry>{{"docs/l", "link or device"},
                                                            {"docs/h", "link or device"},
                                                            {"dev", "link or device"},
                                                            {"fifo", "link or device"},
                                                            {"../up.txt", "goes outside the folder"}}));
    EXPECT_FALSE(fs::exists(f.dir.path() / "up.txt"));
}

TEST(ExtractTar, CompressedTarsMadeByTheTools) {
    KZO_SKIP_IF_MISSING("/usr/bin/tar", "tar");
    KZO_SKIP_IF_MISSING("/usr/bin/xz", "xz");
    for (std::string flag : {"-czf", "-cJf"}) {
        Fixture f;
        write_bytes(f.dir.path() / "src" / "top" / "x.txt", "ex");
        write_bytes(f.dir.path() / "src" / "top" / "sub" / "y.txt", "why");
        std::string name = flag == "-czf" ? "a.tar.gz" : "a.tar.xz";
        auto made = testing::run_tool("tar", {flag, "../" + name, "top"}, f.dir.path() / "src");
        ASSERT_EQ(made.exit_code, 0) << made.err;
        auto kind = archive_kind(f.dir.path() / name);
        ASSERT_TRUE(kind && *kind);
        auto r = extract_tar_stream(f.dir.path() / name, **kind, f.context);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(tree_files(f.root), (Files{{"top/sub/y.txt", "why"}, {"top/x.txt", "ex"}}));
    }
}

TEST(ExtractTar, ATruncatedTarIsDamaged) {
    Fixture f;
    std::string tar = testing::tar_entry("a.txt", '0', std::string(5000, 'a'));
    auto r = extract_tar_stream(f.archive("cut.tar", tar.substr(0, 1500)), ArchiveKind::Tar, f.context);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ExtractErrorKind::Damaged);
}

TEST(ExtractSingleFile, NamesComeFromTheArchiveName) {
    KZO_SKIP_IF_MISSING("/usr/bin/gzip", "gzip");
    const std::pair<std::string, std::string> cases[] = {{"notes.GZ", "notes"},
                                                         {"data.gzip", "data.gzip.out"}};
    for (const auto& [archive, output] : cases) {
        Fixture f;
        write_bytes(f.dir.path() / "plain", "plain text");
        ASSERT_EQ(testing::run_tool("gzip", {"-k", "plain"}, f.dir.path()).exit_code, 0);
        fs::rename(f.dir.path() / "plain.gz", f.dir.path() / archive);
        auto r = extract_single_file(f.dir.path() / archive, ArchiveKind::Gz, f.context);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(tree_files(f.root), (Files{{output, "plain text"}}));
    }
    EXPECT_EQ(single_file_output_name("x.XZ"), "x");
    EXPECT_EQ(single_file_output_name(".gz"), ".gz.out");
}

TEST(ExtractSingleFile, XzDecodes) {
    KZO_SKIP_IF_MISSING("/usr/bin/xz", "xz");
    Fixture f;
    write_bytes(f.dir.path() / "log", std::string(100000, 'l'));
    ASSERT_EQ(testing::run_tool("xz", {"log"}, f.dir.path()).exit_code, 0);
    auto r = extract_single_file(f.dir.path() / "log.xz", ArchiveKind::Xz, f.context);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(tree_files(f.root), (Files{{"log", std::string(100000, 'l')}}));
}

TEST(ExtractContextCancel, ASetFlagStopsBeforeTheNextEntry) {
    Fixture f;
    std::atomic<bool> cancel{true};
    f.context.cancel = &cancel;
    auto r = extract_zip_builtin(f.archive("a.zip", make_zip({{"a", "a"}})), f.context, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ExtractErrorKind::Cancelled);
}

}  // namespace
}  // namespace kzo::extract

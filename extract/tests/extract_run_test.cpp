/*
 * Runs whole extractions through extract_archive and looks at what ends up in the destination, in
 * the outcome and in the log. The fixture gives each test its own folder, options and list of
 * reported files; a test writes an archive, adjusts the options and runs. Small ZIP files come
 * from make_zip, the 7z tests use an installed 7-Zip and are skipped without one, and the HatchZip
 * tests start a fake program in its place. Several tests also check that no staging folder stays
 * behind.
 */
#include "extract/extract_run.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "extract/hatchzip.hpp"
#include "extract/tests/fixtures.hpp"
#include "platform/runtime/log.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::extract {
namespace {

namespace fs = std::filesystem;
using testing::make_zip;
using testing::tree_files;
using testing::write_bytes;
using Files = std::vector<std::pair<std::string, std::string>>;

// The in-place test steers this program through a .plan file beside the archive, whose lines name
// files to write, text for stderr or an exit code.
const fs::path kFake = fs::path(KZO_TEST_BIN_DIR) / "kzo_fake_hatchzip";

struct RunFixture : ::testing::Test {
    kzo::testing::TempDir dir;
    // Built from dir, so it has to be declared after it. The folder itself isn't created here.
    fs::path dest = dir.path() / "dest";
    ExtractOptions options;
    std::vector<fs::path> reported;
    void SetUp() override {
        options.destination = dest;
        options.max_bytes = 1ull << 34;
        // Reported paths add up over all the runs of one test, and the callback points back to the
        // fixture.
        options.on_file = [this](const fs::path& p) { reported.push_back(p); };
    }
    fs::path archive(const std::string& name, const std::string& bytes) {
        write_bytes(dir.path() / name, bytes);
        return dir.path() / name;
    }
    // Nothing but the extracted items: no staging folder left behind.
    bool no_staging_left() const {
        // A destination that was never made holds no staging folder, and the iterator below would
        // throw on it.
        if (!fs::exists(dest)) return true;
        for (const auto& e : fs::directory_iterator(dest))
            if (e.path().filename().string().starts_with(".kzo-extract-")) return false;
        return true;
    }
};

TEST_F(RunFixture, OneTopFolderLandsAsItselfTwoFilesInAFolderNamedAfterTheArchive) {
    auto folder =
        extract_archive(archive("Docs.zip", make_zip({{"docs/a.txt", "a"}, {"docs/b.txt", "b"}})), options);
    ASSERT_TRUE(folder) << folder.error().display();
    // With a single folder at the top of the archive, the outcome names the destination itself and
    // docs lands directly in it.
    EXPECT_EQ(folder->folder, dest);
    EXPECT_EQ(tree_files(dest), (Files{{"docs/a.txt", "a"}, {"docs/b.txt", "b"}}));
    EXPECT_EQ(folder->bytes, 2u);

    auto loose = extract_archive(archive("Photos.zip", make_zip({{"x.jpg", "x"}, {"y.jpg", "y"}})), options);
    ASSERT_TRUE(loose);
    // Two loose files would scatter over the destination, so they get a folder named after
    // Photos.zip.
    EXPECT_EQ(loose->folder, dest / "Photos");
    // Two files from each of the two runs.
    EXPECT_EQ(reported.size(), 4u);
    EXPECT_TRUE(no_staging_left());
}

TEST_F(RunFixture, SkippedEntriesReachTheOutcome) {
    auto r = extract_archive(archive("s.zip", make_zip({{"../evil", "e"}, {"ok.txt", "ok"}})), options);
    ASSERT_TRUE(r);
    // A refused name doesn't fail the run. It is listed under the name the archive gave it,
    // together with the reason.
    EXPECT_EQ(r->skipped, (std::vector<SkippedEntry>{{"../evil", "goes outside the folder"}}));
}

TEST_F(RunFixture, NotAnArchiveAndSevenZipMissing) {
    auto text = extract_archive(archive("notes.txt", "just text"), options);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, ExtractErrorKind::NotArchive);

    // The first bytes are enough to recognise a 7z file. No 7-Zip path was set in the options, so
    // the run stops there, whatever the rest of the file holds.
    auto seven = extract_archive(
        archive("a.7z", std::string("7z\xBC\xAF\x27\x1C\0\x04", 8) + std::string(40, '\0')), options);
    ASSERT_FALSE(seven);
    EXPECT_EQ(seven.error().display(), "7z and RAR archives need 7-Zip, and none was found");
    EXPECT_TRUE(no_staging_left());
}

TEST_F(RunFixture, AFailureLeavesTheDestinationAsItWas) {
    write_bytes(dest / "before.txt", "kept");
    options.max_bytes = 10;
    // Six bytes fit under the limit of 10, but both files together make 12.
    auto r = extract_archive(archive("big.zip", make_zip({{"a", "aaaaaa"}, {"b", "bbbbbb"}})), options);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ExtractErrorKind::TooLarge);
    // The file that was there before is kept, and neither a nor b shows up beside it.
    EXPECT_EQ(tree_files(dest), (Files{{"before.txt", "kept"}}));
    EXPECT_TRUE(no_staging_left());
}

TEST_F(RunFixture, ACancelledRunLeavesNothingInTheDestination) {
    std::atomic<bool> cancel{false};
    options.cancel = &cancel;
    std::string big(8 << 20, 'z');
    // The last value asks for deflate, and the two empty ones leave the declared size true and the
    // Unix mode unset.
    auto zip = archive("c.zip", make_zip({{"big.bin", big, std::nullopt, std::nullopt, true}}));
    std::thread stopper([&] { cancel = true; });
    // Joined before the run starts, so the flag is already set and the result doesn't depend on
    // timing.
    stopper.join();
    auto r = extract_archive(zip, options);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ExtractErrorKind::Cancelled);
    EXPECT_TRUE(!fs::exists(dest) || fs::is_empty(dest));
}

TEST_F(RunFixture, FreeSpaceBoundLimitIsNoSpaceNotTooLarge) {
    // 134217728 bytes, which is 128 MiB, are held back from the free space, so of 128 MiB + 4 only
    // 4 may be written. The flag records that free space set the limit.
    auto limit = queue_byte_limit(1000, 134217728ull + 4);
    EXPECT_TRUE(limit.free_space_bound);
    EXPECT_EQ(limit.max_bytes, 4u);
    options.max_bytes = limit.max_bytes;
    options.free_space_bound = limit.free_space_bound;
    auto r = extract_archive(archive("f.zip", make_zip({{"a", "aaaaaaaa"}})), options);
    ASSERT_FALSE(r);
    // Eight bytes against a limit of 4 would otherwise be TooLarge. The flag turns it into
    // NoSpace, which tells the user to look at the disk and not at the archive.
    EXPECT_EQ(r.error().kind, ExtractErrorKind::NoSpace) << r.error().display();
    auto plenty = queue_byte_limit(1000, 1ull << 40);
    // With 1 TiB free the limit is 20 GiB, so free space no longer decides it.
    EXPECT_EQ(plenty.max_bytes, 21474836480ull);
    EXPECT_FALSE(plenty.free_space_bound);
}

TEST_F(RunFixture, SevenZipArchiveGoesThroughSevenZip) {
    auto seven = testing::seven_zip_program();
    if (!seven) KZO_SKIP_MISSING() << "7-Zip is not installed";
    write_bytes(dir.path() / "src" / "a.txt", "a");
    write_bytes(dir.path() / "src" / "b.txt", "b");
    // Run from inside src so that the names are stored without a folder. The archive then has two
    // loose files at its top and lands in a folder called Pics.
    ASSERT_EQ(testing::run_tool(seven->string(), {"a", "../Pics.7z", "a.txt", "b.txt"}, dir.path() / "src")
                  .exit_code,
              0);
    options.seven_zip = seven;
    auto r = extract_archive(dir.path() / "Pics.7z", options);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->folder, dest / "Pics");
    EXPECT_EQ(tree_files(dest), (Files{{"Pics/a.txt", "a"}, {"Pics/b.txt", "b"}}));
    EXPECT_TRUE(no_staging_left());
}

TEST_F(RunFixture, SplitSevenZipWithAGapIsAMissingVolume) {
    auto seven = testing::seven_zip_program();
    if (!seven) KZO_SKIP_MISSING() << "7-Zip is not installed";
    std::string noise;
    // A fixed pattern, so each run builds the same file.
    for (int i = 0; i < 30000; ++i) noise += static_cast<char>((i * 7) % 251);
    write_bytes(dir.path() / "src" / "n.bin", noise);
    // -mx0 stores without compressing, so 30000 bytes in volumes of 10 KiB need three of them.
    // Removing the second then leaves a real gap with a volume after it.
    ASSERT_EQ(
        testing::run_tool(seven->string(), {"a", "-mx0", "-v10k", "../Set.7z", "n.bin"}, dir.path() / "src")
            .exit_code,
        0);
    fs::remove(dir.path() / "Set.7z.002");
    options.seven_zip = seven;
    auto r = extract_archive(dir.path() / "Set.7z.001", options);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "volume 2 is missing");
}

TEST_F(RunFixture, AForeignProgressFileIsWarnedAboutAndExtractedAsUsual) {
    options.hatchzip = kFake;
    options.run_folder = dir.path() / "runs";
    auto zip = archive("p.zip", make_zip({{"a.txt", "a"}}));
    // The progress file is looked for under the archive's full name plus .hatchzip, here
    // p.zip.hatchzip.
    write_bytes(fs::path(zip.string() + ".hatchzip"), "someone else's");
    // Capturing has to begin before the run, or the warning would be missed.
    log::Capture logs;
    auto r = extract_archive(zip, options);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_FALSE(r->in_place);
    EXPECT_NE(logs.text().find("extract: " + zip.string() +
                               " has a HatchZip progress file KZO didn't write: extracted as usual"),
              std::string::npos);
}

TEST_F(RunFixture, InPlaceRunsHatchZipAndFallsBackOnItsKeepArchiveAdvice) {
    options.hatchzip = kFake;
    options.run_folder = dir.path() / "runs";
    options.in_place = true;
    // The destination is the folder that holds the archive itself.
    options.destination = dir.path();
    auto zip = archive("h.zip", make_zip({{"a.txt", "builtin"}}));
    // The plan writes other text than the archive holds, so the content of a.txt shows which
    // extractor made it.
    write_bytes(fs::path(zip.string() + ".plan"), "file a.txt from-hatchzip\n");
    auto in_place = extract_archive(zip, options);
    ASSERT_TRUE(in_place) << in_place.error().display();
    EXPECT_TRUE(in_place->in_place);
    EXPECT_EQ(testing::read_bytes(dir.path() / "a.txt"), "from-hatchzip");

    // Removed so that the next check can't read the first run's file, and so that its name is free
    // again.
    fs::remove(dir.path() / "a.txt");
    // The advice to use --keep-archive together with a failing exit code leads to the built-in
    // extractor, and the run still succeeds, with a note in the log.
    write_bytes(fs::path(zip.string() + ".plan"),
                "stderr error: this archive is odd. Run the command again with --keep-archive\nexit 2\n");
    log::Capture logs;
    auto fallback = extract_archive(zip, options);
    ASSERT_TRUE(fallback) << fallback.error().display();
    EXPECT_FALSE(fallback->in_place);
    EXPECT_EQ(testing::read_bytes(dir.path() / "a.txt"), "builtin");
    EXPECT_NE(logs.text().find("can't be extracted in place"), std::string::npos);
}

}  // namespace
}  // namespace kzo::extract

/*
 * Drives the HatchZip extraction with a fake program whose behaviour each test scripts in a plan
 * file next to the archive. The fixture writes a one-file archive, a test writes the plan, run()
 * calls extract_with_hatchzip, and the checks then look at the result, the destination folder, the
 * run record and the captured log. The plan has to exist before run(), because the fake program
 * reads it from "<archive>.plan" as it starts. The tests outside the fixture start no program and
 * call the record naming and the move step directly.
 */
#include "extract/hatchzip.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fmt/format.h>

#include "extract/in_place_move.hpp"
#include "extract/tests/fixtures.hpp"
#include "platform/runtime/log.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::extract {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::tree_files;
using testing::write_bytes;
using Files = std::vector<std::pair<std::string, std::string>>;

const fs::path kFake = fs::path(KZO_TEST_BIN_DIR) / "kzo_fake_hatchzip";

// GoogleTest builds a fresh object for each test, so no folder or option carries over. dir must
// stay the first member, since the paths below are built from it in declaration order.
struct HatchzipFixture : ::testing::Test {
    kzo::testing::TempDir dir;
    fs::path dl = dir.path() / "dl";
    fs::path runs = dir.path() / "data" / "hatchzip-runs";
    fs::path archive = dl / "Movie.zip";
    ExtractOptions options;
    std::vector<fs::path> reported;
    void SetUp() override {
        write_bytes(archive, testing::make_zip({{"a.txt", "a"}}));
        options.destination = dl;
        options.max_bytes = 1 << 30;
        options.on_file = [this](const fs::path& p) { reported.push_back(p); };
    }
    // The plan's name follows the current value of archive, so a test that changes archive has to
    // do so before calling this.
    void plan(const std::string& steps) { write_bytes(fs::path(archive.string() + ".plan"), steps); }
    // Without resume a new output folder is chosen; with it the run continues into the folder an
    // earlier one left.
    ExtractResult<MoveOutcome> run(std::optional<fs::path> resume = std::nullopt) {
        return extract_with_hatchzip(kFake, archive, runs, resume, options);
    }
    std::string record_of_run() { return read_bytes(dir.path() / "record"); }
};

TEST_F(HatchzipFixture, ArgumentsWorkingFolderAndNoPasswordVariable) {
    ::setenv("HATCHZIP_PASSWORD", "inherited", 1);
    plan("record " + (dir.path() / "record").string() + "\nfile a.txt alpha\n");
    auto r = run();
    ::unsetenv("HATCHZIP_PASSWORD");
    ASSERT_TRUE(r) << r.error().display();
    fs::path out = dl / "Movie.hatchzip-out";
    // The fake program writes one "arg" line per argument, so this fixes their order too. The "--"
    // ahead of the archive keeps a name that begins with a dash from being read as an option. The
    // last line shows that the variable set in this process did not reach the child.
    EXPECT_EQ(record_of_run(), "arg extract\narg --output=" + out.string() +
                                   "\narg -y\narg -q\narg --\narg " + archive.string() + "\ncwd " +
                                   out.string() + "\npassword-unset\n");
    EXPECT_EQ(read_bytes(dl / "a.txt"), "alpha");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(run_record_path(runs, archive)));
    EXPECT_TRUE(r->in_place);
    EXPECT_EQ(r->files, 1u);
    EXPECT_FALSE(r->left_behind);
}

TEST_F(HatchzipFixture, PasswordOnlyInTheChildsEnvironment) {
    options.password = "s3cret";
    plan("record " + (dir.path() / "record").string() + "\nfile a.txt alpha\n");
    log::Capture logs;
    ASSERT_TRUE(run());
    std::string record = record_of_run();
    EXPECT_NE(record.find("password s3cret\n"), std::string::npos);
    // The arguments come before the "cwd" line in the record, so cutting there leaves just the
    // command line, which other processes of the machine can usually read.
    EXPECT_EQ(record.substr(0, record.find("cwd")).find("s3cret"), std::string::npos);
    EXPECT_EQ(logs.text().find("s3cret"), std::string::npos);
}

TEST_F(HatchzipFixture, ExitCodesBecomeOurErrors) {
    struct Case {
        std::string steps;
        bool password;
        std::string text;
    };
    // The two "error:" rows differ by one space. Prefixes that touch are both dropped, so
    // "error:error: x" gives "x", while in "error: error: x" the second one stays as part of the
    // message. Exit code 5 depends on whether a password was given: none means one is needed,
    // otherwise it was wrong.
    const Case cases[] = {
        {"stderr error: disk D: is full\nexit 3\n", false, "not enough free space: disk D: is full"},
        {"exit 5\n", false, "needs a password"},
        {"exit 5\n", true, "wrong password"},
        {"stderr error:error: x\nexit 2\n", false, "damaged: x"},
        {"stderr error: error: x\nexit 2\n", false, "damaged: error: x"},
        {"exit 2\n", false, "damaged: HatchZip failed"},
        {"exit 130\n", false, "cancelled"},
    };
    for (const auto& c : cases) {
        options.password = c.password ? std::optional<std::string>("pw") : std::nullopt;
        plan(c.steps);
        auto r = run();
        ASSERT_FALSE(r) << c.steps;
        EXPECT_EQ(r.error().display(), c.text) << c.steps;
        EXPECT_FALSE(fs::exists(dl / "Movie.hatchzip-out")) << "an empty output folder is removed";
        EXPECT_FALSE(fs::exists(run_record_path(runs, archive)));
    }
}

TEST_F(HatchzipFixture, StoppedWithFilesWrittenIsPartialAndKeepsTheRecordWhileInterrupted) {
    // Exit 130 alone reads as "cancelled" in the table test above; here a file was already
    // written, so the result is partial. The record has to survive, as it ties the archive to the
    // folder to resume.
    plan("progress\nfile part.txt p\nexit 130\n");
    auto r = run();
    ASSERT_FALSE(r);
    fs::path out = dl / "Movie.hatchzip-out";
    EXPECT_EQ(r.error().display(), "stopped partway; extracted so far: " + out.string());
    auto record = read_run_record(run_record_path(runs, archive));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->archive, archive.string());
    EXPECT_EQ(record->output, out.string());

    plan("done\nfile rest.txt r\n");
    auto resumed = run(out);
    ASSERT_TRUE(resumed) << resumed.error().display();
    // part.txt of the first run and rest.txt of the second make two top-level items, so they are
    // gathered in a folder named after the archive.
    EXPECT_EQ(resumed->folder, dl / "Movie");
    EXPECT_EQ(tree_files(dl / "Movie"), (Files{{"part.txt", "p"}, {"rest.txt", "r"}}));
    EXPECT_FALSE(fs::exists(run_record_path(runs, archive)));
}

TEST_F(HatchzipFixture, ASecondOutputFolderGetsAFreeName) {
    fs::create_directories(dl / "Movie.hatchzip-out");
    plan("record " + (dir.path() / "record").string() + "\nfile a.txt a\n");
    ASSERT_TRUE(run());
    // Even an empty folder with the wanted name is not reused. The number goes before the
    // ".hatchzip-out" ending, which stays whole.
    EXPECT_NE(record_of_run().find("--output=" + (dl / "Movie (1).hatchzip-out").string()),
              std::string::npos);
}

TEST_F(HatchzipFixture, LinksTheProgramWroteStayBehind) {
    plan("file docs/a.txt alpha\nlink docs/l /etc/passwd\nlink top /etc\n");
    log::Capture logs;
    auto r = run();
    ASSERT_TRUE(r) << r.error().display();
    fs::path out = dl / "Movie.hatchzip-out";
    EXPECT_EQ(read_bytes(dl / "docs" / "a.txt"), "alpha");
    // fs::exists follows links, and /etc/passwd is there on a Unix system, so a link that had been
    // moved along would make this fail.
    EXPECT_FALSE(fs::exists(dl / "docs" / "l"));
    EXPECT_FALSE(fs::exists(dl / "top"));
    EXPECT_TRUE(fs::is_symlink(out / "docs" / "l"));
    EXPECT_EQ(r->left_behind, out);
    EXPECT_EQ(r->folder, dl) << "one top-level item once the link at the top is left out";
    std::vector<SkippedEntry> skipped = r->skipped;
    // Sorted so that the comparison does not depend on the order in which the two links were met.
    std::sort(skipped.begin(), skipped.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    EXPECT_EQ(skipped, (std::vector<SkippedEntry>{{"docs/l", "link"}, {"top", "link"}}));
    EXPECT_NE(logs.text().find("extract: 2 entries left out stay in " + out.string()), std::string::npos);
}

TEST_F(HatchzipFixture, GrowingPastTheLimitStopsTheProgram) {
    options.max_entries = 3;
    // Five files pass the limit of three, and the twenty-second sleep keeps the program alive so
    // that it has to be stopped from outside.
    plan("file a 1\nfile b 2\nfile c 3\nfile d 4\nfile e 5\nsleep 20000\n");
    log::Capture logs;
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ExtractErrorKind::Partial);
    EXPECT_NE(logs.text().find("extract: HatchZip stopped: too many entries or folders too deep"),
              std::string::npos);
}

TEST_F(HatchzipFixture, AMissingSplitVolumeStartsNothing) {
    archive = dl / "Movie.7z.002";
    write_bytes(archive, "x");
    plan("record " + (dir.path() / "record").string() + "\n");
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "volume 1 is missing");
    // The plan's first step would create this file, so its absence proves that the program was not
    // started.
    EXPECT_FALSE(fs::exists(dir.path() / "record"));
}

TEST(RunRecordPath, SixteenHexDigitsOfTheLowerCasedPath) {
    auto a = run_record_path("/runs", "/D/x.zip");
    EXPECT_EQ(a.parent_path(), "/runs");
    EXPECT_EQ(a.filename().string().size(), 20u);
    EXPECT_TRUE(a.filename().string().ends_with(".run"));
    EXPECT_EQ(a, run_record_path("/runs", "/d/X.ZIP")) << "paths that differ only in letter case share one";
    // Fixed results guard the naming: with another hash, records already on disk would no longer
    // be found.
    EXPECT_EQ(run_record_path("/runs", "/tmp/revB6/DL3/HZprogress/hzprogress.ZIP"),
              fs::path("/runs/4cf435ee9d7100f2.run"));
    // With no bytes to mix in, the hash stays at its start value.
    EXPECT_EQ(run_record_path("/runs", ""), fs::path("/runs/cbf29ce484222325.run"));
}

// A record an earlier version wrote under the hash of the path as it is is still found, and only the one
// naming this very archive counts.
TEST_F(HatchzipFixture, ARecordUnderTheEarlierNameIsFoundAndRemovedAtTheEnd) {
    archive = dl / "Movie.ZIP";
    write_bytes(archive, testing::make_zip({{"a.txt", "a"}}));
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // The same hash over the path without lower-casing. The unsigned char matters: a signed one
    // would spread the sign of bytes above 0x7F over the upper bits.
    for (unsigned char c : archive.string()) hash = (hash ^ c) * 0x100000001b3ull;
    const fs::path earlier = runs / fmt::format("{:016x}.run", hash);
    ASSERT_NE(earlier, run_record_path(runs, archive));
    const fs::path out = dl / "Movie.hatchzip-out";
    // A record is two lines, the archive's path and then the output folder's.
    write_bytes(earlier, archive.string() + "\n" + out.string() + "\n");
    auto found = find_run_record(runs, archive);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->output, out.string());
    EXPECT_FALSE(find_run_record(runs, dl / "movie.zip")) << "another archive's record";

    fs::create_directories(out);
    plan("file a.txt a\n");
    ASSERT_TRUE(run(out));
    EXPECT_FALSE(fs::exists(earlier));
}

TEST(MoveOutInPlace, FolderModesAndClashes) {
    kzo::testing::TempDir dir;
    ExtractOptions options;
    options.destination = dir.path();
    fs::create_directories(dir.path() / "docs");
    fs::path out = dir.path() / "x.hatchzip-out";
    write_bytes(out / "docs" / "a.txt", "a");
    auto one = move_out_in_place(out, "x", options);
    ASSERT_TRUE(one);
    // The destination already has a "docs", so the incoming folder gets a free name instead of
    // being merged into it, and that counts as one clash.
    EXPECT_TRUE(fs::exists(dir.path() / "docs (1)" / "a.txt"));
    EXPECT_EQ(one->clashes, 1u);
    EXPECT_FALSE(fs::exists(out));

    // The first move removed the output folder, so it is filled anew. Two top-level items now call
    // for the folder "x".
    write_bytes(out / "a.txt", "a");
    write_bytes(out / "b.txt", "b");
    std::size_t files = 0;
    options.on_file = [&](const fs::path&) { ++files; };
    auto two = move_out_in_place(out, "x", options);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->folder, dir.path() / "x");
    EXPECT_EQ(files, 2u);

    // With nothing but a link inside, mode 1 still makes the folder "y", and the output folder
    // stays because the link is left in it.
    fs::create_directories(out);
    fs::create_symlink("/etc", out / "l");
    options.folder_mode = 1;
    auto only_links = move_out_in_place(out, "y", options);
    ASSERT_TRUE(only_links);
    EXPECT_TRUE(fs::is_directory(dir.path() / "y"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "y"));
    EXPECT_EQ(only_links->left_behind, out);
}

TEST(MoveOutInPlace, AnUnreadableOutputFolderMovesNothing) {
    kzo::testing::TempDir dir;
    ExtractOptions options;
    options.destination = dir.path();
    auto r = move_out_in_place(dir.path() / "absent.hatchzip-out", "x", options);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ExtractErrorKind::MoveStopped);
    // The error names the folder where the unmoved rest would be.
    EXPECT_EQ(r.error().rest_in, dir.path() / "absent.hatchzip-out");
}

}  // namespace
}  // namespace kzo::extract

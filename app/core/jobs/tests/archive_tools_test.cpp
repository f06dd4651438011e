// The extraction queue the program makes finds its outside programs itself: 7-Zip on the search path when
// no 7-Zip path is set, HatchZip on the search path with its run records in the data folder.

#include "app/core/jobs/archive_tools.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/core/jobs/job_state.hpp"
#include "app/core/jobs/tests/archive_fixtures.hpp"
#include "i18n/message_format.hpp"
#include "platform/diagnostics/disk_watch.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/channel.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// PATH holds only the given folder for the test.
class PathGuard {
  public:
    explicit PathGuard(const fs::path& folder) {
        if (const char* old = std::getenv("PATH")) old_ = old;
        ::setenv("PATH", folder.c_str(), 1);
    }
    ~PathGuard() { ::setenv("PATH", old_.c_str(), 1); }

  private:
    std::string old_;
};

// Queues the archive on the program's own extraction queue and gives the log lines of its result.
std::vector<std::string> extract_with_program_queue(const model::Item& item,
                                                    const model::Settings& settings) {
    JobState jobs;
    auto [tx, rx] = platform::make_channel<int>();
    Wake wake = [tx] { tx.send(1); };
    ensure_job_parts(jobs, settings, platform::default_clock(), wake);
    jobs.extraction->queue_extraction(item, {item}, settings, false);
    (void)jobs.extraction->tick(wake);
    EXPECT_EQ(rx.recv_for(60s).first, platform::RecvStatus::Value);
    std::vector<std::string> lines;
    for (const auto& entry : jobs.extraction->tick(wake).log) lines.push_back(entry.text);
    return lines;
}

// The loop's every pass makes sure of its job parts: once they are made, the programs are not looked for
// again on the disk (a stat of every folder on the search path, on the window thread, on every pass).
TEST(ProgramExtractionQueue, PartsMadeOnceAreKeptWithoutLookingOnTheDiskAgain) {
    kzo::testing::TempDir tmp("kzo-jobs-parts");
    PathGuard path(tmp.path());
    JobState jobs;
    const model::Settings settings = model::default_settings();
    ensure_job_parts(jobs, settings, platform::default_clock(), [] {});
    ASSERT_NE(jobs.archive_tests, nullptr);
    ASSERT_NE(jobs.extraction, nullptr);
    ASSERT_NE(jobs.renames, nullptr);
    const ArchiveTests* tests = jobs.archive_tests.get();
    ASSERT_TRUE(platform::install_disk_watch({true, 0})) << "not on this system";
    platform::mark_window_thread();
    platform::activate_disk_watch();
    const auto before = platform::window_file_calls();
    for (int pass = 0; pass < 3; ++pass) ensure_job_parts(jobs, settings, platform::default_clock(), [] {});
    const auto counted = platform::window_file_calls() - before;
    platform::install_disk_watch({false, 0});
    EXPECT_EQ(counted, 0u) << "file calls for parts that were there";
    EXPECT_EQ(jobs.archive_tests.get(), tests);
}

TEST(ProgramExtractionQueue, A7zArchiveIsExtractedBy7ZipFromTheSearchPath) {
    const auto seven = testing::find_program("7zz");
    KZO_SKIP_IF_MISSING(seven.value_or("7zz"), "7-Zip");
    kzo::testing::TempDir tmp("kzo-jobs-7zip");
    const fs::path bin = tmp.path() / "bin";
    const fs::path src = tmp.path() / "src";
    const fs::path downloads = tmp.path() / "downloads";
    fs::create_directories(bin);
    fs::create_directories(src);
    fs::create_directories(downloads);
    fs::create_symlink(*seven, bin / "7zz");
    ASSERT_TRUE(platform::write_text_file(src / "a.txt", "alpha"));
    ASSERT_TRUE(platform::write_text_file(src / "b.txt", "beta"));
    const fs::path archive = downloads / "pack.7z";
    ASSERT_EQ(
        testing::run_tool(seven->string(), {"a", "-bso0", archive.string(), "a.txt", "b.txt"}, src).exit_code,
        0);
    PathGuard path(bin);

    model::Settings settings;  // no 7-Zip path: found
    const auto lines = extract_with_program_queue(fixtures::complete_item(3, archive), settings);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Extracted \u20662\u2069 files to " +
                                 i18n::isolate_text(i18n::kLri, (downloads / "pack").string()));
    EXPECT_EQ(platform::read_file(downloads / "pack" / "b.txt").value_or(""), "beta");
}

TEST(ProgramExtractionQueue, InPlaceExtractionRunsHatchZipFromTheSearchPath) {
    const auto runs = hatchzip_runs_folder();
    ASSERT_TRUE(runs) << "the tests have a data folder";
    kzo::testing::TempDir tmp("kzo-jobs-hatchzip");
    const fs::path bin = tmp.path() / "bin";
    const fs::path downloads = tmp.path() / "downloads";
    fs::create_directories(bin);
    fs::create_directories(downloads);
    fs::create_symlink(fs::path(KZO_TEST_BIN_DIR) / "kzo_fake_hatchzip", bin / "hatchzip");
    const fs::path archive = downloads / "Movie.zip";
    // Any ZIP signature will do: the stand-in writes what its plan says.
    ASSERT_TRUE(platform::write_text_file(archive, std::string("PK\x05\x06", 4) + std::string(18, '\0')));
    const fs::path record = tmp.path() / "record";
    ASSERT_TRUE(platform::write_text_file(fs::path(archive.string() + ".plan"),
                                          "record " + record.string() + "\nfile a.txt alpha\n"));
    PathGuard path(bin);

    model::Settings settings;
    settings.extract_in_place = true;
    const auto lines = extract_with_program_queue(fixtures::complete_item(5, archive), settings);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "HatchZip extracted it in place: the archive was removed as its files came out"),
              lines.end())
        << lines.front();
    EXPECT_EQ(platform::read_file(downloads / "a.txt").value_or(""), "alpha");
    EXPECT_TRUE(fs::exists(record)) << "HatchZip ran";
}

}  // namespace
}  // namespace kzo::app

// The headless server's automatic helper updates against a release world on loopback.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/files/fs_helpers.hpp"
#include "testing/eventually.hpp"
#include "testing/headless_process.hpp"
#include "testing/release_world.hpp"
#include "tools/helpers/marks.hpp"
#include "tools/helpers/tool_records.hpp"

namespace kzo::headless {
namespace {

namespace fs = std::filesystem;

// Seeds a data folder with old helper copies, starts the server against a local release world and
// waits for the outcome to appear on disk. The fixture writes each copy under data/tools and
// registers it through the tools library, so the server meets it as an installed version. The test
// then polls the current record and the log, since the server works in its own process.
class HeadlessHelperUpdates : public testing::ServerFixture {
  protected:
    HeadlessHelperUpdates() : ServerFixture("helper-updates") {}

    // An old own copy, as an earlier install left it.
    tools::Installed old_copy(const std::string& folder, const std::string& version,
                              const std::string& program, bool internal) {
        const fs::path dir = data / "tools" / folder / version;
        fs::create_directories(dir);
        if (internal) fs::create_directories(dir / "_internal");
        // The temporary stream closes at the end of this statement, so the script is complete
        // before its permissions change.
        std::ofstream(dir / program) << "#!/bin/sh\necho " << version << "\n";
        fs::permissions(dir / program, fs::perms::owner_all);
        tools::Installed record{version, dir / program};
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // returning a record cannot do.
        EXPECT_TRUE(tools::place_new_version(data / "tools" / folder, record));
        return record;
    }

    testing::ReleaseWorld world;
};

TEST_F(HeadlessHelperUpdates, ChecksOldOwnCopiesLogsAndSwitchesCurrent) {
    world.publish_ytdlp("2025.10.22");
    world.publish_gallery("1.30.2");
    // One helper is behind its published release and the other equals it, so a single start covers
    // both outcomes: 2025.01.15 moves to 2025.10.22, while 1.30.2 stays.
    old_copy("yt-dlp", "2025.01.15", "yt-dlp_linux", true);
    old_copy("gallery-dl", "1.30.2", "gallery-dl", false);
    auto server = start_server({}, {"KZO_TEST_ACTIVE=1", "KZO_HELPER_UPDATES=1", "KZO_OFFSCREEN=1",
                                    "KZO_TEST_RELEASE_SOURCES=" + world.write_sources().string()});
    ASSERT_TRUE(server) << server.error();
    const fs::path helper = data / "tools" / "yt-dlp";
    ASSERT_TRUE(testing::eventually(
        [&] {
            // An unreadable record counts as not yet switched, and the polling goes on.
            auto current = tools::read_current(helper);
            return current && current->version == "2025.10.22";
        },
        std::chrono::seconds(60)))
        << server->log() << platform::read_file(data / "logs" / "kzo.log").value_or("no log");
    auto log_has = [&](const std::string& line) {
        // A log file that cannot be read yields false, so callers can poll before it exists.
        auto bytes = platform::read_file(data / "logs" / "kzo.log");
        return bytes && bytes->find(line) != std::string::npos;
    };
    EXPECT_TRUE(testing::eventually(
        [&] { return log_has("helper update check: yt-dlp: Updated { from: 2025.01.15, now: 2025.10.22 }"); },
        std::chrono::seconds(30)));
    // The log reaches its file line by line: gallery-dl's line may land a moment after yt-dlp's.
    EXPECT_TRUE(testing::eventually(
        [&] { return log_has("helper update check: gallery-dl: UpToDate { now: 1.30.2, latest: 1.30.2 }"); },
        std::chrono::seconds(30)));
    // The switch must leave the replaced version on record.
    EXPECT_EQ(tools::read_installed_file(helper / "previous.json")->version, "2025.01.15");
    server->stop();
}

}  // namespace
}  // namespace kzo::headless

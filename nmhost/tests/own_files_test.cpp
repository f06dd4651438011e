// The browser host's files in the data folder, written by its own writers while a symbolic link, a named
// pipe or a folder stands at the name.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "model/settings.hpp"
#include "nmhost/capture_settings.hpp"
#include "nmhost/host_log.hpp"
#include "nmhost/loop.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/odd_names.hpp"
#include "testing/program_settings/written_list.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::nmhost {
namespace {

namespace fs = std::filesystem;

// What the host wrote into the program's log about a write that did not happen.
std::string logged(const fs::path& data, const std::string& about) {
    const std::string log = platform::read_file(data / "logs" / "kzo.log").value_or("");
    return log.find(about) == std::string::npos ? "ok" : "failed: " + about;
}

struct Row {
    std::string name;
    std::function<std::string(const fs::path& data)> write;
};

TEST(OwnFiles, NoHostFileIsWrittenThroughALinkIntoAPipeOrOverAFolder) {
    const Row rows[] = {
        {"extension-seen",
         [](const fs::path& data) {
             record_extension_seen(data, "firefox", "1.0");
             return logged(data, "extension-seen was not kept");
         }},
        {std::string(kHostReadingFileName),
         [](const fs::path& data) {
             (void)read_capture_rules_at(data / "downloads.json");
             return logged(data, "the settings' reading was not kept");
         }},
        {"logs/kzo.log",
         [](const fs::path& data) {
             write_host_log_in(data, "a host line");
             const bool written =
                 platform::read_file(data / "logs" / "kzo.log").value_or("").find("a host line") !=
                 std::string::npos;
             return written ? std::string("ok") : std::string("failed: not written");
         }},
    };
    for (const Row& row : rows) {
        for (testing::OddName odd : testing::kOddNames) {
            SCOPED_TRACE(row.name + " with " + testing::odd_name_label(odd));
            kzo::testing::TempDir dir;
            const fs::path data = dir.path() / "data";
            ASSERT_TRUE(kzo::testing::write_list_in(data, model::default_settings()));
            testing::expect_safe_write_over(odd, dir.path(), data / row.name,
                                            [&] { return row.write(data); });
        }
    }
}

}  // namespace
}  // namespace kzo::nmhost

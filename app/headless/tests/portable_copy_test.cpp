// The program run as a portable copy, a "data" folder beside it: it knows it is one. Its startup entry is
// left as the user wrote it, and its sign-ins stay sealed in its own list file, out of the desktop's keyring.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "model/secrets.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/headless_process.hpp"
#include "testing/portable_copy.hpp"
#include "testing/program_settings/written_list.hpp"

namespace kzo::headless {
namespace {

namespace fs = std::filesystem;

class PortableCopyServer : public testing::ServerFixture {
  protected:
    PortableCopyServer() : ServerFixture("portable-copy") {
        // The console beside it finds the server through the copy's own data folder.
        data = copy.data;
    }

    testing::PortableCopy copy{home.path() / "kzo"};
    fs::path autostart = home.path() / "config" / "autostart" / "kivodownloadmanager.desktop";

    // The copy started as the headless server, with no data folder named: it finds its own.
    std::expected<testing::ServerProcess, std::string> start_copy() {
        testing::ServerSpec spec;
        spec.argv = {copy.program.string(), "--headless"};
        std::vector<std::string> env = testing::environment_in(home.path());
        env.push_back("KZO_TEST_REGISTRY=" + home.path().string());
        spec.env = std::move(env);
        spec.stop_grace = std::chrono::seconds(30);
        return testing::ServerProcess::start(std::move(spec));
    }
};

TEST_F(PortableCopyServer, LeavesItsStartupEntryAndSealsItsSignInsInItsOwnList) {
    ASSERT_EQ(copy.make(), "");
    model::Settings settings = model::default_settings();
    settings.automation_api = true;
    settings.proxy_pass = "proxy-secret";
    {
        model::StoredSecretsScope plain;  // as the user typed it, for the copy to read
        ASSERT_TRUE(testing::write_list_in(copy.data, settings));
    }
    // Started with the session, but not into the notification area: an installed copy writes "/startup" in.
    fs::create_directories(autostart.parent_path());
    const std::string entry = "[Desktop Entry]\nType=Application\nExec=\"" + copy.program.string() + "\"\n";
    ASSERT_TRUE(platform::write_text_file(autostart, entry));

    auto server = start_copy();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    EXPECT_EQ(line_of(cli({"add", "--later", "http://127.0.0.1:9/a.bin"})), "ok") << server->log();
    server->stop();
    ASSERT_TRUE(server->wait_status());
    EXPECT_TRUE(WIFEXITED(*server->wait_status()) && WEXITSTATUS(*server->wait_status()) == 0)
        << server->log();

    EXPECT_EQ(platform::read_file(autostart).value_or(""), entry) << "the entry is the user's";
    const std::string list = platform::read_file(copy.data / "downloads.json").value_or("");
    EXPECT_NE(list.find("a.bin"), std::string::npos) << "the copy saved its list in its own folder";
    EXPECT_NE(list.find("\"proxy_pass\": \"dpapi:"), std::string::npos) << log_text();
    EXPECT_EQ(list.find("keychain:"), std::string::npos) << list;
    EXPECT_EQ(list.find("proxy-secret"), std::string::npos) << list;
}

}  // namespace
}  // namespace kzo::headless

// Where an assistant's adds may write: the real MCP server hands each add to a real headless program, which
// takes a folder only inside one of its download folders, whatever the kind of address, and refuses it
// before anything is queued.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/runtime/process.hpp"
#include "testing/headless_process.hpp"
#include "testing/program_settings/written_list.hpp"

namespace kzo::headless {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMagnet = "magnet:?xt=urn:btih:00112233445566778899aabbccddeeff00112233&dn=Show";
constexpr std::string_view kHttps = "https://127.0.0.1:9/asked.bin";
constexpr std::string_view kOutside =
    "Kivo Download Manager: the folder must lie inside one of the app's download folders";
constexpr std::string_view kControl =
    "Kivo Download Manager: the folder must not contain NUL or other control characters";

using ToolAnswer = testing::McpToolAnswer;

class DownloadFolders : public testing::ServerFixture {
  protected:
    DownloadFolders() : ServerFixture("download-folders") {}

    // The API on for the assistant; no DHT, so a magnet looked up asks nobody off the machine.
    void write_settings() {
        model::Settings settings;
        settings.automation_api = true;
        settings.torrent_dht = false;
        settings.torrent_upnp = false;
        auto written = kzo::testing::write_list_in(data, settings);
        ASSERT_TRUE(written) << written.error();
    }
    // One add_download call through the MCP program, queued only ("later"): nothing is fetched.
    ToolAnswer add_by_assistant(std::string_view url, const std::string& folder) {
        json::Writer w;
        w.begin_object();
        w.key("url");
        w.string_value(url);
        w.key("folder");
        w.string_value(folder);
        w.key("later");
        w.bool_value(true);
        w.end_object();
        return call_mcp_tool("add_download", w.take_text());
    }
    std::size_t listed() {
        auto list = status();
        return list ? list->downloads.size() : 0;
    }
    static bool empty_folder(const fs::path& folder) {
        std::error_code ec;
        return fs::is_empty(folder, ec) && !ec;
    }
};

struct FolderCase {
    const char* what;
    std::string folder;
    std::string_view text;  // the refusal
};

TEST_F(DownloadFolders, AnAssistantsAddOfAnyAddressGoesOnlyIntoADownloadFolder) {
    write_settings();
    const fs::path beside = home.path() / "incoming-beside";
    const fs::path outside = home.path() / "outside";
    working_folder = home.path() / "cwd";
    for (const fs::path& f : {downloads / "Sub", beside, outside, working_folder}) fs::create_directories(f);
    fs::create_directory_symlink(outside, downloads / "out");
    // A link to nothing yet could lead anywhere once its target is made.
    fs::create_directory_symlink(home.path() / "not-yet", downloads / "nowhere");
    auto server = start_server({"--downloads", downloads.string()});
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    const std::size_t before = listed();

    const std::vector<FolderCase> cases = {
        {"/etc", "/etc", kOutside},
        {"the root", "/", kOutside},
        {"a folder beside the download folder", beside.string(), kOutside},
        {"a link inside it leading out", (downloads / "out").string(), kOutside},
        {"a link inside it leading nowhere", (downloads / "nowhere" / "sub").string(), kOutside},
        {"the working folder through /proc", "/proc/self/cwd/sub", kOutside},
        {"a NUL in the folder", (downloads / "a").string() + std::string(1, '\0') + "b", kControl},
        {"a line feed in the folder", (downloads / "a\nb").string(), kControl},
    };
    for (std::string_view url : {kMagnet, kHttps}) {
        for (const FolderCase& c : cases) {
            const ToolAnswer answer = add_by_assistant(url, c.folder);
            EXPECT_TRUE(answer.error) << url << ", " << c.what << ": " << answer.text;
            EXPECT_EQ(answer.text, c.text) << url << ", " << c.what;
        }
    }
    EXPECT_EQ(listed(), before);
    for (const fs::path& f : {beside, outside, working_folder}) EXPECT_TRUE(empty_folder(f)) << f;
    EXPECT_FALSE(fs::exists(home.path() / "not-yet"));
    EXPECT_FALSE(fs::exists(downloads / "a"));

    // Inside the download folder both kinds are still taken.
    const ToolAnswer magnet = add_by_assistant(kMagnet, (downloads / "Sub").string());
    EXPECT_FALSE(magnet.error) << magnet.text;
    EXPECT_TRUE(magnet.text.starts_with("Added magnet:")) << magnet.text;
    const ToolAnswer https = add_by_assistant(kHttps, (downloads / "Sub").string());
    EXPECT_FALSE(https.error) << https.text;
    auto added = row(kHttps);
    ASSERT_TRUE(added) << log_text();
    EXPECT_EQ(fs::path(added->path).parent_path(), downloads / "Sub");
}

TEST_F(DownloadFolders, WithoutADownloadFolderTheDefaultOneIsMadeAndTheStartFolderIsNoneOfThem) {
    write_settings();
    // A service manager's start: the root as working folder, no XDG download folder, an empty home.
    working_folder = "/";
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    const fs::path made = home.path() / "Downloads";
    EXPECT_TRUE(fs::is_directory(made)) << log_text();

    for (std::string_view url : {kMagnet, kHttps}) {
        const ToolAnswer answer = add_by_assistant(url, "/etc/cron.d");
        EXPECT_TRUE(answer.error) << url << ": " << answer.text;
        EXPECT_EQ(answer.text, kOutside) << url;
    }
    EXPECT_EQ(listed(), 0u);
    const ToolAnswer taken = add_by_assistant(kHttps, made.string());
    EXPECT_FALSE(taken.error) << taken.text;
    auto added = row(kHttps);
    ASSERT_TRUE(added) << log_text();
    EXPECT_EQ(fs::path(added->path).parent_path(), made);
}

}  // namespace
}  // namespace kzo::headless

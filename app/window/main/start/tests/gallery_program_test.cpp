// The "Download a gallery" window in the real window program under a private X display, with Debian's
// gallery-dl and a loopback nginx: a page gallery-dl cannot read is said so and adds nothing; a picture's
// address is said readable, and Enter adds it as a gallery download whose run saves the picture in the
// folder named after the address (that folder is there: the question for a missing one is the window's test).

#include <filesystem>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ipc/client.hpp"
#include "model/list_file.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;
namespace fs = std::filesystem;

// The first file below the folder that holds `content`; every file's path, one a line, in `seen`.
std::optional<fs::path> file_holding(const fs::path& folder, const std::string& content, std::string& seen) {
    std::error_code ec;
    seen.clear();
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        seen += it->path().string() + "\n";
        if (platform::read_file(it->path()).value_or("") == content) return it->path();
    }
    return std::nullopt;
}

TEST_F(WindowProgram, TheGalleryWindowAsksGalleryDlAndAddsWhatItCanRead) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_IF_MISSING("/usr/bin/gallery-dl", "gallery-dl");
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "summer_trip.jpg", "a picture of the beach"));
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "page.html", "<html><p>no pictures</p></html>"));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();

    send_show(data / "ipc.json", "gallery:" + nginx->url("/page.html"));
    ASSERT_TRUE(eventually(
        [&] {
            return access("gallery-page").find("gallery-dl can't read this address") != std::string::npos;
        },
        60s, 100ms))
        << access("gallery-page") << log_text();
    EXPECT_NE(access("gallery-page").find("button \"Download Now\" disabled"), std::string::npos);
    ASSERT_TRUE(wait_for_window("Download a gallery", true, 30s)) << program->log();
    const std::string refused = windows_titled("Download a gallery", true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", refused}));
    ASSERT_TRUE(display->run("xdotool", {"key", "Escape"}));
    ASSERT_TRUE(eventually([&] { return windows_titled("Download a gallery", true).empty(); }, 30s, 100ms))
        << "Escape closes it";

    send_show(data / "ipc.json", "gallery:" + nginx->url("/summer_trip.jpg"));
    ASSERT_TRUE(eventually(
        [&] {
            return access("gallery-page").find("gallery-dl can download this gallery's files.") !=
                   std::string::npos;
        },
        60s, 100ms))
        << access("gallery-page") << log_text();
    ASSERT_TRUE(wait_for_window("Download a gallery", true, 30s)) << program->log();
    const std::string readable = windows_titled("Download a gallery", true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", readable}));
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    ASSERT_TRUE(eventually([&] { return windows_titled("Download a gallery", true).empty(); }, 30s, 100ms))
        << "Download Now closes it";
    EXPECT_TRUE(windows_titled("Create folder", true).empty())
        << "the save folder is there: nothing is asked";
    // The General category's folder, the window's save folder at first.
    const fs::path folder = home.path() / "Downloads" / "127.0.0.1 - summer trip.jpg";
    std::optional<fs::path> saved;
    std::string seen;
    EXPECT_TRUE(eventually(
        [&] {
            return (saved = file_holding(home.path() / "Downloads", "a picture of the beach", seen))
                .has_value();
        },
        60s, 100ms))
        << seen << log_text();
    if (saved) {
        EXPECT_TRUE(saved->string().starts_with(folder.string() + "/"))
            << *saved << " is in the gallery's folder";
    }
    EXPECT_NE(nginx->access_log().find("/summer_trip.jpg"), std::string::npos) << nginx->access_log();
    exit_program(*program);
    const auto bytes = platform::read_file(data / "downloads.json");
    ASSERT_TRUE(bytes);
    const auto file = model::read_list_file(*bytes);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->items.size(), 1u) << "the refused page added nothing";
    EXPECT_EQ(file->items[0].url, nginx->url("/summer_trip.jpg"));
    EXPECT_TRUE(file->items[0].gallery);
    EXPECT_EQ(file->items[0].dest, folder);
}

}  // namespace
}  // namespace kzo::window::start_testing

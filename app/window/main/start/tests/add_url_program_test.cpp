// Add URL in the real program under a private X display: an address copied to the clipboard (by xclip, as
// any program copies one) fills the window that Ctrl+N opens, and Enter hands it to its Download File Info
// window, which shows the size, the server as this computer with its time and the category Compressed, and
// whose Enter adds it; the download runs from a loopback nginx into Compressed's folder with the served
// bytes, and the list says it came with Add URL.

#include <algorithm>
#include <filesystem>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

constexpr const char* kFileInfoTitle = "Download File Info";

// The first file named `name` under `folder` whose size is `size`.
std::optional<std::filesystem::path> file_named(const std::filesystem::path& folder, const std::string& name,
                                                std::size_t size) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename() == name && it->is_regular_file(ec) && it->file_size(ec) == size)
            return it->path();
    }
    return std::nullopt;
}

TEST_F(WindowProgram, AddUrlTakesTheCopiedAddressAndTheFileArrives) {
    KZO_SKIP_WITHOUT_NGINX();
    if (!kzo::testing::find_program("xclip")) KZO_SKIP_MISSING() << "xclip is not installed";
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string bytes = kzo::testing::random_bytes(1024 * 1024 + 3, 77);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "pack.zip", bytes));
    const std::string address = nginx->url("/pack.zip");

    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    // xclip keeps the clipboard until the display ends, as the program that copied an address would.
    ASSERT_TRUE(display->run("xclip", {"-selection", "clipboard", "-i"}, address));

    ASSERT_TRUE(open_add_url()) << log_text();
    ASSERT_TRUE(eventually(
        [&] { return access("add-url").find("value=\"" + address + "\"") != std::string::npos; }, 30s, 100ms))
        << access("add-url");

    // Enter confirms the address; its Download File Info window shows the size, and its Enter starts it.
    bool shown = false;
    for (int attempt = 0; attempt < 4 && !shown; ++attempt) {
        const std::vector<std::string> ids = windows_titled(kAddUrlTitle);
        if (ids.empty()) break;
        (void)display->run("xdotool", {"windowactivate", "--sync", ids.front()});
        (void)display->run("xdotool", {"key", "--clearmodifiers", "Return"});
        shown = wait_for_window(kFileInfoTitle, false, 15s);
    }
    ASSERT_TRUE(shown) << log_text();
    ASSERT_TRUE(eventually(
        [&] {
            const std::string info = access("file-info");
            return info.find("Size: 1.00  MB") != std::string::npos &&
                   info.find("label \"this computer\" value=\"about ") != std::string::npos;
        },
        30s, 100ms))
        << access("file-info");
    EXPECT_NE(access("file-info").find("combo-box \"Compressed\""), std::string::npos) << access("file-info");
    bool added = false;
    for (int attempt = 0; attempt < 4 && !added; ++attempt) {
        const std::vector<std::string> ids = windows_titled(kFileInfoTitle);
        if (ids.empty()) break;
        (void)display->run("xdotool", {"windowactivate", "--sync", ids.front()});
        (void)display->run("xdotool", {"key", "--clearmodifiers", "Return"});
        added = eventually([&] { return log_text().find("(with Add URL)") != std::string::npos; }, 15s);
    }
    ASSERT_TRUE(added) << log_text();
    std::optional<std::filesystem::path> file;
    ASSERT_TRUE(eventually(
        [&] {
            file = file_named(home.path(), "pack.zip", bytes.size());
            return file.has_value();
        },
        60s, 50ms))
        << log_text();
    EXPECT_EQ(file->parent_path().filename(), "Compressed") << *file;
    auto got = platform::read_file(*file);
    ASSERT_TRUE(got);
    EXPECT_TRUE(*got == bytes) << "the downloaded file differs from the served one";
    EXPECT_TRUE(eventually([&] { return windows_titled(kAddUrlTitle).empty(); }, 15s)) << "OK closed it";
    exit_program(*program);
    const auto list = platform::read_file(data / "downloads.json");
    ASSERT_TRUE(list);
    const auto saved = model::read_list_file(*list);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->settings.url_history, std::vector<std::string>{address});
}

}  // namespace
}  // namespace kzo::window::start_testing

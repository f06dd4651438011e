// The ZIP preview in the real program under a private X display: a .zip address handed in from the
// command line opens Download File Info, whose Preview, once the look inside the archive on nginx has its
// listing, opens the "Zip preview" window with the archive's entries; Escape closes it and File Info stays.
// The named sample "zip-preview:N" opens it again over that File Info with N rows ticked.

#include <filesystem>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/release_world.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

constexpr const char* kFileInfoTitle = "Download File Info";
constexpr const char* kZipPreviewTitle = "Zip preview";

// Runs the whole path in one program run: serve the archive, add its address, open the preview by
// a click, close it by key, then reopen it by the named sample. Each stage relies on the windows
// the one before left open, so most waits are ASSERTs that end the test early.
TEST_F(WindowProgram, PreviewInFileInfoOpensTheArchivesListingAndEscapeClosesIt) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_IF_MISSING("/usr/bin/zip", "zip");
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    kzo::testing::TempDir packing{"zip-preview-content"};
    // The two entries' names are what the preview's rows are checked against later. The archive
    // has to be under nginx's root before its address is added below.
    ASSERT_TRUE(
        platform::write_text_file(packing.path() / "data.bin", kzo::testing::random_bytes(200000, 9)));
    ASSERT_TRUE(platform::write_text_file(packing.path() / "notes.txt", "notes\n"));
    const std::string bytes = kzo::testing::zip_folder(packing.path(), {"data.bin", "notes.txt"});
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "pack.zip", bytes));

    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    // The command line runs as a second process, so the running program's endpoint must be up
    // before the address is handed over.
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    const auto added = run(kzo::testing::kProgram + "-cli", {"add", nginx->url("/pack.zip")});
    EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
    ASSERT_TRUE(wait_for_window(kFileInfoTitle, false, 30s)) << log_text();
    // Preview comes on once the look has the listing.
    ASSERT_TRUE(eventually(
        [&] {
            const std::string info = access("file-info");
            // The newline in the search text matters: it matches only a line that ends right after
            // the label, not one with a state written behind it.
            return info.find("button \"Preview\"\n") != std::string::npos;
        },
        30s, 100ms))
        << access("file-info");
    // A click's own result is ignored; only the preview window appearing counts. Each try looks up
    // the window again, brings it to the front and clicks, then waits up to 15 s, so four tries
    // may take about a minute.
    bool opened = false;
    for (int attempt = 0; attempt < 4 && !opened; ++attempt) {
        const std::vector<std::string> ids = windows_titled(kFileInfoTitle);
        if (ids.empty()) break;
        (void)display->run("xdotool", {"windowactivate", "--sync", ids.front()});
        (void)click_node("file-info", ids.front(), "button \"Preview\"");
        opened = wait_for_window(kZipPreviewTitle, false, 15s);
    }
    ASSERT_TRUE(opened) << log_text();
    const std::vector<std::string> shown = windows_titled(kZipPreviewTitle);
    ASSERT_FALSE(shown.empty());
    // The title is read back from the window's own property with xprop, apart from the lookup that
    // found the window.
    const auto name = display->run("xprop", {"-id", shown.front(), "_NET_WM_NAME"});
    ASSERT_TRUE(name);
    EXPECT_NE(name->find(kZipPreviewTitle), std::string::npos) << *name;
    // The window can be up before its rows are, so the entries are polled for rather than read
    // once.
    ASSERT_TRUE(eventually(
        [&] {
            const std::string preview = access("zip-preview");
            return preview.find("check-box \"data.bin\"") != std::string::npos &&
                   preview.find("check-box \"notes.txt\"") != std::string::npos;
        },
        30s, 100ms))
        << access("zip-preview");
    // Escape goes to whichever window has the focus, so the preview is activated before each key
    // press.
    bool closed = false;
    for (int attempt = 0; attempt < 4 && !closed; ++attempt) {
        const std::vector<std::string> ids = windows_titled(kZipPreviewTitle);
        if (ids.empty()) break;
        (void)display->run("xdotool", {"windowactivate", "--sync", ids.front()});
        (void)display->run("xdotool", {"key", "--clearmodifiers", "Escape"});
        closed = eventually([&] { return windows_titled(kZipPreviewTitle).empty(); }, 15s);
    }
    EXPECT_TRUE(closed) << log_text();
    EXPECT_FALSE(windows_titled(kFileInfoTitle).empty()) << "File Info stays";

    // File Info is still open at this point, which the sample needs to open the preview over it.
    send_show(data / "ipc.json", "zip-preview:1");
    ASSERT_TRUE(wait_for_window(kZipPreviewTitle, false, 30s)) << log_text();
    EXPECT_TRUE(eventually(
        [&] {
            const std::string preview = access("zip-preview");
            // The space in " checked" is needed: "unchecked" also ends with "checked", so without
            // it an unticked row would pass. One ticked row means data.bin is on and notes.txt is
            // off.
            return line_with(preview, "check-box \"data.bin\"").ends_with(" checked") &&
                   line_with(preview, "check-box \"notes.txt\"").ends_with(" unchecked");
        },
        30s, 100ms))
        << access("zip-preview");
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing

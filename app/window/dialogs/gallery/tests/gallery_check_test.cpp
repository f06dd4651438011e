// The "Download a gallery" window over a real core with a stand-in gallery-dl found on the PATH that fails
// every check, writing a line that is not UTF-8 before its error: the window shows the error as clear text
// (the line that is not text is read past), checks the
// same address again only once its pause has passed (on the harness's clock), and a changed address at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/gallery/gallery_window.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/text/text.hpp"
#include "testing/environment.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::string_view kFailure = "network unreachable";

class FailingGallery {
  public:
    FailingGallery() {
        fs::create_symlink(fs::path(KZO_TEST_BIN_DIR) / "kzo_fake_gallery_dl", program());
        (void)platform::write_text_file(
            fs::path(program().string() + ".script"),
            "version 1.26.9\n[info]\nerr [error] \\xff\\xfe not text\nerr [error] " + std::string(kFailure) +
                "\nexit 1\n");
    }
    fs::path program() const { return bin_.path() / "gallery-dl"; }
    // The address each check asked about, in order.
    std::vector<std::string> checked() const {
        std::vector<std::string> out;
        const std::string calls = platform::read_file(fs::path(program().string() + ".calls")).value_or("");
        bool info = false;
        std::size_t at = 0;
        while (at < calls.size()) {
            const std::size_t end = calls.find('\n', at);
            const std::string line = calls.substr(at, end - at);
            at = end == std::string::npos ? calls.size() : end + 1;
            if (line == "run") info = false;
            if (line == "arg\t--extractor-info") info = true;
            if (info && line.starts_with("arg\thttp")) out.push_back(line.substr(4));
        }
        return out;
    }

  private:
    kzo::testing::TempDir bin_{"fake-gallery-bin"};
};

TEST(GalleryCheck, AFailingGalleryDlIsAskedAgainOnlyWhenPaced) {
    FailingGallery fake;
    kzo::testing::ScopedVariable path{"PATH", fake.program().parent_path().string() + ":/usr/bin:/bin"};
    testing::RealCore core{app::testing::empty_store()};
    CoreWindowModel door = core.door();
    ASSERT_EQ(door.videos().find_gallery_dl(), std::optional<fs::path>(fake.program()));
    WindowsState windows;
    testing::Harness h({.gpu = false});
    const auto frame = [&](Ui& root) { gallery_window_step(door, windows, root); };
    const ViewportId vp = dialog_window_id(kGalleryId);
    const auto dump = [&] { return h.access_dump(vp); };
    // Passes until the window shows the failure (the check runs on its own thread).
    const auto until_failed = [&] {
        for (int i = 0; i < 2000 && dump().find(std::string(kFailure)) == std::string::npos; ++i) {
            h.run(frame);
            std::this_thread::sleep_for(5ms);
        }
        h.run_until_idle(frame);
        return dump().find(std::string(kFailure)) != std::string::npos;
    };
    const std::string page = "http://127.0.0.1:9/board/cats";
    windows.waiting.push_back(app::named_window("gallery:" + page));
    h.run(frame, 2);
    h.focus_window(vp, true);
    ASSERT_TRUE(until_failed()) << dump();
    EXPECT_EQ(fake.checked(), std::vector<std::string>{page});
    EXPECT_TRUE(platform::is_valid_utf8(dump()));
    EXPECT_EQ(dump().find("not text"), std::string::npos) << "a line that is not text is never shown";

    h.advance(9s);
    h.run_until_idle(frame);
    EXPECT_NE(dump().find(std::string(kFailure)), std::string::npos) << "no new check clears the error yet";
    EXPECT_EQ(fake.checked().size(), 1u);
    h.advance(1s);
    h.run_until_idle(frame);
    ASSERT_TRUE(until_failed()) << dump();
    EXPECT_EQ(fake.checked(), (std::vector<std::string>{page, page})) << "ten seconds on, asked again";

    const std::string other = "http://127.0.0.1:9/board/dogs";
    h.click_node("text-input:Page address");
    h.key(Key::A, {.ctrl = true}).type(other);
    h.run_until_idle(frame);
    ASSERT_TRUE(until_failed()) << dump();
    EXPECT_EQ(fake.checked(), (std::vector<std::string>{page, page, other})) << "a new address at once";
}

}  // namespace
}  // namespace kzo::window

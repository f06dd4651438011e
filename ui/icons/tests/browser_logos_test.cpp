/*
 * Checks where a browser's logo comes from: the icon named by its installed desktop entry, resized
 * when it is a PNG, or else a globe in the caller's colour. A fixture writes a small desktop into
 * a temporary folder and points the XDG variables at it before each test that uses it. The source
 * tests run on new threads so that they start with empty caches. Further tests cover the globe's
 * markup and placement and the resampling filter by itself.
 */
#include "ui/icons/browser_logos.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "testing/environment.hpp"
#include "testing/file_text.hpp"
#include "testing/temp_dir.hpp"
#include "ui/core/images/image_decode.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/icons/png_bytes.hpp"

namespace kzo::ui {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

using kzo::testing::write_file;

std::string text_of(const ImageBytes& b) {
    return {b->begin(), b->end()};
}

// The desktop as a fixture in a temporary XDG_DATA_DIRS: one browser with a 48 px PNG icon in hicolor, one
// whose entry names an SVG by path, and malformed entries that are skipped.
class BrowserLogos : public ::testing::Test {
  protected:
    // Writes the files first and sets the variables last. Each lookup in the test body then sees
    // the finished fixture and not the desktop of the machine.
    void SetUp() override {
        const fs::path share = dir_.path() / "share";
        write_file(share / "applications" / "firefox.desktop",
                   "[Desktop Entry]\nName=Fox\nIcon=kzo-fixture-fox\n");
        // Both Icon lines here stand outside a [Desktop Entry] group, so neither counts and
        // Chromium must fall back to the globe.
        write_file(share / "applications" / "chromium.desktop",
                   "Icon=outside-the-group\n[Other]\nIcon=nope\n");
        write_file(share / "applications" / "brave-browser.desktop",
                   "[Desktop Entry]\nIcon=" + (share / "brave.svg").string() + "\n");
        write_file(share / "brave.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)");
        write_file(share / "icons" / "hicolor" / "index.theme",
                   "[Icon Theme]\nDirectories=48x48/apps\n[48x48/apps]\nSize=48\n");
        // One solid opaque colour over all 48 x 48 pixels: resizing must give the same colour
        // back, so the test can compare a pixel exactly.
        std::vector<std::uint8_t> rgba;
        for (int i = 0; i < 48 * 48; ++i) rgba.insert(rgba.end(), {200, 40, 10, 255});
        const auto png = theme::encode_png_rgba({48, 48, rgba});
        // Pointer and length are passed together because PNG data contains zero bytes, at which a
        // plain C string would end.
        write_file(share / "icons" / "hicolor" / "48x48" / "apps" / "kzo-fixture-fox.png",
                   {reinterpret_cast<const char*>(png->data()), png->size()});
        data_dirs_.emplace("XDG_DATA_DIRS", share.string());
        // This folder is not created, so icons and entries in the user's own data folder cannot
        // answer in place of the fixture.
        data_home_.emplace("XDG_DATA_HOME", (dir_.path() / "nothing").string());
    }
    // Declared before the variables and so destroyed after them: the environment is put back while
    // the folder it named still exists.
    kzo::testing::TempDir dir_;
    // The desktop's variables as they were, put back after each test.
    std::optional<kzo::testing::ScopedVariable> data_dirs_;
    std::optional<kzo::testing::ScopedVariable> data_home_;
};

// Each on a fresh thread: the caches are per thread.
template <class F>
void on_fresh_thread(F f) {
    // Joined at once, so the checks inside the thread are finished before the test goes on. An
    // ASSERT in there leaves just the lambda, not the test.
    std::thread(f).join();
}

TEST_F(BrowserLogos, TheInstalledIconIsResizedElseTheGlobe) {
    on_fresh_thread([] {
        const ImageSource fox = browser_logo_source(BrowserLogo::Firefox, 20, Rgba8::opaque(0, 0, 0));
        EXPECT_EQ(fox.address, "bytes://kzo/browser/firefox-20-made.png");
        const auto image = theme::decode_png_rgba(*fox.bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 20);
        EXPECT_EQ(std::vector<std::uint8_t>(image->rgba.begin(), image->rgba.begin() + 4),
                  (std::vector<std::uint8_t>{200, 40, 10, 255}));
        // An entry that names an SVG by path is addressed without a size or colour, unlike the
        // resized PNG above, whose address carries the 20.
        EXPECT_EQ(browser_logo_source(BrowserLogo::Brave, 20, {}).address, "bytes://kzo/browser/brave.svg");
        // No usable entry (the icon line lies outside its group), not installed, or not known: the globe.
        for (BrowserLogo logo :
             {BrowserLogo::Chromium, BrowserLogo::Vivaldi, BrowserLogo::Safari, BrowserLogo::Other})
            EXPECT_EQ(browser_logo_source(logo, 20, Rgba8::opaque(0x11, 0x22, 0x33)).address,
                      "bytes://kzo/browser/globe-112233.svg");
    });
}

TEST(BrowserGlobe, ColouredByTheCaller) {
    on_fresh_thread([] {
        const ImageSource opaque = globe_source(Rgba8::opaque(0x11, 0x22, 0x33));
        EXPECT_EQ(text_of(opaque.bytes).find("currentColor"), std::string::npos);
        EXPECT_NE(text_of(opaque.bytes).find("stroke=\"#112233\""), std::string::npos);
        // The address holds straight, not premultiplied, colour: 8 * 255 / 128 rounds to 16 (hex
        // 10), 16 to 32 (20) and 24 to 48 (30), followed by the alpha 128 (80). An opaque colour
        // leaves the alpha out, as in globe-112233.
        EXPECT_EQ(globe_source(Rgba8{8, 16, 24, 128}).address, "bytes://kzo/browser/globe-10203080.svg");
        EXPECT_TRUE(decode_image(*opaque.bytes, 24, 24));
    });
}

TEST(BrowserGlobe, DrawnSquareInTheMiddleOfAWideRectangle) {
    testing::Harness h;
    auto body = [](Ui& ui) {
        Painter p = ui.painter();
        // The rectangle is 40 wide and 20 high, so the square has a side of 20 and starts at x =
        // 10 + (40 - 20) / 2 = 20.
        browser_logo(ui, p, BrowserLogo::Other, {{10, 10}, {50, 30}}, Rgba8::opaque(0, 0, 0));
    };
    h.run(body);
    // The first pass asks for the picture and paints nothing while it loads. The pass after the
    // wait is the one that puts it into the shape dump.
    ASSERT_TRUE(h.ctx().images().wait_idle(10s));
    h.run_until_idle(body);
    EXPECT_NE(h.shape_dump().find("px(20,10)-(40,30)"), std::string::npos) << h.shape_dump();
}

TEST(Lanczos3, KeepsAFlatColourAndAnEdgeInPlace) {
    std::vector<std::uint8_t> flat;
    for (int i = 0; i < 24 * 24; ++i) flat.insert(flat.end(), {10, 200, 30, 255});
    // A flat picture stays flat only if the filter weights add up to one at each output pixel,
    // also at the borders where part of the kernel falls outside.
    const auto down = resize_lanczos3(flat, 24, 24, 20, 20);
    ASSERT_EQ(down.size(), 20u * 20u * 4u);
    for (std::size_t i = 0; i < down.size(); i += 4)
        ASSERT_EQ(std::vector<std::uint8_t>(down.begin() + i, down.begin() + i + 4),
                  (std::vector<std::uint8_t>{10, 200, 30, 255}));
    // Left half opaque, right half clear, enlarged: the far columns keep their alpha.
    std::vector<std::uint8_t> edge;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            edge.insert(edge.end(), {255, 0, 0, static_cast<std::uint8_t>(x < 8 ? 255 : 0)});
    const auto up = resize_lanczos3(edge, 16, 16, 300, 300);
    EXPECT_EQ(up[3], 255);
    // Index 299 * 4 + 3 is the alpha of the last pixel in the first row, which lies deep in the
    // clear half. Ringing at the edge must not reach it.
    EXPECT_EQ(up[(299) * 4 + 3], 0);
    EXPECT_EQ(up[0], 255);
}

}  // namespace
}  // namespace kzo::ui

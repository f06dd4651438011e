// The main window as a user sees it, drawn by the GL renderer and compared with its golden pictures: an
// empty list, a filled one, and a selected row with its menu open beside it.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/layout_frame.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/menu/menu_entry.hpp"
#include "ui/testing/golden.hpp"

namespace kzo::window {
namespace {

using main_testing::MainHarness;

// Text drawn by two rasterisers may differ at glyph edges: a few channel steps and a sliver of the pixels.
constexpr testing::Tolerance kPictureTolerance{.channel = 8, .pixels_ratio = 0.002};

std::string picture_name(std::string_view name, float ppp) {
    return "main/pictures/" + std::string(name) + (ppp == 1 ? "_ppp1.png" : "_ppp1.25.png");
}

class MainWindowPictures : public ::testing::TestWithParam<float> {};

TEST_P(MainWindowPictures, AnEmptyList) {
    MainHarness m({.native_ppp = GetParam(), .root_size = {1000, 600}});
    KZO_SKIP_WITHOUT_GPU(m.h);
    m.settle();
    testing::expect_golden(m.h.screenshot(), picture_name("empty", GetParam()), kPictureTolerance);
}

TEST_P(MainWindowPictures, DownloadsInEveryState) {
    MainHarness m({.native_ppp = GetParam(), .root_size = {1000, 600}});
    KZO_SKIP_WITHOUT_GPU(m.h);
    m.with_items(main_testing::every_state());
    m.settle();
    testing::expect_golden(m.h.screenshot(), picture_name("every_state", GetParam()), kPictureTolerance);
}

TEST_P(MainWindowPictures, ASelectedRowWithItsMenu) {
    MainHarness m({.native_ppp = GetParam(), .root_size = {1000, 600}});
    KZO_SKIP_WITHOUT_GPU(m.h);
    m.with_items(main_testing::every_state());
    m.settle();
    const AccessNode* row = m.h.ctx().access().query(Context::root(), "list-item");
    ASSERT_NE(row, nullptr);
    m.h.move(row->bounds.centre()).press(Button::Secondary).release(Button::Secondary);
    m.settle();
    ASSERT_TRUE(m.window.layout.context_menu);
    EXPECT_EQ(m.core.selection().selected, std::vector<std::uint64_t>{1});
    const ViewportId menu = menu::menu_window_id(context_menu_name(1), 0);
    ASSERT_NE(m.h.access_dump(menu).find("Remove"), std::string::npos) << m.h.access_dump(menu);
    // The row shows as selected without another event.
    EXPECT_NE(m.h.access_dump().find("pos=1/7 selected"), std::string::npos) << m.h.access_dump();
    testing::expect_golden(m.h.screenshot(), picture_name("row_selected", GetParam()), kPictureTolerance);
    testing::expect_golden(m.h.screenshot(menu), picture_name("row_menu", GetParam()), kPictureTolerance);
}

// The picture the software centres show beside the package's description, kept in packaging/screenshots/
// and published with each release at the address the metainfo names. To make it anew after a change of look:
// KZO_UPDATE_GOLDENS=1 build/release/tests/kzo_window_main_tests
// --gtest_filter=MainWindowPictures.TheReleases*
TEST(MainWindowPictures, TheReleasesScreenshotIsTheWindowAsItDrawsItself) {
    MainHarness m({.native_ppp = 1, .root_size = {1280, 720}});
    KZO_SKIP_WITHOUT_GPU(m.h);
    m.with_items(main_testing::every_state());
    m.settle();
    const std::filesystem::path kept = testing::golden_folder();
    testing::set_golden_folder(std::filesystem::path(KZO_SOURCE_DIR) / "packaging");
    testing::expect_golden(m.h.screenshot(), "screenshots/main-window.png", kPictureTolerance);
    testing::set_golden_folder(kept);
}

INSTANTIATE_TEST_SUITE_P(Ppp, MainWindowPictures, ::testing::Values(1.0f, 1.25f),
                         [](const ::testing::TestParamInfo<float>& param) {
                             return param.param == 1.0f ? std::string("ppp1") : std::string("ppp125");
                         });

}  // namespace
}  // namespace kzo::window

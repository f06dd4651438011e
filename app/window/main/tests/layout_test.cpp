/*
 * Golden tests of the main window's layout. Each test gives the check a pixel scale and a setup
 * that puts the harness in some state; once the window has settled, two text dumps, the
 * accessibility tree and the painted shapes, are compared with stored files.
 */
#include "app/window/main/main_window_layout.hpp"

#include <gtest/gtest.h>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/testing/golden.hpp"

namespace kzo::window {
namespace {

using main_testing::MainHarness;

void check_look(float ppp, std::string_view name, const std::function<void(MainHarness&)>& setup) {
    MainHarness m({.native_ppp = ppp, .root_size = {1000, 600}});
    setup(m);
    m.settle();
    // Any scale other than 1 takes the 1.25 suffix, so a third scale would be compared with the
    // 1.25 files unless it gets a suffix here.
    const std::string base = std::string("main/") + std::string(name) + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    testing::expect_golden_text(m.h.access_dump(), base + "_access.txt");
    testing::expect_golden_text(m.h.shape_dump(), base + ".txt");
}

void every_state_two_selected(MainHarness& m) {
    m.with_items(main_testing::every_state());
    m.select({2, 3});
}

TEST(MainWindowLayout, DownloadsInEveryStateAtOnePixelPerPoint) {
    check_look(1, "every_state", every_state_two_selected);
}
TEST(MainWindowLayout, DownloadsInEveryStateAtOneAndAQuarter) {
    check_look(1.25f, "every_state", every_state_two_selected);
}
TEST(MainWindowLayout, AnEmptyListWithThePreviewPane) {
    check_look(1, "empty_preview", [](MainHarness& m) {
        m.core.change_settings([](model::Settings& s) { s.preview_pane = true; });
    });
}

}  // namespace
}  // namespace kzo::window

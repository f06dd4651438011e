// The Proxy / Socks page over the fake door: how it looks (access tree, shapes and pictures at two sizes and
// in Arabic), and what its controls do to the working copy: a typed SOCKS scheme showing its type with the
// name look-up in place of the address boxes, SOCKS4 without sign-in, passive FTP held on for SOCKS, the
// manual choice switching both address boxes on, a gone adapter kept with its warning.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/dialogs/options/tests/options_page_fixture.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using kit_testing::LanguageScope;
using testing::Harness;

using options_testing::node;
using options_testing::state;
using options_testing::Window;

void open_proxy(Harness& h, Window& w) {
    options_testing::open_page(h, w, 5);
}

void check_look(float ppp, bool arabic) {
    std::optional<LanguageScope> language;
    if (arabic) language.emplace("ar");
    Harness h({.native_ppp = ppp});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        s.proxy_mode = 3;
        s.proxy_host = "proxy.example";
        s.proxy_port = "3128";
        s.proxy_user = "me";
        s.proxy_pass = "secret";
    });
    open_proxy(h, w);
    const std::string file =
        std::string("dialogs/options_proxy") + (arabic ? "_ar" : "") + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    testing::expect_golden_text(h.access_dump(Window::vp()), file + "_access.txt");
    testing::expect_golden_text(h.shape_dump(Window::vp()), file + ".txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(Window::vp()), file + ".png");
}

TEST(OptionsProxy, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(OptionsProxy, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(OptionsProxy, IsMirroredInArabic) {
    check_look(1, true);
}

TEST(OptionsProxy, ATypedSocksSchemeShowsItsTypeAndHoldsPassiveFtp) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        s.proxy_mode = 3;
        s.proxy_host = "socks4://gate.lan";
        s.proxy_user = "me";
        s.ftp_passive = false;
    });
    open_proxy(h, w);
    ASSERT_NE(node(h, "check-box:Look up site names through the proxy"), nullptr);
    EXPECT_EQ(node(h, "check-box:http"), nullptr) << "the address boxes give way to the name look-up";
    const AccessNode* passive = node(h, "check-box:Use FTP in PASV mode");
    ASSERT_NE(passive, nullptr);
    EXPECT_TRUE(passive->checked);
    EXPECT_FALSE(passive->enabled);
    h.click_node("button:OK");
    w.settle(h);
    EXPECT_FALSE(w.door.settings()->ftp_passive) << "shown ticked, the stored value kept";
}

TEST(OptionsProxy, ChoosingManualSwitchesBothAddressBoxesOnAndOkStoresIt) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        s.proxy_http = s.proxy_https = false;
        s.net_adapter = "usb9";
    });
    open_proxy(h, w);
    h.click_node("radio-button:Manual proxy/socks configuration");
    w.settle(h);
    EXPECT_EQ(state(h).open.edited.proxy_mode, 3);
    EXPECT_TRUE(state(h).open.edited.proxy_http && state(h).open.edited.proxy_https);
    EXPECT_NE(h.access_dump(Window::vp()).find("usb9 (not connected)"), std::string::npos)
        << "a gone adapter stays chosen";
    h.click_node("radio-button:No proxy/socks");
    w.settle(h);
    h.click_node("button:OK");
    w.settle(h);
    EXPECT_EQ(w.door.settings()->proxy_mode, 0);
    EXPECT_TRUE(w.door.settings()->proxy_none_chosen);
    EXPECT_EQ(w.door.settings()->net_adapter, "usb9");
}

}  // namespace
}  // namespace kzo::ui

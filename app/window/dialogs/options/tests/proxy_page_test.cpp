// The Proxy / Socks page over the fake door: how it looks (access tree, shapes and pictures at two sizes and
// in Arabic), and what its controls do to the working copy: a typed SOCKS scheme showing its type with the
// name look-up in place of the address boxes, SOCKS4 without sign-in, passive FTP held on for SOCKS, the
// manual choice switching both address boxes on, a gone adapter kept with its warning; the Test asking while
// it runs and through a real proxy.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/dialogs/options/tests/options_page_fixture.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/eventually.hpp"
#include "testing/nginx_server.hpp"
#include "testing/tinyproxy_server.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::Harness;

using namespace options_testing;

void open_proxy(Harness& h, Window& w) {
    options_testing::open_page(h, w, 5);
}

void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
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
    const std::string file = testing::look_name("dialogs/options_proxy", ppp, arabic);
    testing::expect_look(h, Window::vp(), file);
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

TEST(OptionsProxy, WhileATestRunsTheButtonIsOffAndTheLineAsks) {
    Harness h({.gpu = false});
    Window w;
    w.door.hold_connection_test = true;
    open_proxy(h, w);
    EXPECT_EQ(h.shape_dump(Window::vp()).find("Asking..."), std::string::npos) << "nothing before a test";
    h.click_node("button:Test");
    w.settle(h);
    ASSERT_EQ(w.door.connection_tests, 1);
    const AccessNode* test = node(h, "button:Test");
    ASSERT_NE(test, nullptr);
    EXPECT_FALSE(test->enabled);
    EXPECT_NE(h.shape_dump(Window::vp()).find("Asking..."), std::string::npos) << h.shape_dump(Window::vp());
    h.click_node("button:Test");
    w.settle(h);
    EXPECT_EQ(w.door.connection_tests, 1) << "no second test while one runs";
    w.door.held_connection_test->put({app::PlainText{"the server answered 401 Unauthorized"}});
    w.settle(h);
    const std::string dump = h.shape_dump(Window::vp());
    EXPECT_EQ(dump.find("Asking..."), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"the server answered"), std::string::npos) << dump;
    EXPECT_TRUE(node(h, "button:Test")->enabled);
}

// The page's Test over a loopback tinyproxy that asks for a login, before a trace page that answers with the
// address it saw: the typed login passes and the internet is seen as 127.0.0.1; a wrong password, typed but
// not confirmed, gives the proxy's refusal.
TEST(OptionsProxy, TheTestGoesThroughTheTypedProxyWithItsLogin) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_WITHOUT_TINYPROXY();
    kzo::testing::NginxOptions page;
    page.extra_locations =
        "location = /cdn-cgi/trace { default_type text/plain; return 200 \"fl=1\\nip=$remote_addr\\n\"; }";
    auto nginx = kzo::testing::NginxServer::start(page);
    ASSERT_TRUE(nginx) << nginx.error();
    auto proxy = kzo::testing::TinyproxyServer::start({.user = "rosa", .password = "pw-Tq4"});
    ASSERT_TRUE(proxy) << proxy.error();
    Harness h({.gpu = false});
    Window w;
    w.door.trace_page = nginx->url("/cdn-cgi/trace");
    w.door.change_settings([&](model::Settings& s) {
        s.proxy_mode = 3;
        s.proxy_host = "127.0.0.1";
        s.proxy_port = std::to_string(proxy->port());
        s.proxy_kind = model::ProxyKind::Http;
        s.proxy_http = s.proxy_https = true;
        s.proxy_user = "rosa";
        s.proxy_pass = "pw-Tq4";
    });
    open_proxy(h, w);
    // The whole answer is the line's hover text when it does not fit; the line begins with it.
    const auto answer = [&](std::string_view text) {
        return kzo::testing::eventually([&] {
            h.run_until_idle(w.frame());
            const auto r = state(h).proxy_test ? state(h).proxy_test->result() : std::nullopt;
            return r && app::connection_test_text(*r).find(text) != std::string::npos &&
                   h.shape_dump(Window::vp()).find("\"" + app::connection_test_text(*r).substr(0, 10)) !=
                       std::string::npos;
        });
    };
    h.click_node("button:Test");
    EXPECT_TRUE(answer("The internet sees 127.0.0.1.")) << h.shape_dump(Window::vp()) << proxy->log();
    EXPECT_TRUE(state(h).proxy_test->result()->ok());
    EXPECT_NE(proxy->log().find("/cdn-cgi/trace"), std::string::npos) << proxy->log();
    state(h).open.edited.proxy_pass = "wrong";
    w.settle(h);
    h.click_node("button:Test");
    EXPECT_TRUE(answer("401 Unauthorized")) << h.shape_dump(Window::vp());
    EXPECT_FALSE(state(h).proxy_test->result()->ok());
    EXPECT_EQ(w.door.connection_tests, 2);
    EXPECT_EQ(w.door.connection_test_settings->proxy_pass, "wrong")
        << "the edited settings, not the live ones";
    EXPECT_EQ(w.door.settings()->proxy_pass, "pw-Tq4");
}

}  // namespace
}  // namespace kzo::window

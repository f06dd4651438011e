// The pairing window in the real program under a private X display, with the remote control on loopback:
// "Pair a device..." on the Remote page opens "Pair a device" as a window of its own with a code; that code
// pairs a client that trusts only the remote control's certificate, and the window then names the device;
// a new code withdrawn by closing the window (Escape) no longer pairs, and Options stays open. Asked for by
// name ("options:pair"), Options opens with that window and its code.

#include <regex>
#include <string>
#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/pinned_tls_client.hpp"
#include "testing/ports.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

constexpr const char* kPairTitle = "Pair a device";
constexpr const char* kPairButton = "button \"Pair a device...\"";

class PairingProgram : public WindowProgram {
  protected:
    std::uint16_t port = kzo::testing::free_loopback_port();

    // The code the pairing window shows ("1234 5678" in the dump), once it shows one.
    std::string shown_code() {
        std::string code;
        const std::regex digits("([0-9]{4}) ([0-9]{4})");
        (void)eventually(
            [&] {
                std::smatch m;
                const std::string text = access("opt-pair");
                if (!std::regex_search(text, m, digits)) return false;
                code = m[1].str() + m[2].str();
                return true;
            },
            30s, 100ms);
        return code;
    }

    // The fingerprint of the certificate the remote control made in its folder, as openssl reads it.
    std::string fingerprint() {
        const platform::ProcessResult shown =
            run("/usr/bin/openssl", {"x509", "-inform", "der", "-in", (data / "remote" / "cert.der").string(),
                                     "-noout", "-fingerprint", "-sha256"});
        std::smatch m;
        const std::regex hex("[0-9A-F]{2}(:[0-9A-F]{2}){31}");
        return std::regex_search(shown.out, m, hex) ? m.str() : std::string();
    }

    // A phone's pairing request with `code`; the answer's status line and body.
    std::string pair_with(const std::string& print, const std::string& code) {
        const std::string body = R"({"code":")" + code + R"(","name":"Test phone"})";
        const std::string request =
            "POST /api/pair HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body;
        auto answer = kzo::testing::pinned_https_exchange("127.0.0.1", port, print, request);
        return answer ? *answer : "failed: " + answer.error();
    }

    void press_pair(const std::string& options) {
        ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", options}));
        ASSERT_TRUE(eventually([&] { return middle_of("options", kPairButton).has_value(); }, 30s, 100ms))
            << access("options");
        ASSERT_TRUE(click_node("options", options, kPairButton));
        ASSERT_TRUE(wait_for_window(kPairTitle, true, 30s)) << access("options");
    }
};

TEST_F(PairingProgram, TheShownCodePairsThePhoneAndClosingTheWindowWithdrawsTheNextOne) {
    ASSERT_NE(port, 0);
    ASSERT_NO_FATAL_FAILURE(write_list(data, [&] {
        model::Settings s = model::default_settings();
        s.remote_on = true;
        s.remote_listen = "127.0.0.1";
        s.remote_port = port;
        return s;
    }()));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    ASSERT_TRUE(kzo::testing::wait_for_port(port, 60s)) << log_text();

    send_show(data / "ipc.json", "options:remote");
    ASSERT_TRUE(wait_for_window(kOptionsTitle, true, 30s)) << program->log();
    const std::string options = windows_titled(kOptionsTitle, true).front();
    const std::string print = fingerprint();
    ASSERT_FALSE(print.empty()) << "no certificate in the remote control's folder";
    ASSERT_NO_FATAL_FAILURE(press_pair(options));
    const std::string pair_id = windows_titled(kPairTitle, true).front();
    EXPECT_NE(pair_id, options) << "a window of its own";
    const std::string code = shown_code();
    ASSERT_EQ(code.size(), 8u) << access("opt-pair");
    EXPECT_NE(access("opt-pair").find("https://127.0.0.1:" + std::to_string(port) + "/"), std::string::npos)
        << access("opt-pair");

    const std::string paired = pair_with(print, code);
    EXPECT_TRUE(paired.starts_with("HTTP/1.1 200")) << paired;
    EXPECT_NE(paired.find("\"token\":"), std::string::npos) << paired;
    EXPECT_TRUE(
        eventually([&] { return access("opt-pair").find("Test phone") != std::string::npos; }, 30s, 100ms))
        << access("opt-pair");
    EXPECT_NE(access("opt-pair").find("button \"Done\""), std::string::npos) << access("opt-pair");
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", pair_id}));
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    ASSERT_TRUE(eventually([&] { return windows_titled(kPairTitle, true).empty(); }, 30s, 100ms))
        << "Enter closes it once paired";

    // A new code, then the window closed by Escape: that code no longer pairs.
    ASSERT_NO_FATAL_FAILURE(press_pair(options));
    const std::string next = shown_code();
    ASSERT_EQ(next.size(), 8u) << access("opt-pair");
    ASSERT_TRUE(
        display->run("xdotool", {"windowactivate", "--sync", windows_titled(kPairTitle, true).front()}));
    ASSERT_TRUE(display->run("xdotool", {"key", "Escape"}));
    ASSERT_TRUE(eventually([&] { return windows_titled(kPairTitle, true).empty(); }, 30s, 100ms));
    EXPECT_FALSE(windows_titled(kOptionsTitle, true).empty()) << "Options stays open";
    // One counted try per address and second.
    std::this_thread::sleep_for(1100ms);
    const std::string refused = pair_with(print, next);
    EXPECT_FALSE(refused.starts_with("HTTP/1.1 200")) << refused;
    EXPECT_EQ(refused.find("\"token\":"), std::string::npos) << refused;
    exit_program(*program);
}

// The browser extension's "options:pair" opens Options on Remote with the pairing window and its code,
// and that code pairs a phone.
TEST_F(PairingProgram, AskedByNameOptionsOpensWithTheCodeShown) {
    ASSERT_NE(port, 0);
    ASSERT_NO_FATAL_FAILURE(write_list(data, [&] {
        model::Settings s = model::default_settings();
        s.remote_on = true;
        s.remote_listen = "127.0.0.1";
        s.remote_port = port;
        return s;
    }()));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    ASSERT_TRUE(kzo::testing::wait_for_port(port, 60s)) << log_text();
    send_show(data / "ipc.json", "options:pair");
    ASSERT_TRUE(wait_for_window(kOptionsTitle, true, 30s)) << program->log();
    ASSERT_TRUE(wait_for_window(kPairTitle, true, 30s)) << access("options");
    const std::string code = shown_code();
    ASSERT_EQ(code.size(), 8u) << access("opt-pair");
    const std::string paired = pair_with(fingerprint(), code);
    EXPECT_TRUE(paired.starts_with("HTTP/1.1 200")) << paired;
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing

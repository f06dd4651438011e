#include "tools/runs/network_env.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/runtime/log.hpp"
#include "testing/file_text.hpp"
#include "testing/temp_dir.hpp"
#include "tools/runs/lookups.hpp"

namespace kzo::tools {
namespace {

using kzo::testing::read_file;

namespace fs = std::filesystem;

std::optional<std::string> env_of(const HelperCommand& command, std::string_view name) {
    const platform::EnvChange* change = command.env_change(name);
    if (!change) return std::string("(unchanged)");
    return change->value;
}

class NetworkEnv : public ::testing::Test {
  protected:
    void TearDown() override {
        set_child_proxy(net::NoProxy{});
        set_child_site_rules({});
        set_child_adapter(net::AdapterBinding::none());
        log::set_sink({});
    }
};

net::ManualProxy manual(bool http, bool https, std::optional<std::string> user = std::nullopt) {
    net::ManualProxy m;
    m.url = "http://127.0.0.1:3128";
    m.user = std::move(user);
    m.password = m.user ? "s3cret-pass" : "";
    m.http = http;
    m.https = https;
    return m;
}

TEST_F(NetworkEnv, NoProxyAnywhereLeavesTheHelperAlone) {
    HelperCommand command;
    auto args = child_network_env(command, false, "https://example.com/v");
    ASSERT_TRUE(args.has_value());
    EXPECT_TRUE(args->empty());
    EXPECT_TRUE(command.environment.empty());
}

TEST_F(NetworkEnv, DirectClearsTheVariablesAndTellsEachHelperItsWay) {
    set_child_proxy(manual(true, true));
    model::SiteRule rule;
    rule.site = "example.com";
    rule.proxy = "";
    set_child_site_rules({rule});
    for (bool gallery : {false, true}) {
        HelperCommand command;
        auto args = child_network_env(command, gallery, "https://example.com/v");
        ASSERT_TRUE(args.has_value());
        const std::vector<std::string> expected = gallery ? std::vector<std::string>{"-o", "proxy-env=false"}
                                                          : std::vector<std::string>{"--proxy", ""};
        EXPECT_EQ(*args, expected);
        for (const char* v :
             {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "all_proxy"})
            EXPECT_EQ(env_of(command, v), std::nullopt) << v;
        EXPECT_EQ(env_of(command, "NO_PROXY"), "*");
        EXPECT_EQ(env_of(command, "no_proxy"), "*");
    }
    // Another site takes the program's proxy.
    HelperCommand other;
    ASSERT_TRUE(child_network_env(other, false, "https://elsewhere.org/v").has_value());
    EXPECT_EQ(env_of(other, "HTTPS_PROXY"), "http://127.0.0.1:3128");
}

TEST_F(NetworkEnv, AnUntickedSchemeGoesStraightAndIsToldOncePerSetting) {
    std::vector<std::string> logged;
    log::set_sink([&](log::Level, std::string_view target, std::string_view m) {
        if (target == "kzo_tools::proc") logged.emplace_back(m);
    });
    set_child_proxy(manual(true, false));
    for (int i = 0; i < 2; ++i) {
        HelperCommand command;
        ASSERT_TRUE(child_network_env(command, false, "https://example.com/v").has_value());
        EXPECT_TRUE(command.environment.empty());
    }
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0],
              "Options → Proxy / Socks: the manual proxy isn't ticked for https, so yt-dlp and "
              "gallery-dl go straight to https addresses");
    HelperCommand plain;
    ASSERT_TRUE(child_network_env(plain, false, "http://example.com/v").has_value());
    EXPECT_EQ(env_of(plain, "HTTP_PROXY"), "http://127.0.0.1:3128");
    net::ManualProxy moved = manual(true, false);
    moved.url = "http://127.0.0.1:3129";
    set_child_proxy(moved);
    HelperCommand again;
    ASSERT_TRUE(child_network_env(again, false, "https://example.com/v").has_value());
    EXPECT_EQ(logged.size(), 2u);
}

TEST_F(NetworkEnv, ANamedAdapterThatIsNotConnectedStopsEveryRun) {
    set_child_adapter(net::AdapterBinding::named("wlan9"));
    HelperCommand command;
    auto args = child_network_env(command, false, "https://example.com/v");
    ASSERT_FALSE(args.has_value());
    EXPECT_EQ(args.error().kind, ProcErrorKind::Adapter);
    EXPECT_NE(fmt_proc_error(args.error()).find("wlan9"), std::string::npos);
}

// The proxy's password is in the helper's environment, never in its command line.
TEST_F(NetworkEnv, AProxyPasswordNeverReachesTheCommandLine) {
    testing::TempDir dir("proxy");
    fs::path record = dir.path() / "seen";
    fs::path program = dir.path() / "yt-dlp";
    std::ofstream(program) << "#!/bin/sh\ntr '\\0' ' ' < /proc/$$/cmdline > \"" << record.string()
                           << ".cmdline\"\nenv > \"" << record.string() << ".env\"\n";
    fs::permissions(program, fs::perms::owner_all);
    set_child_proxy(manual(true, true, "user"));
    auto command = lookup_command(program, {"-J"}, "https://example.com/v");
    ASSERT_TRUE(command.has_value()) << fmt_proc_error(command.error());
    for (const std::string& a : command->args) EXPECT_EQ(a.find("s3cret"), std::string::npos) << a;
    auto ran = run_helper_to_end(*command, "yt-dlp");
    ASSERT_TRUE(ran.has_value()) << fmt_proc_error(ran.error());
    std::string cmdline = read_file(record.string() + ".cmdline");
    EXPECT_NE(cmdline.find("-- https://example.com/v"), std::string::npos) << cmdline;
    EXPECT_EQ(cmdline.find("s3cret"), std::string::npos);
    std::string env = read_file(record.string() + ".env");
    EXPECT_NE(env.find("HTTPS_PROXY=http://user:s3cret-pass@127.0.0.1:3128"), std::string::npos) << env;
}

TEST(CookieBrowsers, NeverOffersSafari) {
    auto names = cookie_browsers();
    EXPECT_EQ(names.size(), 8u);
    EXPECT_EQ(names.front(), "firefox");
    EXPECT_EQ(std::count(names.begin(), names.end(), "safari"), 0);
}

}  // namespace
}  // namespace kzo::tools

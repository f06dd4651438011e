#include "tools/runs/network_env.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "i18n/active_language.hpp"
#include "platform/runtime/log.hpp"
#include "testing/dns_test_server.hpp"
#include "testing/file_text.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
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
    void TearDown() override { log::set_sink({}); }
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

engine::NetworkOptions with_proxy(net::ProxyConfig proxy) {
    engine::NetworkOptions network;
    network.proxy = std::move(proxy);
    return network;
}

TEST_F(NetworkEnv, NoProxyAnywhereLeavesTheHelperAlone) {
    HelperCommand command;
    auto args = child_network_env(command, false, "https://example.com/v", engine::NetworkOptions{}, nullptr);
    ASSERT_TRUE(args.has_value());
    EXPECT_TRUE(args->empty());
    EXPECT_TRUE(command.environment.empty());
}

TEST_F(NetworkEnv, DirectClearsTheVariablesAndTellsEachHelperItsWay) {
    engine::NetworkOptions network = with_proxy(manual(true, true));
    model::SiteRule rule;
    rule.site = "example.com";
    rule.proxy = "";
    network.site_rules = {rule};
    for (bool gallery : {false, true}) {
        HelperCommand command;
        auto args = child_network_env(command, gallery, "https://example.com/v", network, nullptr);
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
    ASSERT_TRUE(child_network_env(other, false, "https://elsewhere.org/v", network, nullptr).has_value());
    EXPECT_EQ(env_of(other, "HTTPS_PROXY"), "http://127.0.0.1:3128");
}

TEST_F(NetworkEnv, AnUntickedSchemeGoesStraightAndIsToldOncePerSetting) {
    std::vector<std::string> logged;
    log::set_sink([&](log::Level, std::string_view target, std::string_view m) {
        if (target == "kzo_tools::proc") logged.emplace_back(m);
    });
    const engine::NetworkOptions network = with_proxy(manual(true, false));
    for (int i = 0; i < 2; ++i) {
        HelperCommand command;
        ASSERT_TRUE(child_network_env(command, false, "https://example.com/v", network, nullptr).has_value());
        EXPECT_TRUE(command.environment.empty());
    }
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0],
              "Options → Proxy / Socks: the manual proxy isn't ticked for https, so yt-dlp and "
              "gallery-dl go straight to https addresses");
    HelperCommand plain;
    ASSERT_TRUE(child_network_env(plain, false, "http://example.com/v", network, nullptr).has_value());
    EXPECT_EQ(env_of(plain, "HTTP_PROXY"), "http://127.0.0.1:3128");
    net::ManualProxy moved = manual(true, false);
    moved.url = "http://127.0.0.1:3129";
    HelperCommand again;
    ASSERT_TRUE(
        child_network_env(again, false, "https://example.com/v", with_proxy(moved), nullptr).has_value());
    EXPECT_EQ(logged.size(), 2u);
}

TEST_F(NetworkEnv, ANamedAdapterThatIsNotConnectedStopsEveryRun) {
    engine::NetworkOptions network;
    network.adapter = net::AdapterBinding::named("wlan9");
    HelperCommand command;
    auto args = child_network_env(command, false, "https://example.com/v", network, nullptr);
    ASSERT_FALSE(args.has_value());
    EXPECT_EQ(args.error().kind, ProcErrorKind::Adapter);
    EXPECT_NE(fmt_proc_error(args.error()).find("wlan9"), std::string::npos);
}

// A run that a chosen adapter or its relay stops says so in the log's English as it always did, and where it
// is shown in the interface language.
TEST_F(NetworkEnv, ARefusedRunIsWordedInTheInterfaceLanguageWhereItIsShown) {
    engine::NetworkOptions named;
    named.adapter = net::AdapterBinding::named("wlan9");
    engine::NetworkOptions bound;
    bound.adapter = net::AdapterBinding::bound(
        net::BoundAdapter{"lo", "lo", 1, asio::ip::make_address_v4("127.0.0.1"), {}, true});
    const struct {
        const engine::NetworkOptions& network;
        std::string english;
        std::string german;
    } cases[] = {
        {named, "the network adapter wlan9 is not connected",
         "der Netzwerkadapter wlan9 ist nicht verbunden"},
        {bound, "could not start the network adapter's relay: no relay was handed to this run",
         "das Relay des Netzwerkadapters konnte nicht gestartet werden: diesem Lauf wurde kein Relay "
         "übergeben"},
    };
    for (const auto& c : cases) {
        HelperCommand command;
        auto args = child_network_env(command, false, "https://example.com/v", c.network, nullptr);
        ASSERT_FALSE(args.has_value());
        const engine::RunError shown = proc_error_message(args.error());
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(fmt_proc_error(args.error()), c.english);
        EXPECT_EQ(engine::run_error_text(shown), c.english);
        i18n::apply_language_choice("de");
        EXPECT_EQ(engine::run_error_text(shown), c.german);
        EXPECT_EQ(fmt_proc_error(args.error()), c.english) << "the log stays English";
        i18n::set_active_language(i18n::kEnglishIndex);
    }
}

// The proxy's password is in the helper's environment, never in its command line.
// A bound adapter's run goes only through the relay its starter handed it: with none, or with one its owner
// has stopped, it does not start, rather than going around the adapter.
TEST_F(NetworkEnv, ABoundRunWithoutARunningRelayDoesNotStart) {
    engine::NetworkOptions network;
    network.adapter = net::AdapterBinding::bound(
        net::BoundAdapter{"lo", "lo", 1, asio::ip::make_address_v4("127.0.0.1"), {}, true});
    HelperRelay stopped;
    stopped.stop();
    for (HelperRelay* relay : {static_cast<HelperRelay*>(nullptr), &stopped}) {
        HelperCommand command;
        auto args = child_network_env(command, false, "https://example.com/v", network, relay);
        ASSERT_FALSE(args.has_value());
        EXPECT_EQ(args.error().kind, ProcErrorKind::Start);
        EXPECT_EQ(env_of(command, "HTTPS_PROXY"), "(unchanged)");
    }
    HelperRelay running;
    HelperCommand command;
    ASSERT_TRUE(child_network_env(command, false, "https://example.com/v", network, &running).has_value());
    EXPECT_TRUE(env_of(command, "HTTPS_PROXY").value_or("").starts_with("http://kzo0:"));
}

TEST_F(NetworkEnv, AProxyPasswordNeverReachesTheCommandLine) {
    testing::TempDir dir("proxy");
    fs::path record = dir.path() / "seen";
    fs::path program = dir.path() / "yt-dlp";
    std::ofstream(program) << "#!/bin/sh\ntr '\\0' ' ' < /proc/$$/cmdline > \"" << record.string()
                           << ".cmdline\"\nenv > \"" << record.string() << ".env\"\n";
    fs::permissions(program, fs::perms::owner_all);
    RunSettings settings;
    settings.network = with_proxy(manual(true, true, "user"));
    auto command = lookup_command(program, {"-J"}, "https://example.com/v", settings);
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

// The relay a run with a bound adapter goes through looks names up with the run's DNS choice, as the
// settings gave it when the run started.
TEST_F(NetworkEnv, ARunStartedAfterADnsChangeLooksNamesUpThroughTheChosenServer) {
    KZO_SKIP_WITHOUT_NGINX();
    const auto curl = kzo::testing::find_program("curl");
    if (!curl) KZO_SKIP_MISSING() << "curl is not installed";
    auto dns = kzo::testing::DnsTestServer::start(kzo::testing::DnsServerWay::Tcp);
    ASSERT_TRUE(dns) << dns.error();
    (*dns)->set_record("video.test", {asio::ip::make_address("127.0.0.1")});
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    std::ofstream(nginx->root() / "a.txt") << "hello";

    net::Adapter lo;
    lo.name = "lo";
    lo.index = 1;
    lo.up = true;
    lo.ipv4.push_back(asio::ip::make_address_v4("127.0.0.1"));
    engine::NetworkFacts facts;
    facts.adapters = {lo};
    model::Settings settings = model::default_settings();
    settings.net_adapter = "lo";
    const engine::NetworkOptions before = engine::network_options(settings, facts);
    settings.dns_mode = 1;
    settings.dns_provider.clear();
    settings.dns_servers = "127.0.0.1:" + std::to_string((*dns)->port());
    const engine::NetworkOptions after = engine::network_options(settings, facts);
    ASSERT_NE(after.adapter.as_bound(), nullptr);

    testing::TempDir dir("relay-dns");
    HelperRelay relay;
    const auto fetch = [&](const engine::NetworkOptions& network) {
        HelperCommand command;
        auto args = child_network_env(command, false, "http://video.test/", network, &relay);
        EXPECT_TRUE(args.has_value()) << (args ? "" : fmt_proc_error(args.error()));
        const std::string proxy = env_of(command, "HTTP_PROXY").value_or("");
        EXPECT_TRUE(proxy.starts_with("http://kzo")) << proxy;
        const fs::path out = dir.path() / "out.txt";
        fs::remove(out);
        const std::string address = "http://video.test:" + std::to_string(nginx->port()) + "/a.txt";
        kzo::testing::run_tool(
            curl->string(), {"-sS", "--noproxy", "", "-x", proxy, "-o", out.string(), address}, dir.path());
        return std::pair(proxy, fs::exists(out) ? read_file(out) : std::string());
    };
    const auto [new_proxy, got] = fetch(after);
    EXPECT_EQ(got, "hello");
    EXPECT_GE((*dns)->queries(), 1);
    // Each network has its own login at the one relay: the earlier run's never reaches the chosen server.
    HelperCommand earlier;
    ASSERT_TRUE(child_network_env(earlier, false, "http://video.test/", before, &relay).has_value());
    EXPECT_NE(env_of(earlier, "HTTP_PROXY"), new_proxy);
}

TEST(CookieBrowsers, NeverOffersSafari) {
    auto names = cookie_browsers();
    EXPECT_EQ(names.size(), 8u);
    EXPECT_EQ(names.front(), "firefox");
    EXPECT_EQ(std::count(names.begin(), names.end(), "safari"), 0);
}

}  // namespace
}  // namespace kzo::tools

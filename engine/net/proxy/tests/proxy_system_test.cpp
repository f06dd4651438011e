#include "engine/net/proxy/proxy_system.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <list>
#include <map>

#include "testing/environment.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::net {
namespace {

using namespace std::chrono_literals;

using Env = std::map<std::string, std::string, std::less<>>;

EnvLookup lookup_in(const Env& env) {
    return [&env](std::string_view name) -> std::optional<std::string> {
        const auto found = env.find(name);
        if (found == env.end()) return std::nullopt;
        return found->second;
    };
}

std::optional<std::string> proxy_text(const SystemProxyRules& rules, std::string_view address) {
    const auto proxy = proxy_from_rules(rules, address);
    if (!proxy) return std::nullopt;
    return proxy_transport_text(*proxy);
}

constexpr std::string_view kGnomeManual = R"(org.gnome.system.proxy autoconfig-url ''
org.gnome.system.proxy ignore-hosts ['localhost', '127.0.0.0/8', '::1', '*.corp.example']
org.gnome.system.proxy mode 'manual'
org.gnome.system.proxy use-same-proxy false
org.gnome.system.proxy.ftp host ''
org.gnome.system.proxy.ftp port 0
org.gnome.system.proxy.http authentication-password 'p@ss'
org.gnome.system.proxy.http authentication-user 'it\'s me'
org.gnome.system.proxy.http enabled false
org.gnome.system.proxy.http host 'web.proxy.example'
org.gnome.system.proxy.http port 3128
org.gnome.system.proxy.http use-authentication true
org.gnome.system.proxy.https host 'secure.proxy.example'
org.gnome.system.proxy.https port 3129
org.gnome.system.proxy.socks host 'socks.proxy.example'
org.gnome.system.proxy.socks port 1080
)";

TEST(SystemProxy, EnvironmentBySchemeWithUpperCaseFirst) {
    const Env env = {
        {"HTTP_PROXY", "http://upper.example:1"},
        {"http_proxy", "http://lower.example:2"},
        {"https_proxy", "secure.example:3"},
        {"ALL_PROXY", "socks5h://all.example"},
    };
    const auto rules = system_proxy_rules(lookup_in(env), std::nullopt);
    EXPECT_EQ(proxy_text(rules, "http://files.example/a"), "http://upper.example:1");
    EXPECT_EQ(proxy_text(rules, "https://files.example/a"), "http://secure.example:3");
    EXPECT_EQ(proxy_text(rules, "ftp://files.example/a"), "socks5h://all.example:1080");
    EXPECT_EQ(proxy_text(rules, "no address"), std::nullopt);

    const Env only_all = {{"all_proxy", "socks5://all.example:9"}};
    const auto all_rules = system_proxy_rules(lookup_in(only_all), std::nullopt);
    EXPECT_EQ(proxy_text(all_rules, "http://files.example/"), "socks5://all.example:9");
    EXPECT_EQ(proxy_text(all_rules, "https://files.example/"), "socks5://all.example:9");

    EXPECT_EQ(proxy_text(system_proxy_rules(lookup_in(Env{}), std::nullopt), "http://files.example/"),
              std::nullopt);
}

TEST(SystemProxy, GatewayProgramsTakeNoProxyAtAll) {
    const Env env = {{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "http://injected.example:1"}};
    const auto gnome = read_gnome_proxy(kGnomeManual);
    const auto rules = system_proxy_rules(lookup_in(env), gnome);
    EXPECT_EQ(proxy_text(rules, "http://files.example/"), std::nullopt);
    EXPECT_EQ(proxy_text(rules, "https://files.example/"), std::nullopt);
}

struct BypassCase {
    std::string_view address;
    bool bypassed;
};

TEST(SystemProxy, BypassList) {
    const Env env = {
        {"HTTP_PROXY", "http://p.example:1"},
        {"HTTPS_PROXY", "http://p.example:1"},
        {"NO_PROXY",
         "localhost, .internal.example,*.corp.example  10.0.0.0/8,192.168.1.5,[::1],fd00::/8,"
         "ported.example:8080"},
    };
    const auto rules = system_proxy_rules(lookup_in(env), std::nullopt);
    const std::vector<BypassCase> cases = {
        {"http://localhost/", true},
        {"http://LOCALHOST:81/", true},
        {"http://notlocalhost/", false},
        {"http://internal.example/", true},
        {"http://a.b.internal.example/", true},
        {"http://xinternal.example/", false},
        {"https://corp.example/", true},
        {"https://www.corp.example/", true},
        {"http://10.20.30.40/", true},
        {"http://11.0.0.1/", false},
        {"http://192.168.1.5/", true},
        {"http://192.168.1.6/", false},
        {"http://[::1]:8080/", true},
        {"http://[fd12::1]/", true},
        {"http://[fe80::1]/", false},
        {"http://ported.example:8080/", true},
        {"http://ported.example/", false},
        {"http://files.example/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(proxy_text(rules, c.address).has_value(), !c.bypassed) << c.address;
    }
    const Env everything = {{"http_proxy", "http://p.example:1"}, {"no_proxy", "*"}};
    EXPECT_EQ(proxy_text(system_proxy_rules(lookup_in(everything), std::nullopt), "http://a.example/"),
              std::nullopt);
}

TEST(SystemProxy, ReadsGnomeSettings) {
    const auto gnome = read_gnome_proxy(kGnomeManual);
    ASSERT_TRUE(gnome);
    EXPECT_EQ(gnome->http, "http://it%27s%20me:p%40ss@web.proxy.example:3128");
    EXPECT_EQ(gnome->https, "http://secure.proxy.example:3129");
    EXPECT_EQ(gnome->socks, "socks5h://socks.proxy.example:1080");
    EXPECT_EQ(gnome->ignore_hosts,
              (std::vector<std::string>{"localhost", "127.0.0.0/8", "::1", "*.corp.example"}));
    EXPECT_EQ(gnome->script_address, std::nullopt);

    const auto rules = system_proxy_rules(lookup_in(Env{}), gnome);
    const auto http = proxy_from_rules(rules, "http://files.example/");
    ASSERT_TRUE(http);
    EXPECT_EQ(http->user, "it's me");
    EXPECT_EQ(http->password, "p@ss");
    EXPECT_EQ(proxy_text(rules, "http://127.0.0.1/"), std::nullopt);
    EXPECT_EQ(proxy_text(rules, "http://www.corp.example/"), std::nullopt);

    std::string none(kGnomeManual);
    none.replace(none.find("'manual'"), 8, "'none'");
    EXPECT_EQ(read_gnome_proxy(none), std::nullopt);
    EXPECT_EQ(read_gnome_proxy("garbage\n"), std::nullopt);
    EXPECT_EQ(read_gnome_proxy(""), std::nullopt);

    std::string same(kGnomeManual);
    same.replace(same.find("use-same-proxy false"), 20, "use-same-proxy true");
    const auto same_gnome = read_gnome_proxy(same);
    ASSERT_TRUE(same_gnome);
    EXPECT_EQ(same_gnome->https, same_gnome->http);
    EXPECT_EQ(same_gnome->socks, std::nullopt);

    std::string automatic(kGnomeManual);
    automatic.replace(automatic.find("'manual'"), 8, "'auto'");
    automatic.replace(automatic.find("autoconfig-url ''"), 17,
                      "autoconfig-url 'http://wpad.example/proxy.pac'");
    const auto auto_gnome = read_gnome_proxy(automatic);
    ASSERT_TRUE(auto_gnome);
    EXPECT_EQ(auto_gnome->script_address, "http://wpad.example/proxy.pac");
    EXPECT_EQ(auto_gnome->http, std::nullopt);
    EXPECT_EQ(system_proxy_rules(lookup_in(Env{}), auto_gnome).script_address,
              "http://wpad.example/proxy.pac");
}

TEST(SystemProxy, EnvironmentWinsOverGnomePerScheme) {
    const Env env = {{"https_proxy", "http://env.example:8"}, {"no_proxy", "files.example"}};
    const auto rules = system_proxy_rules(lookup_in(env), read_gnome_proxy(kGnomeManual));
    EXPECT_EQ(proxy_text(rules, "https://other.example/"), "http://env.example:8");
    EXPECT_EQ(proxy_text(rules, "http://other.example/"), "http://it%27s%20me:p%40ss@web.proxy.example:3128");
    EXPECT_EQ(proxy_text(rules, "ftp://other.example/"), "socks5h://socks.proxy.example:1080");
    // The environment's bypass list replaces GNOME's.
    EXPECT_EQ(proxy_text(rules, "https://files.example/"), std::nullopt);
    EXPECT_TRUE(proxy_text(rules, "http://localhost/"));
}

void write_program(const std::filesystem::path& path, std::string_view body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0700);
}

TEST(SystemProxy, AsksGsettingsWithItsArgumentsAndATimeLimit) {
    testing::TempDir dir("gsettings");
    const auto listing = dir.path() / "listing.txt";
    std::ofstream(listing) << kGnomeManual;
    const auto fake = dir.path() / "gsettings";
    write_program(fake,
                  "[ \"$1\" = list-recursively ] && [ \"$2\" = org.gnome.system.proxy ] && [ $# -eq 2 ] "
                  "|| exit 1\nexec cat '" +
                      listing.string() + "'");
    const auto gnome = query_gnome_proxy(fake.string());
    ASSERT_TRUE(gnome);
    EXPECT_EQ(gnome->https, "http://secure.proxy.example:3129");

    const auto failing = dir.path() / "failing";
    write_program(failing, "cat '" + listing.string() + "'; exit 1");
    EXPECT_EQ(query_gnome_proxy(failing.string()), std::nullopt);

    const auto hanging = dir.path() / "hanging";
    write_program(hanging, "exec sleep 30");
    EXPECT_EQ(query_gnome_proxy(hanging.string(), 200ms), std::nullopt);

    EXPECT_EQ(query_gnome_proxy((dir.path() / "missing").string()), std::nullopt);
}

}  // namespace
}  // namespace kzo::net

namespace kzo::net {
namespace {

// Sets proxy variables for one test (clearing the others) and puts the old values back.
class ScopedProxyEnvironment {
  public:
    explicit ScopedProxyEnvironment(const Env& values) {
        for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                                 "all_proxy", "NO_PROXY", "no_proxy", "REQUEST_METHOD"}) {
            const auto given = values.find(name);
            saved_.emplace_back(
                name, given == values.end() ? std::nullopt : std::optional<std::string>(given->second));
        }
    }

  private:
    std::list<testing::ScopedVariable> saved_;
};

TEST(SystemProxy, LiveLookupReadsTheEnvironmentOnEveryCall) {
    {
        ScopedProxyEnvironment env(
            {{"http_proxy", "http://u:p@env.example:3128"}, {"no_proxy", "skip.example"}});
        EXPECT_EQ(system_proxy_for("http://files.example/x"), "http://u:p@env.example:3128/");
        EXPECT_EQ(system_proxy_for("http://skip.example/x"), std::nullopt);
    }
    ScopedProxyEnvironment env({{"HTTP_PROXY", "socks5h://other.example"}, {"REQUEST_METHOD", "POST"}});
    EXPECT_EQ(system_proxy_for("http://files.example/x"), std::nullopt);
    ::unsetenv("REQUEST_METHOD");
    EXPECT_EQ(system_proxy_for("http://files.example/x"), "socks5h://other.example:1080/");
}

}  // namespace
}  // namespace kzo::net

namespace kzo::net {
namespace {

std::size_t lines_in(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

TEST(SystemProxy, AReadingStartedAheadIsTheOneAQuestionGets) {
    testing::TempDir dir("gsettings-ahead");
    const auto listing = dir.path() / "listing.txt";
    std::ofstream(listing) << kGnomeManual;
    const auto runs = dir.path() / "runs.txt";
    // Slow enough that the question comes while the reading still runs.
    write_program(dir.path() / "gsettings",
                  "echo run >> '" + runs.string() + "'\nsleep 0.3\nexec cat '" + listing.string() + "'");
    ScopedProxyEnvironment env({});
    const char* old_path = std::getenv("PATH");
    testing::ScopedVariable path("PATH", dir.path().string() + ":" + (old_path ? old_path : "/usr/bin:/bin"));
    forget_system_proxy();

    prefetch_system_proxy();
    prefetch_system_proxy();  // one reading at a time
    EXPECT_EQ(current_system_proxy_rules().https, "http://secure.proxy.example:3129");
    EXPECT_EQ(lines_in(runs), 1U);
    // Remembered: neither a question nor a prefetch reads again.
    prefetch_system_proxy();
    EXPECT_EQ(current_system_proxy_rules().https, "http://secure.proxy.example:3129");
    EXPECT_EQ(lines_in(runs), 1U);

    // Forgetting waits for a reading under way, and the next question reads afresh.
    forget_system_proxy();
    prefetch_system_proxy();
    forget_system_proxy();
    EXPECT_EQ(current_system_proxy_rules().https, "http://secure.proxy.example:3129");
    EXPECT_EQ(lines_in(runs), 3U);
    forget_system_proxy();
}

}  // namespace
}  // namespace kzo::net

/*
 * Covers the way of a proxy script from its address to the proxy the engine picks. pac_file_path
 * turns file addresses into paths, fetch_pac reads the text from disk or the web, and
 * spawn_pac_fetch does so in the background and stores the result in a shared ProxyScripts, where
 * effective_proxy looks it up. check_system_pac decides when the system's script is due for a
 * fetch, and refresh_system_pac limits how often that check runs. Web cases use servers started by
 * the test; the interval tests use times they set themselves, so they never wait.
 */
#include "app/core/intake/upkeep/pac_fetch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "app/core/tests/core_fixture.hpp"
#include "engine/net/proxy/pac_scripts.hpp"
#include "engine/task/network_options.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/http_test_server.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;

// The program's own options with nothing chosen: no adapter, the system's DNS.
const engine::DownloadOptions kOwn = engine::options_for_download(engine::NetworkOptions{});

constexpr std::string_view kScript = "function FindProxyForURL(url, host) { return \"DIRECT\"; }";

// Runs the fetch to its end on the calling thread. The result has two layers: the outer one fails
// when the fetch threw, the inner one when it reported a failure of its own. Both become plain
// text here, so a test can print either.
std::expected<std::string, std::string> fetch_now(platform::Runtime& runtime, std::string address) {
    auto outcome = runtime.run_on_this_thread(fetch_pac(std::move(address), kOwn));
    if (!outcome) return std::unexpected("the fetch threw: " + platform::describe_exception(outcome.error()));
    if (!*outcome) return std::unexpected(pac_failure_text(outcome->error()));
    return std::move(**outcome);
}

TEST(PacFilePath, FileAddressesAndPlainPaths) {
    const struct {
        const char* address;
        const char* path;
    } cases[] = {
        {"file:///etc/proxy.pac", "/etc/proxy.pac"},
        {"file://localhost/etc/proxy.pac", "/etc/proxy.pac"},
        {"FILE://LocalHost/etc/proxy.pac", "/etc/proxy.pac"},
        {"  /etc/proxy.pac ", "/etc/proxy.pac"},
        {"file:///srv/my%20scripts/a.pac", "/srv/my scripts/a.pac"},
        {"file:/etc/proxy.pac", "/etc/proxy.pac"},
        {"file://server/share/a.pac", "//server/share/a.pac"},
        {"proxy.pac", "proxy.pac"},
    };
    for (const auto& c : cases) EXPECT_EQ(pac_file_path(c.address), fs::path(c.path)) << c.address;
}

TEST(FetchPac, AFileReadsTheSameByEachOfItsNamesAndNonTextFails) {
    kzo::testing::TempDir dir("pac");
    const fs::path file = dir.path() / "proxy.pac";
    ASSERT_TRUE(platform::write_text_file(file, kScript));
    // The length is given because the text holds a zero byte: without it the string would end
    // after two bytes instead of four.
    ASSERT_TRUE(platform::write_text_file(dir.path() / "binary.pac", std::string("\xff\xfe\x00x", 4)));
    platform::Runtime runtime(platform::RuntimeOptions{"pac-rt", 3, "pac-blk", 1, {}});

    // The temp path begins with a slash, so the first form has three slashes in a row and an empty
    // host.
    for (const std::string& address :
         {"file://" + file.string(), "file://localhost" + file.string(), file.string()}) {
        auto script = fetch_now(runtime, address);
        ASSERT_TRUE(script) << address << ": " << script.error();
        EXPECT_EQ(*script, kScript) << address;
    }
    // A missing file and a file that is not text both have to come back as failures, not as an
    // empty script.
    EXPECT_FALSE(fetch_now(runtime, (dir.path() / "missing.pac").string()));
    EXPECT_FALSE(fetch_now(runtime, (dir.path() / "binary.pac").string()));
}

TEST(FetchPac, AWebAddressGivesTheBodyOrTheStatusWithItsReason) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "wpad.dat", kScript));
    platform::Runtime runtime(platform::RuntimeOptions{"pac-rt", 3, "pac-blk", 1, {}});

    auto script = fetch_now(runtime, nginx->url("/wpad.dat"));
    ASSERT_TRUE(script) << script.error();
    EXPECT_EQ(*script, kScript);
    auto missing = fetch_now(runtime, nginx->url("/none.pac"));
    ASSERT_FALSE(missing);
    // The whole text is compared: status and reason phrase, with nothing added before or after.
    EXPECT_EQ(missing.error(), "HTTP 404 Not Found");
}

TEST(FetchPac, AWebScriptIsAskedForWithTheProgramsOwnOrTheUsersUserAgent) {
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    (*server)->route("/proxy.pac", kzo::testing::reply(std::string(kScript)));
    platform::Runtime runtime(platform::RuntimeOptions{"pac-rt", 3, "pac-blk", 1, {}});
    // The user agent travels inside the download options, so a second set of options is all it
    // takes to change what the server sees.
    engine::NetworkOptions chosen;
    chosen.custom_user_agent = "MyAgent/9";
    const engine::DownloadOptions custom = engine::options_for_download(chosen);

    for (const auto& [own, agent] :
         {std::pair{kOwn, std::string(engine::kOwnUserAgent)}, std::pair{custom, std::string("MyAgent/9")}}) {
        auto outcome = runtime.run_on_this_thread(fetch_pac((*server)->url("/proxy.pac"), own));
        // The first half rules out an exception, the second a failed fetch.
        ASSERT_TRUE(outcome && *outcome) << agent;
        const auto heads = (*server)->request_heads();
        ASSERT_FALSE(heads.empty());
        // The server keeps the heads of both rounds, so the last one belongs to the fetch just
        // made.
        EXPECT_EQ(kzo::testing::head_header(heads.back(), "User-Agent"), agent);
    }
}

TEST(SpawnPacFetch, KeepsTheScriptUnderTheTrimmedAddressAndAFailureKeepsTheOldText) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "typed.pac", kScript));
    platform::Runtime runtime(platform::RuntimeOptions{"pac-rt", 3, "pac-blk", 1, {}});
    const std::string address = nginx->url("/typed.pac");

    model::Settings s = model::default_settings();
    s.proxy_mode = 2;
    s.proxy_script = address;
    const auto scripts = std::make_shared<net::ProxyScripts>();
    // Script mode with no text stored yet falls back to the system's proxy instead of failing.
    EXPECT_EQ(engine::effective_proxy(s, scripts), std::optional<net::ProxyConfig>(net::SystemProxy{}));

    spawn_pac_fetch("  " + address + " \n", kOwn, runtime, scripts);
    // The fetch runs on the runtime's threads, so the test polls for its result. Looking under the
    // bare address shows that the blanks and the newline were cut off before storing.
    ASSERT_TRUE(eventually([&] { return scripts->scripts.find(address) != nullptr; }));
    // The lookup trims as well: a leading blank still finds the entry.
    EXPECT_EQ(*scripts->scripts.find(" " + address), kScript);
    const auto chosen = engine::effective_proxy(s, scripts);
    ASSERT_TRUE(chosen && std::holds_alternative<net::PacScript>(*chosen));
    EXPECT_EQ(*std::get<net::PacScript>(*chosen).script, kScript);

    // The address stops answering: the older text stays.
    fs::remove(nginx->root() / "typed.pac");
    std::atomic<int> failed{0};
    // A stored script would add 100 and a failure adds 1, so a final 1 means one failure and no
    // success. The callback writes to a local by reference, which is why the test waits for it
    // before going on.
    spawn_pac_fetch(address, kOwn, runtime, scripts, [&](bool stored) { failed += stored ? 100 : 1; });
    ASSERT_TRUE(eventually([&] { return failed.load() != 0; }));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(*scripts->scripts.find(address), kScript);

    // An address that never answered leaves the choice on the system's proxy.
    s.proxy_script = nginx->url("/never.pac");
    std::atomic<bool> done{false};
    spawn_pac_fetch(s.proxy_script, kOwn, runtime, scripts, [&](bool) { done = true; });
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    // The fetch has ended by now, so this is the lasting choice after a failure and not merely the
    // state before an answer.
    EXPECT_EQ(engine::effective_proxy(s, scripts), std::optional<net::ProxyConfig>(net::SystemProxy{}));
}

// Records the fetches a check starts.
struct Fetches {
    std::vector<std::string> started;
    std::function<void(const std::string&)> fn() {
        return [this](const std::string& address) { started.push_back(address); };
    }
};

TEST(CheckSystemPac, NewAddressesAtOnceThenRetriesAndRefreshesOnTheirIntervals) {
    log::Capture capture;
    platform::FakeClock clock;
    Fetches f;
    // The clock is read once and never moved; every later time is passed in as an offset from t0.
    const auto t0 = clock.steady_now();
    const auto scripts = std::make_shared<net::ProxyScripts>();
    const std::string a = "http://wpad.test/a.pac";
    const std::string b = "http://wpad.test/b.pac";

    check_system_pac(*scripts, a, t0, f.fn());
    EXPECT_EQ(f.started, std::vector<std::string>{a});
    EXPECT_NE(capture.text().find("The system's automatic proxy configuration script: " + a),
              std::string::npos);
    EXPECT_EQ(scripts->system_address(), a);

    // Not arrived yet: again after 30 seconds, not before.
    check_system_pac(*scripts, a, t0 + 29s, f.fn());
    EXPECT_EQ(f.started.size(), 1u);
    check_system_pac(*scripts, a, t0 + 30s, f.fn());
    EXPECT_EQ(f.started.size(), 2u);

    // Arrived: the system's configuration now counts as that script, refreshed every 600 seconds.
    scripts->scripts.store(a, std::string(kScript));
    model::Settings s = model::default_settings();
    s.proxy_mode = 1;
    const auto chosen = engine::effective_proxy(s, scripts);
    ASSERT_TRUE(chosen && std::holds_alternative<net::PacScript>(*chosen));
    EXPECT_EQ(engine::effective_proxy(s, std::make_shared<net::ProxyScripts>()),
              std::optional<net::ProxyConfig>(net::SystemProxy{}))
        << "another holder has no such script";
    // 30 seconds after the second fetch, when a missing script would be due again. The text is
    // there now, so the long interval applies and nothing starts.
    check_system_pac(*scripts, a, t0 + 60s, f.fn());
    EXPECT_EQ(f.started.size(), 2u);
    // The second fetch began at 30 seconds, and 30 + 600 = 630, the first moment a refresh is due.
    check_system_pac(*scripts, a, t0 + 630s, f.fn());
    EXPECT_EQ(f.started.size(), 3u);

    // Another address is fetched at once and logged.
    check_system_pac(*scripts, b, t0 + 631s, f.fn());
    EXPECT_EQ(f.started.back(), b);
    EXPECT_NE(capture.text().find("The system's automatic proxy configuration script: " + b),
              std::string::npos);

    // Gone: logged as none, nothing fetched, and the desktop's proxy applies again.
    check_system_pac(*scripts, std::nullopt, t0 + 632s, f.fn());
    check_system_pac(*scripts, std::nullopt, t0 + 700s, f.fn());
    // Three fetches for the first address and one for the second; the two checks without an
    // address add none.
    EXPECT_EQ(f.started.size(), 4u);
    EXPECT_NE(capture.text().find("The system's automatic proxy configuration script: none"),
              std::string::npos);
    // The first script did arrive earlier, yet it no longer counts once the system names no
    // address.
    EXPECT_EQ(engine::effective_proxy(s, scripts), std::optional<net::ProxyConfig>(net::SystemProxy{}));
}

TEST(RefreshSystemPac, StartsAtMostOneCheckEveryFiveSeconds) {
    platform::FakeClock clock;
    platform::Runtime runtime(platform::RuntimeOptions{"pac-rt", 3, "pac-blk", 1, {}});
    const auto scripts = std::make_shared<net::ProxyScripts>();
    EXPECT_TRUE(refresh_system_pac(runtime, clock, kOwn, scripts));
    EXPECT_FALSE(refresh_system_pac(runtime, clock, kOwn, scripts));
    EXPECT_TRUE(refresh_system_pac(runtime, clock, kOwn, std::make_shared<net::ProxyScripts>()))
        << "another holder keeps its own checks";
    clock.advance(4s);
    EXPECT_FALSE(refresh_system_pac(runtime, clock, kOwn, scripts));
    // 4 + 1 = 5 seconds after the check that started. The refused calls at 0 and 4 seconds did not
    // restart the wait, or this one would be refused too.
    clock.advance(1s);
    EXPECT_TRUE(refresh_system_pac(runtime, clock, kOwn, scripts));
}

}  // namespace
}  // namespace kzo::app

// The first request's fallbacks in the file-information probe: a host refused over one family answers over
// the other, a server that refuses the default identity answers a fallback agent, and a download of the
// same link keeps what the probe settled on for every connection.

#include "engine/request/first_request.hpp"

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>

#include <sstream>

#include "engine/failure/download_failure.hpp"
#include "engine/resolve/inspect.hpp"
#include "engine/task/download.hpp"
#include "engine/task/tests/download_support.hpp"
#include "testing/nginx_server.hpp"
#include "testing/read_until.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

using namespace download_names;

constexpr const char* kOwnAgent = "KivoDownloadManager/1.0.1";
// Comes before kOwnAgent in the fallback lists, so a test that ends on kOwnAgent shows that the
// list is walked past its first entry.
constexpr const char* kBrowserAgent = "Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko";

// One line of nginx's access log (the "combined" format).
struct Served {
    std::string client;
    std::string status;
    // Body bytes of this one answer; a ranged answer counts just its own piece.
    std::uint64_t bytes = 0;
    std::string agent;
};

std::vector<Served> served_lines(const std::string& log) {
    std::vector<Served> out;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto request_end = line.find("\" ");
        const auto agent_end = line.rfind('"');
        // The log can be read while a line is still being written, so a line without its closing
        // parts is skipped. The test for 0 keeps agent_end - 1 from wrapping around.
        if (request_end == std::string::npos || agent_end == std::string::npos || agent_end == 0) continue;
        const auto agent_start = line.rfind('"', agent_end - 1);
        // In a line cut off after the status, the last two quotes are those of the request itself;
        // this check rejects it.
        if (agent_start == std::string::npos || agent_start <= request_end) continue;
        Served s;
        s.client = line.substr(0, line.find(' '));
        std::istringstream fields(line.substr(request_end + 2));
        fields >> s.status >> s.bytes;
        s.agent = line.substr(agent_start + 1, agent_end - agent_start - 1);
        out.push_back(std::move(s));
    }
    return out;
}

std::size_t count_status(const std::vector<Served>& served, std::string_view status) {
    return static_cast<std::size_t>(
        std::count_if(served.begin(), served.end(), [&](const Served& s) { return s.status == status; }));
}

// The access log once the answers that carried data account for the whole file.
std::vector<Served> served_until_whole(const NginxServer& nginx, std::uint64_t size) {
    // nginx logs a request when it ends, which can be after the client already has its bytes, so a
    // single read right after the download could miss lines.
    const std::string log = testing::read_until([&] { return nginx.access_log(); },
                                                [&](const std::string& text) {
                                                    std::uint64_t sent = 0;
                                                    for (const auto& s : served_lines(text)) {
                                                        // Counts 200 and 206 answers; the body of a 403 page
                                                        // is not file data.
                                                        if (s.status.starts_with("20")) sent += s.bytes;
                                                    }
                                                    // The sum can exceed the size, since the probe and
                                                    // the download may both be sent the same bytes.
                                                    return sent >= size;
                                                });
    return served_lines(log);
}

class ProbeFallback : public ::testing::Test {
  protected:
    // Runs inspect_download to its end on the test's thread. The options are taken by value, so
    // what the probe settles on reaches the caller through the returned answer and not through its
    // own options.
    std::expected<FirstAnswer, engine::DownloadFailure> probe(const std::string& address,
                                                              DownloadOptions options) {
        auto probing =
            inspect_download(EngineRequest{std::move(options), {}, &runtime}, *net::Url::parse(address));
        auto done = runtime.run_on_this_thread(std::move(probing));
        EXPECT_TRUE(done.has_value());
        return done ? std::move(*done) : std::unexpected(engine::DownloadFailure(net::fail::Cancelled{}));
    }

    platform::Runtime runtime{"probe-fallback-test", 2};
    TempDir dir{"probe-fallback"};
};

TEST(KeepFallbackChoice, TheFamilyIsAvoidedAndTheAgentTakenUnlessTheUserChoseOne) {
    const FallbackChoice choice{net::FamilySwitch{"files.example", net::IpFamily::V6},
                                std::string(kOwnAgent)};

    DownloadOptions defaults;
    defaults.fallback_agents = {std::string(kBrowserAgent), std::string(kOwnAgent)};
    // The agent is taken from the choice, not from the front of the list, which is kBrowserAgent
    // here.
    keep_fallback_choice(defaults, choice);
    EXPECT_EQ(net::avoided_family(defaults.connection.avoided_families, "files.example"), net::IpFamily::V6);
    EXPECT_EQ(defaults.effective_user_agent(), kOwnAgent);
    // Once an agent is kept, the options no longer count as using the default one.
    EXPECT_FALSE(defaults.default_agent);

    // The two halves of the choice are independent: an agent set by the user stays, yet the
    // refused family is still avoided for that host.
    DownloadOptions chosen;
    set_user_agent(chosen, "MyAgent/2");
    keep_fallback_choice(chosen, choice);
    EXPECT_EQ(chosen.effective_user_agent(), "MyAgent/2");
    EXPECT_EQ(net::avoided_family(chosen.connection.avoided_families, "files.example"), net::IpFamily::V6);

    DownloadOptions untouched;
    keep_fallback_choice(untouched, FallbackChoice{});
    EXPECT_TRUE(untouched.connection.avoided_families.empty());
    EXPECT_TRUE(untouched.default_agent);
}

TEST_F(ProbeFallback, ARefusalOverOneFamilyIsAnsweredOverTheOtherAndTheDownloadKeepsToIt) {
    KZO_SKIP_WITHOUT_NGINX();
    if (!loopback_v6_usable()) GTEST_SKIP() << "::1 is not available on this computer";
    struct Case {
        const char* host;
        const char* refused;       // the nginx condition that answers 403
        bool answers;              // the probe answers over IPv4
        std::chrono::seconds age;  // of the probe's answer when the download starts
    };
    // The first condition holds only for connections that arrive at ::1. The second matches any
    // address, so both families are refused and the probe has nowhere left to go.
    const Case cases[] = {
        {"fresh.probe.test", "$server_addr = \"::1\"", true, std::chrono::seconds(0)},
        // The download asks anew, and over IPv4 at once.
        {"stale.probe.test", "$server_addr = \"::1\"", true, kFirstAnswerLife + std::chrono::seconds(1)},
        {"both.probe.test", "$server_addr ~ \".\"", false, std::chrono::seconds(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        auto nginx = nginx_refusing(c.refused);
        ASSERT_TRUE(nginx) << nginx.error();
        // 3 MiB and 5 bytes make 3145733, which four connections can't share equally, so a piece
        // cut wrongly would show in the comparison.
        const std::string data = random_bytes(3 * 1024 * 1024 + 5, 37);
        write_file(nginx->root() / "file.bin", data);

        auto options = quick_options();
        options.connections = 4;
        // Maps the made-up name to both loopback addresses without DNS. ::1 stands first, so the
        // refusal over IPv6 is met before IPv4 is tried.
        options.connection.fixed_addresses = {
            {c.host, {asio::ip::make_address("::1"), asio::ip::make_address("127.0.0.1")}}};
        const std::string address =
            "http://" + std::string(c.host) + ":" + std::to_string(nginx->port()) + "/file.bin";
        const std::string switched = std::string(c.host) + " refused over IPv6, downloading over IPv4";
        auto first = probe(address, options);
        if (!c.answers) {
            // With both families refused, the probe reports the plain 403 and there is no answer
            // to start a download from.
            ASSERT_FALSE(first);
            EXPECT_EQ(first.error(), engine::DownloadFailure(net::fail::Status{403}));
            continue;
        }
        ASSERT_TRUE(first) << first.error();
        EXPECT_EQ(first->status, 200);
        EXPECT_EQ(first->size, data.size());
        EXPECT_EQ(first->server.ip, asio::ip::make_address("127.0.0.1"));
        EXPECT_TRUE(has_line(first->log, switched));
        ASSERT_TRUE(first->chosen.family);
        EXPECT_EQ(first->chosen.family->host, c.host);
        // Records the family that failed, not the one that worked; the download avoids it for this
        // host.
        EXPECT_EQ(first->chosen.family->failed, net::IpFamily::V6);
        EXPECT_FALSE(first->chosen.agent);

        // Moving the time back makes the answer one second too old without waiting. With an age of
        // 0 it stays fresh.
        first->taken_at -= c.age;
        const fs::path dest = dir.path() / (std::string(c.host) + ".bin");
        // The options still say nothing of the switch, so the download can learn it only from the
        // answer handed over here. first is moved from and must not be read afterwards.
        auto handle = spawn_download(runtime, target_for(address, dest), options, std::move(*first));
        auto result = wait_for(runtime, handle);
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(read_file(dest) == data);
        // The download starts on IPv4, so it has no switch of its own to log.
        EXPECT_FALSE(has_line(log_texts(handle), switched));
        const auto served = served_until_whole(*nginx, data.size());
        // The probe's refusal is the only one: every later connection went over IPv4, the ranged ones
        // included.
        EXPECT_EQ(count_status(served, "403"), 1U);
        // Proves that ranged requests were made; without them the address check below would cover
        // only a plain 200.
        EXPECT_GT(count_status(served, "206"), 0U);
        for (const auto& s : served) {
            if (s.status.starts_with("20")) {
                EXPECT_EQ(s.client, "127.0.0.1");
            }
        }
    }
}

TEST_F(ProbeFallback, ARefusedDefaultIdentityAnswersAFallbackAgentThatTheDownloadKeeps) {
    KZO_SKIP_WITHOUT_NGINX();
    struct Case {
        const char* name;
        std::chrono::seconds age;  // of the probe's answer when the download starts
    };
    const Case cases[] = {
        {"fresh", std::chrono::seconds(0)},
        // The download asks anew, with the agent the probe found.
        {"stale", kFirstAnswerLife + std::chrono::seconds(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::NginxOptions config;
        // Refuses every agent that lacks the prefix of kOwnAgent, whatever the address, so
        // changing the family can't help and only the last entry of the fallback list gets
        // through.
        config.extra_locations =
            "location /picky/ { if ($http_user_agent !~ \"^KivoDownloadManager/\") { return 403; } }";
        auto nginx = NginxServer::start(config);
        ASSERT_TRUE(nginx) << nginx.error();
        fs::create_directories(nginx->root() / "picky");
        const std::string data = random_bytes(3 * 1024 * 1024 + 11, 43);
        write_file(nginx->root() / "picky" / "f.bin", data);

        auto options = quick_options();
        options.connections = 4;
        options.fallback_agents = {std::string(kBrowserAgent), std::string(kOwnAgent)};
        const std::string address = nginx->url("/picky/f.bin");
        auto first = probe(address, options);
        ASSERT_TRUE(first) << first.error();
        EXPECT_EQ(first->size, data.size());
        EXPECT_TRUE(has_line(
            first->log, std::string("The server refused the default identity; downloading as ") + kOwnAgent));
        EXPECT_EQ(first->chosen.agent, kOwnAgent);
        // The refusal was solved by the agent, so no family is marked as failed.
        EXPECT_FALSE(first->chosen.family);

        // As in the family test, the stale case makes the download ask again; it must then send
        // the kept agent at once, or the count of 403 answers would rise.
        first->taken_at -= c.age;
        const fs::path dest = dir.path() / (std::string(c.name) + ".bin");
        auto handle = spawn_download(runtime, target_for(address, dest), options, std::move(*first));
        auto result = wait_for(runtime, handle);
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(read_file(dest) == data);
        const auto served = served_until_whole(*nginx, data.size());
        // The default agent and the browser one were refused once each, by the probe only.
        EXPECT_EQ(count_status(served, "403"), 2U);
        EXPECT_GT(count_status(served, "206"), 0U);
        // Checks each data answer, so a later connection that fell back to another agent would be
        // noticed.
        for (const auto& s : served) {
            if (s.status.starts_with("20")) {
                EXPECT_EQ(s.agent, kOwnAgent);
            }
        }
    }
}

}  // namespace
}  // namespace kzo::engine

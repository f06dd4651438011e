/*
 * Checks the rules that decide whether a request may go on: which Host values name this computer,
 * which origins may call the API, and what a refusal looks like. The computer name and the adapter
 * list are fixed by the tests, so results do not depend on the machine. `origin_refusal` gives
 * none to let a request pass, or else a code such as `other-origin`, which the answer carries in
 * its JSON.
 */
#include "remote/guard.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "remote/http_server/http_serve.hpp"

namespace kzo::remote {
namespace {

// The name is set in mixed case while the tables use `desk-7`, so the tests also cover that case
// is ignored. It is removed afterwards because the environment is shared by the whole process.
class GuardTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("COMPUTERNAME", "Desk-7", 1); }
    void TearDown() override { unsetenv("COMPUTERNAME"); }
};

// The method is the same for the whole table, so different verdicts come from the path and the
// headers.
http_server::RequestHead head(std::string path, http_server::Headers headers) {
    http_server::RequestHead h;
    h.method = "POST";
    h.path = std::move(path);
    h.headers = std::move(headers);
    return h;
}

TEST_F(GuardTest, HostWithoutPortCutsOnlyADigitPort) {
    // The text after the last colon is cut when it is digits or empty, unless a bracket is left
    // open. An IPv6 address without brackets can lose its last group this way: `fd00::12` becomes
    // `fd00:`, which the next table shows is not a local name.
    struct Case {
        std::string_view in, out;
    } cases[] = {{" localhost:8463 ", "localhost"},
                 {"[::1]:8463", "[::1]"},
                 {"[fe80::5", "[fe80::5"},
                 {"fd00::12", "fd00:"},
                 {"fd00::ab", "fd00::ab"},
                 {"host:abc", "host:abc"},
                 {"host:", "host"},
                 {"192.168.1.20:8463", "192.168.1.20"}};
    for (const Case& c : cases) EXPECT_EQ(host_without_port(c.in), c.out) << c.in;
}

// The computer's own addresses name it; any other address does not.
AdapterList one_adapter() {
    // Returns a function, not a list; the code under test calls it when it needs the addresses.
    return [] {
        net::Adapter adapter;
        adapter.name = "wlan0";
        adapter.ipv4.push_back(asio::ip::make_address_v4("192.168.1.20"));
        adapter.ipv6.push_back(asio::ip::make_address_v6("fd00::ab"));
        adapter.link_local.push_back(asio::ip::make_address("fe80::5"));
        return std::vector<net::Adapter>{adapter};
    };
}

TEST_F(GuardTest, LocalHostNames) {
    const std::vector<std::string> hosts{"phone.example"};
    struct Case {
        std::string_view name;
        bool local;
    } cases[] = {{"LOCALHOST.", true},
                 {"[::1]", true},
                 {"127.0.0.2", true},
                 {"192.168.1.20", true},
                 {"[fd00::ab]", true},
                 {"fd00::ab", true},
                 {"[fe80::5]", true},
                 {"[::ffff:192.168.1.20]", true},
                 {"203.0.113.7", false},
                 {"192.168.1.21", false},
                 {"[fd00::ac]", false},
                 {"0.0.0.0", false},
                 {"desk-7", true},
                 {"desk-7.local", true},
                 {"desk-7.home.arpa", true},
                 {"other.local", false},
                 {"phone.example", true},
                 {"PHONE.EXAMPLE", true},
                 {"", false},
                 {"desk-7.evil", false},
                 {"fd00:", false}};
    for (const Case& c : cases)
        EXPECT_EQ(is_local_host_name(c.name, hosts, one_adapter()), c.local) << c.name;
}

TEST_F(GuardTest, OriginRules) {
    const std::vector<std::string> own{"chrome-extension://kjbmfhagjcmejpclhfpobdpmkclphamp"};
    struct Case {
        std::string path;
        http_server::Headers headers;
        std::optional<std::string> refusal;
    } cases[] = {
        {"/", {{"Host", "localhost:8463"}, {"Origin", "https://evil.example"}}, std::nullopt},
        {"/api/add", {{"Host", "localhost:8463"}, {"Origin", "HTTPS://LOCALHOST:8463"}}, std::nullopt},
        {"/api/add", {{"Host", "localhost:8463"}, {"Origin", "https://localhost"}}, "other-origin"},
        {"/api/add",
         {{"Host", "localhost:8463"}, {"Origin", own[0]}, {"Sec-Fetch-Site", "cross-site"}},
         std::nullopt},
        {"/api/add",
         {{"Host", "localhost:8463"}, {"Origin", "chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh"}},
         "other-origin"},
        {"/api/add", {{"Host", "localhost:8463"}, {"Sec-Fetch-Site", "CROSS-SITE"}}, "other-origin"},
        {"/api/add", {{"Host", "localhost:8463"}, {"Sec-Fetch-Site", "same-origin"}}, std::nullopt},
        {"/api/add",
         {{"Host", "localhost:8463"}, {"Origin", "https://localhost:8463"}, {"Sec-Fetch-Site", "cross-site"}},
         "other-origin"},
        {"/api/list", {}, "unknown-host"},
        {"/api/list", {{"Host", "desk-7.lan:1"}}, std::nullopt},
        {"/", {{"Host", "other.local"}}, "unknown-host"},
        {"/", {{"Host", "203.0.113.7:8463"}}, "unknown-host"},
        {"/", {{"Host", "localhost"}, {"host", "localhost"}}, "bad-request"},
        {"/", {{"Host", "localhost"}, {"HOST", "evil.example"}}, "bad-request"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(origin_refusal(head(c.path, c.headers), {}, own, one_adapter()), c.refusal) << c.path;
}

// A page of another site that names the whole address as the target still meets the origin test.
TEST_F(GuardTest, AnAbsoluteTargetMeetsTheOriginTest) {
    // The parser has to reduce the target to `/api/add`. If the whole address stayed in `path`, it
    // would not begin with `/api/`, and the origin test could be passed over as it is for `/`.
    const auto parsed = http_server::parse_head(
        "POST https://localhost:8463/api/add HTTP/1.1\r\nHost: localhost:8463\r\nOrigin: "
        "https://evil.example\r\nContent-Length: 0\r\n\r\n");
    // The head is optional and is dereferenced next, so the test must stop here if parsing failed.
    ASSERT_TRUE(parsed.head);
    EXPECT_EQ(origin_refusal(*parsed.head, {}, {}, one_adapter()), "other-origin");
}

TEST_F(GuardTest, SevenHeadersReplaceTheHandlersOwn) {
    http_server::Response r;
    r.headers.emplace_back("Cache-Control", "max-age=60");
    add_security_headers(r);
    // Seven and not eight: the handler's `Cache-Control` is replaced although its name is written
    // in another case, so the answer never carries two rules for caching.
    ASSERT_EQ(r.headers.size(), 7u);
    EXPECT_EQ(r.headers[0].first, "content-security-policy");
    EXPECT_EQ(r.headers[4], (std::pair<std::string, std::string>{"cache-control", "no-store"}));
    EXPECT_EQ(refusal_status("bad-request"), 400u);
    auto refusal = api_error_answer(421, "unknown-host");
    EXPECT_EQ(refusal.body, R"({"error":"unknown host","code":"unknown-host"})");
}

}  // namespace
}  // namespace kzo::remote

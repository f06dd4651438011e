/*
 * Checks the requests that page_request_headers builds for pages: method, address, User-Agent and
 * cookies. The fixture supplies a client on a runtime, and the tests read the returned request
 * without sending it. The agent tests vary the host, the flag that asks for a browser's agent, and
 * the agent given with the download. The jar test goes through one cookie jar twice, for the host
 * that set the cookie and for another host. The last test covers wants_browser_agent alone, which
 * decides from a flag and an agent text.
 */
#include "engine/resolve/page_request.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/net/http/request.hpp"
#include "engine/net/http/user_agent.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::engine {
namespace {

// A text that doesn't parse fails the test but still gives an empty Url, so the caller goes on and
// reports its own checks too.
net::Url url(std::string_view text) {
    auto parsed = net::Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(net::Url());
}

// Copies the value into a string of its own, so it no longer depends on the request's headers. A
// missing header stays nullopt and differs from an empty one.
std::optional<std::string> agent_of(const net::TransportRequest& request) {
    const auto value = net::header_value(request.headers, "User-Agent");
    return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
}

class PageRequest : public ::testing::Test {
  protected:
    // Declared before client, because members are built in order and destroyed in reverse: the
    // client takes rt's executor and has to be gone before rt is.
    platform::Runtime rt{[] {
        platform::RuntimeOptions options;
        options.threads = 0;
        return options;
    }()};
    DownloadClient client{rt.executor(), ClientSettings{}, nullptr};
};

TEST_F(PageRequest, ABrowserAgentGoesOnlyToDriveWhenAskedAndNoneIsSet) {
    const std::string browser_agent = net::default_user_agent();
    struct Case {
        const char* name;
        const char* address;
        net::HeaderPairs headers;
        bool browser;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"Drive, asked, no agent", "https://drive.google.com/file/d/abc/view", {}, true, browser_agent},
        {"Drive's download host",
         "https://drive.usercontent.google.com/download?id=abc",
         {},
         true,
         browser_agent},
        {"docs", "https://docs.google.com/uc?id=abc", {}, true, browser_agent},
        {"Drive, not asked", "https://drive.google.com/file/d/abc/view", {}, false, std::nullopt},
        {"the download's own agent stays",
         "https://drive.google.com/file/d/abc/view",
         {{"user-agent", "mine/1"}},
         true,
         "mine/1"},
        {"another host", "https://files.example.test/a.zip", {}, true, std::nullopt},
        {"a sub-domain is not Drive", "https://x.drive.google.com/file/d/abc/view", {}, true, std::nullopt},
        {"Drive's host on another port",
         "https://drive.google.com:8443/file/d/abc/view",
         {},
         true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        auto request = page_request_headers(client, url(c.address), c.headers, c.browser);
        ASSERT_TRUE(request) << c.name;
        EXPECT_EQ(request->method, "GET") << c.name;
        // The request carries the parsed and serialized form of the address, so the expectation
        // goes through the same two steps.
        EXPECT_EQ(request->address, url(c.address).serialize()) << c.name;
        EXPECT_EQ(agent_of(*request), c.expected) << c.name;
        // Nothing else is added or lost.
        EXPECT_EQ(request->headers.size(), c.headers.size() + (c.expected && c.headers.empty() ? 1 : 0))
            << c.name;
    }
}

TEST_F(PageRequest, DriveIsWhereTheAddressesSayItIs) {
    sites::SiteAddresses addresses;
    // With another base for Drive, that host and port count as Drive and drive.google.com stops
    // counting. The second request therefore gets no agent although it asks for one.
    addresses.drive = "http://drive.test:8080/";
    auto request = page_request_headers(client, url("http://drive.test:8080/file/d/abc/view"), {}, true,
                                        nullptr, addresses);
    ASSERT_TRUE(request);
    EXPECT_EQ(agent_of(*request), net::default_user_agent());
    request = page_request_headers(client, url("https://drive.google.com/file/d/abc/view"), {}, true, nullptr,
                                   addresses);
    ASSERT_TRUE(request);
    EXPECT_EQ(agent_of(*request), std::nullopt);
}

TEST_F(PageRequest, TheJarGivesTheCookiesOfTheAddress) {
    net::CookieJar jar;
    const std::vector<std::string> set = {"sid=1; Path=/"};
    // Stored as if /login had set it. Path=/ makes it fit /list on the same host as well.
    jar.store_set_cookies(set, "http://pages.test/login");
    // A Cookie header given with the request goes into the jar first, then the jar's header is sent.
    auto request = page_request_headers(client, url("http://pages.test/list"),
                                        {{"Cookie", "lang=en"}, {"Accept", "*/*"}}, false, &jar);
    ASSERT_TRUE(request);
    const auto cookie = net::header_value(request->headers, "Cookie");
    ASSERT_TRUE(cookie);
    EXPECT_NE(cookie->find("sid=1"), std::string_view::npos) << *cookie;
    EXPECT_NE(cookie->find("lang=en"), std::string_view::npos) << *cookie;
    EXPECT_EQ(net::header_value(request->headers, "Accept"), "*/*");
    // Another host gets none of them.
    request = page_request_headers(client, url("http://elsewhere.test/"), {}, false, &jar);
    ASSERT_TRUE(request);
    EXPECT_FALSE(net::header_value(request->headers, "Cookie"));
}

TEST(WantsBrowserAgent, BrowserLikeOrTheOldBuiltInAgent) {
    EXPECT_TRUE(wants_browser_agent(true, "mine/1"));
    // The old built-in agent counts as no choice of the user, so it is replaced even without the
    // browser flag.
    EXPECT_TRUE(wants_browser_agent(false, net::kLegacyDefaultUserAgent));
    EXPECT_FALSE(wants_browser_agent(false, "mine/1"));
    // Exactly that text: a near copy is the user's own choice.
    EXPECT_FALSE(wants_browser_agent(false, std::string(net::kLegacyDefaultUserAgent) + " "));
}

}  // namespace
}  // namespace kzo::engine

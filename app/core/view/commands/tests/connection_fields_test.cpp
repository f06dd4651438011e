// The connection settings form: the check of its OK on tables of header lines, counts, proxies and
// User-Agents (each with its exact text, the first problem winning), the form filled from a download's own
// settings and taken back, and a fuzz of header texts that must never let a line break or a control
// character through.

#include "app/core/view/commands/connection_fields.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kzo::app {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

std::string problem_of(const ConnectionForm& form, std::uint32_t maximum = 32) {
    const auto checked = check_connection_fields(form, maximum);
    return checked ? std::string() : connection_problem_text(checked.error());
}

ConnectionForm headers_form(std::string headers) {
    ConnectionForm form;
    form.headers = std::move(headers);
    return form;
}

TEST(ConnectionFields, HeaderLinesAreCheckedInOrderWithTheirLineNumbers) {
    struct Case {
        std::string text;
        std::string problem;  // empty: accepted
        Headers kept;
    } cases[] = {
        {"Accept: */*\n\nno colon here", "Line 3: write a header as Name: value", {}},
        {"Connection: close", "Line 1: Kivo Download Manager sets Connection itself", {}},
        {"X-A: 1\nX-B: 2\nHOST: example.org", "Line 3: Kivo Download Manager sets HOST itself", {}},
        {"Bad Name: v", "Line 1: a header's name has letters, digits and dashes only", {}},
        {"Na\xC3\xAFve: v", "Line 1: a header's name has letters, digits and dashes only", {}},
        {": v", "Line 1: a header's name has letters, digits and dashes only", {}},
        {"X-Ok: a\rb", "Line 1: the value has a character a header can't hold", {}},
        {std::string("X-Ok: a\0b", 9), "Line 1: the value has a character a header can't hold", {}},
        {"X-Ok: a\xC2\x85"
         "b",
         "Line 1: the value has a character a header can't hold",
         {}},
        {"X-Ok: a\x7F", "Line 1: the value has a character a header can't hold", {}},
        {"X-Ok: \xFF", "Line 1: the value has a character a header can't hold", {}},
        {"X-Empty:", "", {{"X-Empty", ""}}},
        {"X_Under: a\tb", "", {{"X_Under", "a\tb"}}},
        {"  \r\nX-Token: abc \r\n", "", {{"X-Token", "abc"}}},
        {"X-A: 1\nX-B: 2: 3", "", {{"X-A", "1"}, {"X-B", "2: 3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto checked = check_connection_fields(headers_form(c.text), 32);
        EXPECT_EQ(checked ? std::string() : connection_problem_text(checked.error()), c.problem);
        if (checked) {
            EXPECT_EQ(checked->headers, c.kept);
        }
    }
}

TEST(ConnectionFields, TheConnectionCountMustLieFromOneToTheMaximumWhenTicked) {
    struct Case {
        std::string text;
        bool ticked;
        std::optional<std::uint32_t> kept;
    } cases[] = {
        {"32", true, 32},
        {"+8", true, 8},
        {" 4 ", true, 4},
        {"0", true, std::nullopt},
        {"33", true, {}},
        {"-1", true, {}},
        {"+", true, {}},
        {"", true, {}},
        {"4294967296", true, {}},
        {"1x", true, {}},
        {"rubbish", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + (c.ticked ? " ticked" : " not ticked"));
        ConnectionForm form;
        form.connections = c.text;
        form.own_connections = c.ticked;
        const auto checked = check_connection_fields(form, 32);
        const bool refused = c.ticked && !c.kept;
        ASSERT_EQ(checked.has_value(), !refused);
        if (refused) {
            EXPECT_EQ(connection_problem_text(checked.error()),
                      "The number of connections must be from 1 to 32");
            continue;
        }
        EXPECT_EQ(checked->own_connections, c.ticked);
        EXPECT_EQ(checked->connections, c.kept.value_or(0));
    }
    ConnectionForm many;
    many.own_connections = true;
    many.connections = "1000";
    EXPECT_EQ(problem_of(many, 128), "The number of connections must be from 1 to 128");
}

TEST(ConnectionFields, TheProxyFollowsItsModeAndIsKeptAsTyped) {
    struct Case {
        ProxyMode mode;
        std::string text;
        std::string problem;
        std::optional<std::string> kept;
    } cases[] = {
        {ProxyMode::AsInOptions, "garbage", "", std::nullopt},
        {ProxyMode::NoProxy, "garbage", "", std::string()},
        {ProxyMode::ThisProxy, " proxy.example:3128 ", "", std::string("proxy.example:3128")},
        {ProxyMode::ThisProxy, "socks5h://10.0.0.1:1080", "", std::string("socks5h://10.0.0.1:1080")},
        {ProxyMode::ThisProxy,
         "ftp://proxy.example:21",
         "Type the proxy as host:port, http://host:port or socks5://host:port",
         {}},
        {ProxyMode::ThisProxy, "", "Type the proxy as host:port, http://host:port or socks5://host:port", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ConnectionForm form;
        form.proxy_mode = c.mode;
        form.proxy = c.text;
        const auto checked = check_connection_fields(form, 32);
        EXPECT_EQ(checked ? std::string() : connection_problem_text(checked.error()), c.problem);
        if (checked) {
            EXPECT_EQ(checked->proxy, c.kept);
        }
    }
}

TEST(ConnectionFields, ASiteRulesProxyLoginIsCheckedAndADownloadsIsNot) {
    struct Case {
        std::string user, password;
        bool download_form;
        std::string problem;
    } cases[] = {
        {"", "secret", false, "Type the proxy's user name too, or leave its password empty"},
        {"me", "se\tcret", false, "The proxy's user name and password can't hold line breaks or tabs"},
        {"m\ne", "secret", false, "The proxy's user name and password can't hold line breaks or tabs"},
        {" me ", "secret", false, ""},
        {"", "se\tcret", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + "/" + c.password);
        ConnectionForm form;
        form.download_form = c.download_form;
        form.proxy_mode = ProxyMode::ThisProxy;
        form.proxy = "proxy.example:8080";
        form.proxy_user = c.user;
        form.proxy_password = c.password;
        form.browser_like = true;
        const auto checked = check_connection_fields(form, 32);
        EXPECT_EQ(checked ? std::string() : connection_problem_text(checked.error()), c.problem);
        if (!checked) continue;
        EXPECT_EQ(checked->browser_like, !c.download_form);
        EXPECT_EQ(checked->proxy_user, c.download_form ? "" : "me");
        EXPECT_EQ(checked->proxy_password, c.download_form ? "" : c.password);
    }
}

TEST(ConnectionFields, TheUserAgentHoldsNoControlCharacterAndEmptyMeansNone) {
    ConnectionForm form;
    form.user_agent = "Agent\t1";
    EXPECT_EQ(problem_of(form), "The User-Agent has a character a header can't hold");
    form.user_agent = "   ";
    ASSERT_TRUE(check_connection_fields(form, 32));
    EXPECT_EQ(check_connection_fields(form, 32)->user_agent, std::nullopt);
    form.user_agent = " Agent/1.0 ";
    EXPECT_EQ(check_connection_fields(form, 32)->user_agent, std::optional<std::string>("Agent/1.0"));
}

TEST(ConnectionFields, TheFirstProblemWinsHeadersThenCountThenProxyThenAgent) {
    ConnectionForm form;
    form.headers = "no colon";
    form.own_connections = true;
    form.connections = "0";
    form.proxy_mode = ProxyMode::ThisProxy;
    form.proxy = "ftp://x:1";
    form.user_agent = "a\tb";
    const std::string expected[] = {"Line 1: write a header as Name: value",
                                    "The number of connections must be from 1 to 32",
                                    "Type the proxy as host:port, http://host:port or socks5://host:port",
                                    "The User-Agent has a character a header can't hold", ""};
    for (int step = 0; step < 5; ++step) {
        EXPECT_EQ(problem_of(form), expected[step]) << step;
        if (step == 0) form.headers.clear();
        if (step == 1) form.connections = "4";
        if (step == 2) form.proxy_mode = ProxyMode::AsInOptions;
        if (step == 3) form.user_agent.clear();
    }
}

TEST(ConnectionFields, TheFormOfADownloadShowsItsSettingsAndGivesThemBack) {
    struct Case {
        std::optional<std::string> proxy;
        ProxyMode mode;
    } cases[] = {{std::nullopt, ProxyMode::AsInOptions},
                 {std::string(), ProxyMode::NoProxy},
                 {std::string("socks5://127.0.0.1:1080"), ProxyMode::ThisProxy}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proxy.value_or("(none)"));
        model::OwnRequest own;
        own.user_agent = "Agent/2";
        own.headers = {{"X-One", "1"}, {"Accept", "*/*"}};
        own.proxy = c.proxy;
        own.connections = 6;
        const ConnectionForm form = open_connection_form(own, 3, 32);
        EXPECT_EQ(form.headers, "X-One: 1\nAccept: */*");
        EXPECT_EQ(form.proxy_mode, c.mode);
        EXPECT_EQ(form.connections, "6");
        EXPECT_TRUE(form.own_connections && form.download_form);
        const auto checked = check_connection_fields(form, form.max_connections);
        ASSERT_TRUE(checked);
        EXPECT_EQ(own_request_from(*checked), own);
    }
    const ConnectionForm plain = open_connection_form({}, 3, 128);
    EXPECT_EQ(plain.connections, "3");
    EXPECT_FALSE(plain.own_connections);
    EXPECT_EQ(plain.max_connections, 128u);
    EXPECT_EQ(own_request_from(*check_connection_fields(plain, 128)), model::OwnRequest{});
}

void expect_clean(const Headers& headers) {
    for (const auto& [name, value] : headers) {
        EXPECT_FALSE(name.empty());
        for (char ch : name + value) {
            const auto byte = static_cast<unsigned char>(ch);
            EXPECT_TRUE(byte >= 0x20 || byte == '\t') << name;
            EXPECT_NE(byte, 0x7F) << name;
        }
    }
}

// Whatever the text, a kept header never carries a byte a request line could be split or cut with.
TEST(ConnectionFieldsFuzz, NoKeptHeaderCarriesALineBreakOrAControlCharacter) {
    std::mt19937 random(20261229);
    const std::string pieces[] = {
        "X-A",  ":",        " ",        "\t",   "\r",    "\n",   std::string(1, '\0'),
        "\x7F", "\xC2\x85", "\xC2\xA0", "\xFF", "value", "Host", "\xE2\x80\xA8",
        "=",    "\x1B"};
    std::string text;
    int kept = 0, refused = 0;
    for (int line = 0; line < 10000; ++line) {
        // A name most of the time, so that the value's checks are reached.
        std::string one = random() % 4 != 0 ? "X-Fuzz-" + std::to_string(line) + ":" : std::string();
        const int parts = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < parts; ++i) one += pieces[random() % std::size(pieces)];
        const auto checked = check_connection_fields(headers_form(one), 32);
        if (checked) {
            ++kept;
            expect_clean(checked->headers);
        } else {
            ++refused;
        }
        text += one + "\n";
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(refused, 0);
    const auto all = check_connection_fields(headers_form(text), 32);
    if (all) expect_clean(all->headers);
    // A value of 1 MiB is kept whole; one with a NUL at its end is refused.
    const std::string big(1024 * 1024, 'v');
    const auto long_value = check_connection_fields(headers_form("X-Long: " + big), 32);
    ASSERT_TRUE(long_value);
    EXPECT_EQ(long_value->headers.at(0).second.size(), big.size());
    EXPECT_FALSE(check_connection_fields(headers_form("X-Long: " + big + std::string(1, '\0') + "x"), 32));
}

}  // namespace
}  // namespace kzo::app

#include "engine/net/proxy/pac_run.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace kzo::net {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kRunner = std::filesystem::path(KZO_BIN_DIR) / "kivodownloadmanager-pac";

// Wednesday 2026-03-04 13:45:30 UTC.
constexpr std::chrono::system_clock::time_point kNow{std::chrono::seconds{1772631930}};

std::vector<std::string> fake_lookup(const std::string& host) {
    static const std::map<std::string, std::vector<std::string>> kHosts = {
        {"files.example", {"2001:db8::7", "192.0.2.10"}},
        {"only6.example", {"2001:db8::9"}},
    };
    const auto found = kHosts.find(host);
    return found == kHosts.end() ? std::vector<std::string>{} : found->second;
}

PacRunOptions test_options() {
    PacRunOptions options;
    options.runner = kRunner;
    options.resolve = fake_lookup;
    options.my_addresses = [] { return std::vector<std::string>{"2001:db8::1", "192.0.2.55"}; };
    options.clock = kNow;
    options.time_zone = "UTC";
    return options;
}

// What the expression gives inside a script, as text.
std::string evaluate(std::string_view expression, const PacRunOptions& options = test_options()) {
    const std::string script =
        "function FindProxyForURL(url, host) { return String(" + std::string(expression) + "); }";
    auto answer = run_pac_script(script, "http://x.example/", "x.example", options);
    if (!answer) return "error: " + answer.error().message;
    return *answer;
}

struct HelperCase {
    std::string_view expression;
    std::string_view expected;
};

// Evaluates each expression in the standard script environment of test_options().
void expect_all(const std::vector<HelperCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(evaluate(c.expression), c.expected) << c.expression;
    }
}

TEST(PacRun, HostNameHelpers) {
    expect_all({
        {"isPlainHostName('www')", "true"},
        {"isPlainHostName('www.example')", "false"},
        {"dnsDomainIs('www.Example.com', '.example.com')", "true"},
        {"dnsDomainIs('www.example.org', '.example.com')", "false"},
        {"dnsDomainIs('com', '.example.com')", "false"},
        {"localHostOrDomainIs('www.example.com', 'www.example.com')", "true"},
        {"localHostOrDomainIs('WWW', 'www.example.com')", "true"},
        {"localHostOrDomainIs('www.other.com', 'www.example.com')", "false"},
        {"localHostOrDomainIs('home', 'www.example.com')", "false"},
        {"dnsDomainLevels('www.example.com')", "2"},
        {"dnsDomainLevels('localhost')", "0"},
    });
}

TEST(PacRun, AddressHelpers) {
    expect_all({
        {"isResolvable('files.example')", "true"},
        {"isResolvable('nothing.example')", "false"},
        {"isResolvable('only6.example')", "false"},
        {"dnsResolve('files.example')", "192.0.2.10"},
        {"dnsResolve('nothing.example')", "null"},
        {"isInNet('192.168.1.20', '192.168.0.0', '255.255.0.0')", "true"},
        {"isInNet('192.169.1.20', '192.168.0.0', '255.255.0.0')", "false"},
        {"isInNet('200.1.2.3', '200.0.0.0', '255.0.0.0')", "true"},
        {"isInNet('files.example', '192.0.2.0', '255.255.255.0')", "true"},
        {"isInNet('nothing.example', '0.0.0.0', '0.0.0.0')", "false"},
        {"isInNet('10.0.0.1', '10.0.0.0', '255.0.0.256')", "false"},
        {"myIpAddress()", "192.0.2.55"},
        {"convert_addr('1.2.3.4')", "16909060"},
        {"convert_addr('1.2.3')", "0"},
        {"sortIpAddressList('10.0.0.2;2001:db8::1;10.0.0.1')", "2001:db8::1;10.0.0.1;10.0.0.2"},
    });
}

TEST(PacRun, ShellExpressionMatch) {
    expect_all({
        {"shExpMatch('www.example.com', '*.example.com')", "true"},
        {"shExpMatch('example.com', '*.example.com')", "false"},
        {"shExpMatch('http://a/b/c.html', '*/b/*')", "true"},
        {"shExpMatch('abc', 'a?c')", "true"},
        {"shExpMatch('axc', 'a.c')", "false"},
        {"shExpMatch('ABC', 'abc')", "false"},
        {"shExpMatch('', '*')", "true"},
        {"shExpMatch('aaa', 'a*a*a*a')", "false"},
    });
}

TEST(PacRun, WeekdayRange) {
    expect_all({
        {"weekdayRange('MON', 'FRI')", "true"},
        {"weekdayRange('sat', 'mon')", "false"},
        {"weekdayRange('wed')", "true"},
        {"weekdayRange('FRI', 'WED')", "true"},
        {"weekdayRange('THU', 'GMT')", "false"},
        {"weekdayRange('XYZ')", "false"},
    });
}

TEST(PacRun, TimeRange) {
    expect_all({
        {"timeRange(13)", "true"},
        {"timeRange(14)", "false"},
        {"timeRange(12, 13)", "true"},
        {"timeRange(22, 2)", "false"},
        {"timeRange(13, 45, 13, 45)", "true"},
        {"timeRange(13, 46, 14, 0)", "false"},
        {"timeRange(23, 0, 13, 45)", "true"},
        {"timeRange(13, 45, 30, 13, 45, 30)", "true"},
        {"timeRange(13, 45, 31, 14, 0, 0)", "false"},
        {"timeRange(1, 2, 3)", "false"},
        {"timeRange(13, 'GMT')", "true"},
    });
}

TEST(PacRun, DateRange) {
    expect_all({
        {"dateRange(4)", "true"},
        {"dateRange(5)", "false"},
        {"dateRange('mar')", "true"},
        {"dateRange(2026)", "true"},
        {"dateRange('JAN', 'FEB')", "false"},
        {"dateRange('FEB', 'APR')", "true"},
        {"dateRange('DEC', 'MAR')", "true"},
        {"dateRange('NOV', 'FEB')", "false"},
        {"dateRange(1, 'MAR', 2026, 10, 'MAR', 2026)", "true"},
        {"dateRange(5, 'MAR', 2026, 10, 'MAR', 2026)", "false"},
        {"dateRange(2025, 2027)", "true"},
        {"dateRange('MAR', 'GMT')", "true"},
        {"dateRange('SPRING')", "false"},
    });
}

TEST(PacRun, IPv6AwareHelpers) {
    expect_all({
        {"dnsResolveEx('files.example')", "2001:db8::7;192.0.2.10"},
        {"dnsResolveEx('nothing.example')", ""},
        {"isResolvableEx('only6.example')", "true"},
        {"myIpAddressEx()", "192.0.2.55;2001:db8::1"},
        {"isInNetEx('only6.example', '2001:db8::/32')", "true"},
        {"isInNetEx('2001:db9::1', '2001:db8::/32')", "false"},
        {"isInNetEx('192.0.2.10', '192.0.2.0/24')", "true"},
        {"isInNetEx('192.0.3.10', '192.0.2.0/24')", "false"},
    });
}

TEST(PacRun, ReachesNoInputOrOutput) {
    expect_all({
        {"alert('ignored')", "undefined"},
        // No I/O of any kind is reachable from a script.
        {"[typeof print, typeof require, typeof XMLHttpRequest, typeof Duktape.modSearch].join()",
         "undefined,undefined,undefined,undefined"},
    });
}

TEST(PacRun, LocalTimeFollowsTheTimeZoneAndGmtDoesNot) {
    auto options = test_options();
    options.time_zone = "XYZ-3";  // three hours east: 16:45 local
    EXPECT_EQ(evaluate("timeRange(16)", options), "true");
    EXPECT_EQ(evaluate("timeRange(13, 'gmt')", options), "true");
    EXPECT_EQ(evaluate("timeRange(13)", options), "false");
}

// A named zone comes from a file, which the runner reads before it gives up opening files.
TEST(PacRun, NamedTimeZonesAreLoaded) {
    if (!std::filesystem::exists("/usr/share/zoneinfo/Etc/GMT-3")) GTEST_SKIP() << "no time-zone files here";
    auto options = test_options();
    options.time_zone = "Etc/GMT-3";
    EXPECT_EQ(evaluate("timeRange(16)", options), "true");
}

TEST(PacRun, MyIpAddressWithoutAListIsAnIpv4Address) {
    auto options = test_options();
    options.my_addresses = nullptr;
    const auto ip = evaluate("myIpAddress()", options);
    EXPECT_EQ(evaluate("convert_addr('" + ip + "') !== 0", options), "true") << ip;
}

TEST(PacRun, ScriptsReplacePreludeFunctionsAndGetAddressAndHost) {
    const std::string script =
        "function myIpAddress() { return '10.9.8.7'; }\n"
        "function FindProxyForURL(url, host) { return 'PROXY ' + myIpAddress() + ':1;' + url + ';' + host; }";
    const auto answer = run_pac_script(script, "http://Host.Example/p?q", "host.example", test_options());
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, "PROXY 10.9.8.7:1;http://Host.Example/p?q;host.example");
}

struct FailureCase {
    std::string_view name;
    std::string script;
    PacErrorKind kind;
    std::string_view message_part;
};

TEST(PacRun, FailingScripts) {
    const std::vector<FailureCase> cases = {
        {"malformed", "function FindProxyForURL(url, host) { return 'DIRECT';", PacErrorKind::ScriptFailed,
         "SyntaxError"},
        {"throws", "function FindProxyForURL() { throw new Error('boom'); }", PacErrorKind::ScriptFailed,
         "boom"},
        {"throws at load", "null.x = 1;", PacErrorKind::ScriptFailed, "TypeError"},
        {"no entry point", "var x = 1;", PacErrorKind::NoEntryPoint, "FindProxyForURL"},
        {"entry point no function", "var FindProxyForURL = 3;", PacErrorKind::NoEntryPoint,
         "FindProxyForURL"},
        {"loops", "function FindProxyForURL() { for (;;) {} }", PacErrorKind::TimedOut, ""},
        {"loops at load", "while (true) {}", PacErrorKind::TimedOut, ""},
        {"allocates without end",
         "function FindProxyForURL() {\n"
         "  var s = 'x', a = [];\n"
         "  while (s.length < 65536) s = s + s;\n"
         "  for (;;) a.push(s + a.length);\n"
         "}",
         PacErrorKind::OutOfMemory, ""},
        {"one huge string", "function FindProxyForURL() { var s = 'x'; for (;;) s = s + s; }",
         PacErrorKind::OutOfMemory, ""},
        {"deep recursion",
         "function f(n) { return f(n + 1) + 1; } function FindProxyForURL() { return f(0); }",
         PacErrorKind::ScriptFailed, "RangeError"},
    };
    for (const auto& c : cases) {
        const auto answer = run_pac_script(c.script, "http://x.example/", "x.example", test_options());
        ASSERT_FALSE(answer.has_value()) << c.name << ": " << *answer;
        EXPECT_EQ(answer.error().kind, c.kind) << c.name << ": " << answer.error().message;
        EXPECT_NE(answer.error().message.find(c.message_part), std::string::npos)
            << c.name << ": " << answer.error().message;
        EXPECT_FALSE(pac_error_text(answer.error()).empty());
    }
}

TEST(PacRun, MissingRunnerIsAFailure) {
    auto options = test_options();
    options.runner = std::filesystem::path(KZO_BIN_DIR) / "no-such-runner";
    const auto answer =
        run_pac_script("function FindProxyForURL() { return 'DIRECT'; }", "http://x/", "x", options);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, PacErrorKind::RunnerFailed);
}

// Lookups do not count against the script's own time: three 1.2 s lookups outlast the 2 s deadline.
TEST(PacRun, SlowLookupsMoveTheDeadline) {
    auto options = test_options();
    std::atomic<int> asked{0};
    options.resolve = [&](const std::string& host) {
        ++asked;
        std::this_thread::sleep_for(1200ms);
        return fake_lookup(host);
    };
    const std::string script =
        "function FindProxyForURL(url, host) {\n"
        "  var a = dnsResolve('files.example'), b = dnsResolve('nothing.example'), c = dnsResolve(host);\n"
        "  return 'PROXY ' + a + ':1; ' + b + '; ' + c;\n"
        "}";
    const auto answer = run_pac_script(script, "http://files.example/", "files.example", options);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, "PROXY 192.0.2.10:1; null; 192.0.2.10");
    EXPECT_EQ(asked.load(), 3);
}

// ... but only up to the allowance: past it the run ends even while the script still waits on lookups.
TEST(PacRun, LookupAllowanceIsCapped) {
    auto options = test_options();
    options.lookup_allowance = 300ms;
    options.resolve = [](const std::string& host) {
        std::this_thread::sleep_for(1200ms);
        return fake_lookup(host);
    };
    const std::string script =
        "function FindProxyForURL(url, host) { for (;;) dnsResolve('files.example'); }";
    const auto answer = run_pac_script(script, "http://x/", "x", options);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, PacErrorKind::TimedOut);
}

// Without a resolver of the caller's, the system's answers: what /etc/hosts says of localhost.
TEST(PacRun, WithoutAResolverTheSystemLooksNamesUp) {
    auto options = test_options();
    options.resolve = nullptr;
    EXPECT_EQ(evaluate("dnsResolve('localhost')", options), "127.0.0.1");
    EXPECT_EQ(evaluate("isResolvable('localhost')", options), "true");
    EXPECT_EQ(evaluate("isInNet('localhost', '127.0.0.0', '255.0.0.0')", options), "true");
}

TEST(PacRun, ErrorTextsHideAddresses) {
    EXPECT_EQ(pac_error_text(PacError{PacErrorKind::ScriptFailed, "Error: http://user:pw@host/ refused"}),
              "The proxy script failed.");
    EXPECT_EQ(pac_error_text(PacError{PacErrorKind::ScriptFailed, "Error: boom"}),
              "The proxy script failed: Error: boom");
    EXPECT_EQ(pac_error_text(PacError{PacErrorKind::TimedOut, ""}),
              "The proxy script took too long to answer.");
}

}  // namespace
}  // namespace kzo::net

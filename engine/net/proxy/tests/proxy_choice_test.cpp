#include "engine/net/proxy/proxy_choice.hpp"

#include <gtest/gtest.h>

namespace kzo::net {
namespace {

const std::filesystem::path kRunner = std::filesystem::path(KZO_BIN_DIR) / "kivodownloadmanager-pac";

ProxyChoiceContext context_with(PacCache& cache) {
    ProxyChoiceContext context;
    context.pac.runner = kRunner;
    context.pac.my_addresses = [] { return std::vector<std::string>{"192.0.2.55"}; };
    context.cache = &cache;
    context.system_proxy = [](std::string_view address) -> std::optional<std::string> {
        if (address.starts_with("https:")) return "http://sys.example:3128/";
        return std::nullopt;
    };
    return context;
}

ProxyConfig script(std::string answer) {
    return PacScript{std::make_shared<const std::string>("function FindProxyForURL(url, host) { return '" +
                                                         answer + "'; }")};
}

// Routes as transport texts, "DIRECT" for none.
std::vector<std::string> texts(const std::vector<ProxyRoute>& routes) {
    std::vector<std::string> out;
    for (const auto& route : routes) out.push_back(route ? proxy_transport_text(*route) : "DIRECT");
    return out;
}

struct RouteCase {
    std::string_view name;
    ProxyConfig config;
    std::string_view address;
    std::vector<std::string> expected;
};

TEST(ProxyChoice, RoutesForEverySetting) {
    PacCache cache;
    const auto context = context_with(cache);
    const ManualProxy socks{"socks5://s.example", std::string("u"), "p w", true, true};
    const ManualProxy http_only{"p.example:8080", std::nullopt, "", true, false};
    const std::vector<RouteCase> cases = {
        {"none", NoProxy{}, "https://f.example/", {"DIRECT"}},
        {"system for https", SystemProxy{}, "https://f.example/", {"http://sys.example:3128"}},
        {"system for http", SystemProxy{}, "http://f.example/", {"DIRECT"}},
        {"manual socks with login", socks, "https://f.example/", {"socks5://u:p%20w@s.example:1080"}},
        {"manual for http", http_only, "http://f.example/", {"http://p.example:8080"}},
        {"manual not for https", http_only, "https://f.example/", {"DIRECT"}},
        {"script list",
         script("PROXY a.example:1; SOCKS5 b.example:2; DIRECT"),
         "http://f.example/",
         {"http://a.example:1", "socks5h://b.example:2", "DIRECT"}},
        {"script skips unreadable",
         script("PROXY a:b:c; SOCKS4 b.example:2"),
         "http://f.example/",
         {"socks4://b.example:2"}},
        {"script all unreadable", script("PROXY a:b:c"), "http://f.example/", {"DIRECT"}},
        {"script nothing usable", script("NONSENSE"), "http://f.example/", {"DIRECT"}},
    };
    for (const auto& c : cases) {
        const auto routes = proxy_routes_for(c.config, c.address, context);
        ASSERT_TRUE(routes) << c.name << ": " << routes.error().message;
        EXPECT_EQ(texts(*routes), c.expected) << c.name;
        const auto first = proxy_route_for(c.config, c.address, context);
        ASSERT_TRUE(first) << c.name;
        EXPECT_EQ(texts({*first}).front(), c.expected.front()) << c.name;
    }
}

TEST(ProxyChoice, ManualLoginReplacesOneInTheAddress) {
    PacCache cache;
    const ManualProxy manual{"http://old:secret@p.example:1", std::string("new"), "pw", true, true};
    const auto route = proxy_route_for(manual, "http://f.example/", context_with(cache));
    ASSERT_TRUE(route && *route);
    EXPECT_EQ((*route)->user, "new");
    EXPECT_EQ(proxy_authorization(**route), "Basic bmV3OnB3");
}

TEST(ProxyChoice, Failures) {
    PacCache cache;
    const auto context = context_with(cache);
    const auto bad = proxy_route_for(ManualProxy{"ftp://p.example", std::nullopt, "", true, true},
                                     "http://f.example/", context);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, ProxyErrorKind::BadAddress);
    EXPECT_EQ(proxy_error_text(bad.error()), "The proxy address can't be read.");

    const ProxyConfig broken = PacScript{std::make_shared<const std::string>("function FindProxyForURL( {")};
    const auto failed = proxy_routes_for(broken, "http://f.example/", context);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, ProxyErrorKind::Script);
    ASSERT_TRUE(failed.error().script);
    EXPECT_EQ(failed.error().script->kind, PacErrorKind::ScriptFailed);
    EXPECT_TRUE(proxy_error_text(failed.error()).starts_with("The proxy script failed"));
}

TEST(ProxyChoice, FtpGoesOnlyThroughSocks) {
    PacCache cache;
    const auto context = context_with(cache);
    const auto socks = ftp_proxy_route_for(ManualProxy{"socks5h://s.example:9", std::nullopt, "", true, true},
                                           "ftp://f.example/file", context);
    ASSERT_TRUE(socks && *socks);
    EXPECT_EQ((*socks)->scheme, ProxyScheme::Socks5h);

    const auto http = ftp_proxy_route_for(ManualProxy{"p.example:8080", std::nullopt, "", true, true},
                                          "ftp://f.example/file", context);
    ASSERT_FALSE(http);
    EXPECT_EQ(http.error().kind, ProxyErrorKind::CannotCarry);
    EXPECT_EQ(proxy_error_text(http.error()), "The chosen proxy can't carry FTP connections.");

    // Only a script's first entry counts.
    const auto first_socks =
        ftp_proxy_route_for(script("SOCKS s.example:1; PROXY p.example:2"), "ftp://f.example/", context);
    ASSERT_TRUE(first_socks && *first_socks);
    EXPECT_EQ(proxy_display_text(**first_socks), "socks5h://s.example:1");
    const auto first_http =
        ftp_proxy_route_for(script("PROXY p.example:2; SOCKS s.example:1"), "ftp://f.example/", context);
    ASSERT_FALSE(first_http);
    EXPECT_EQ(first_http.error().kind, ProxyErrorKind::CannotCarry);
    const auto first_direct =
        ftp_proxy_route_for(script("DIRECT; PROXY p.example:2"), "ftp://f.example/", context);
    ASSERT_TRUE(first_direct);
    EXPECT_FALSE(*first_direct);

    const auto system = ftp_proxy_route_for(SystemProxy{}, "ftp://f.example/", context);
    ASSERT_TRUE(system);
    EXPECT_FALSE(*system);
}

}  // namespace
}  // namespace kzo::net

namespace kzo::net {
namespace {

TEST(ProxyChoice, NetworkChangeForgetsScriptAnswers) {
    PacCache answers;
    answers.store("function FindProxyForURL() { return 'DIRECT'; }", "http://a.example/", {PacDirect{}});
    ASSERT_TRUE(answers.find("function FindProxyForURL() { return 'DIRECT'; }", "http://a.example/"));
    forget_proxy_answers(answers);
    EXPECT_EQ(answers.size(), 0u);
}

// Without a table in the context, a script's answers go to the table it carries, and one without a table
// is run each time and keeps nothing.
TEST(ProxyChoice, AScriptKeepsItsAnswersInTheTableItCarries) {
    PacCache unused;
    ProxyChoiceContext context = context_with(unused);
    context.cache = nullptr;
    auto carried = std::make_shared<PacCache>();
    PacScript kept = std::get<PacScript>(script("PROXY a.example:1"));
    kept.answers = carried;
    const auto route = proxy_route_for(kept, "http://f.example/x", context);
    ASSERT_TRUE(route && *route);
    EXPECT_EQ(proxy_transport_text(**route), "http://a.example:1");
    EXPECT_EQ(carried->size(), 1u);
    const auto alone = proxy_route_for(script("PROXY b.example:2"), "http://f.example/x", context);
    ASSERT_TRUE(alone && *alone);
    EXPECT_EQ(proxy_transport_text(**alone), "http://b.example:2");
    EXPECT_EQ(carried->size(), 1u);
    EXPECT_EQ(unused.size(), 0u);
}

}  // namespace
}  // namespace kzo::net

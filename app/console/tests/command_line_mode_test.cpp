// The connection choices a console command takes from the settings read as the window's downloads read
// them: a port typed into the proxy host is the only one, a scheme typed there wins over the kind, and the
// torrent session's SOCKS5 proxy gets no second port either.

#include "app/console/command_line_mode.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kzo::console {
namespace {

model::Settings manual(std::string host, std::string port, model::ProxyKind kind = model::ProxyKind::Http) {
    model::Settings s = model::default_settings();
    s.proxy_mode = 3;
    s.proxy_none_chosen = false;
    s.proxy_host = std::move(host);
    s.proxy_port = std::move(port);
    s.proxy_kind = kind;
    s.proxy_remote_dns = false;
    return s;
}

TEST(ConsoleSettings, TheProxyAddressHasOnePort) {
    struct Case {
        const char* what;
        model::Settings settings;
        std::optional<std::string> address;  // none: no proxy address
    };
    const std::vector<Case> cases = {
        {"the port box", manual("gate", "8080"), "http://gate:8080"},
        {"a port typed into the host", manual("gate:3128", "8080"), "http://gate:3128"},
        {"an IPv6 host with its port", manual("[fd00::1]:3128", "8080"), "http://[fd00::1]:3128"},
        {"a typed scheme", manual("socks5://gate", "1080"), "socks5://gate:1080"},
        {"no host", manual("", "8080"), std::nullopt},
    };
    for (const Case& c : cases) {
        const cli::CliContext context = context_from_settings(c.settings);
        if (!c.address) {
            EXPECT_TRUE(!context.proxy || context.proxy->form != cli::ProxyChoice::Form::Address) << c.what;
            continue;
        }
        ASSERT_TRUE(context.proxy) << c.what;
        EXPECT_EQ(context.proxy->form, cli::ProxyChoice::Form::Address) << c.what;
        EXPECT_EQ(context.proxy->address, *c.address) << c.what;
    }
}

TEST(ConsoleSettings, TheProxyLoginGoesWithTheAddress) {
    model::Settings s = manual("gate:3128", "", model::ProxyKind::Http);
    s.proxy_user = "ann";
    s.proxy_pass = "pw";
    const cli::CliContext context = context_from_settings(s);
    ASSERT_TRUE(context.proxy && context.proxy->login);
    EXPECT_EQ(context.proxy->login->user, "ann");
    EXPECT_EQ(context.proxy->login->password, "pw");
}

TEST(ConsoleSettings, TheTorrentSessionsSocksProxyHasOnePort) {
    const auto socks = [](std::string host) {
        return context_from_settings(manual(std::move(host), "9050", model::ProxyKind::Socks5))
            .torrent.socks5;
    };
    EXPECT_EQ(socks("127.0.0.1:1080"), std::optional<std::string>("socks5://127.0.0.1:1080"));
    EXPECT_EQ(socks("127.0.0.1"), std::optional<std::string>("socks5://127.0.0.1:9050"));
}

}  // namespace
}  // namespace kzo::console

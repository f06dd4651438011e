// The connection choices a console command takes from the settings read as the window's downloads read
// them: a port typed into the proxy host is the only one, a scheme typed there wins over the kind, and the
// torrent session's SOCKS5 proxy gets no second port either.

#include "app/console/command_line_mode.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/core/view/torrents.hpp"
#include "engine/task/network_options.hpp"
#include "ipc/data_folder.hpp"
#include "testing/temp_dir.hpp"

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

// The record the console's start derives from the settings and hands its commands (`CliContext::network`).
engine::NetworkOptions start_record(const model::Settings& settings) {
    return engine::network_options(settings);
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
        const std::optional<net::ProxyConfig> proxy = start_record(c.settings).proxy;
        const net::ManualProxy* typed = proxy ? std::get_if<net::ManualProxy>(&*proxy) : nullptr;
        if (!c.address) {
            EXPECT_EQ(typed, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(typed, nullptr) << c.what;
        EXPECT_EQ(typed->url, *c.address) << c.what;
    }
}

TEST(ConsoleSettings, TheProxyLoginGoesWithTheAddress) {
    model::Settings s = manual("gate:3128", "", model::ProxyKind::Http);
    s.proxy_user = "ann";
    s.proxy_pass = "pw";
    const std::optional<net::ProxyConfig> proxy = start_record(s).proxy;
    const net::ManualProxy* typed = proxy ? std::get_if<net::ManualProxy>(&*proxy) : nullptr;
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->url, "http://gate:3128");
    EXPECT_EQ(typed->user, std::optional<std::string>("ann"));
    EXPECT_EQ(typed->password, "pw");
}

TEST(ConsoleSettings, TheTorrentSessionsSocksProxyHasOnePort) {
    const auto socks = [](std::string host) {
        return context_from_settings(manual(std::move(host), "9050", model::ProxyKind::Socks5))
            .torrent.socks5;
    };
    EXPECT_EQ(socks("127.0.0.1:1080"), std::optional<std::string>("socks5://127.0.0.1:1080"));
    EXPECT_EQ(socks("127.0.0.1"), std::optional<std::string>("socks5://127.0.0.1:9050"));
}

// The torrent settings window stores a blank address for the built-in list; the console's torrent-get takes
// that list too.
TEST(ConsoleSettings, PublicTrackersWithoutAnAddressUseTheBuiltInList) {
    kzo::testing::TempDir data("console-trackers");
    ipc::set_data_folder_override(data.path());
    ASSERT_EQ(ipc::data_folder(), std::optional<std::filesystem::path>(data.path()));
    struct Case {
        const char* what;
        bool on;
        std::string address;
        std::optional<std::string> list;
    };
    const std::vector<Case> cases = {
        {"blank", true, "", std::string(app::kBuiltInPublicListAddress)},
        {"spaces", true, "  ", std::string(app::kBuiltInPublicListAddress)},
        {"typed", true, " https://lists.example/t.txt ", "https://lists.example/t.txt"},
        {"off", false, "", std::nullopt},
    };
    for (const Case& c : cases) {
        model::Settings s = model::default_settings();
        s.torrent_public_trackers = c.on;
        s.torrent_public_trackers_url = c.address;
        const cli::CliTorrentSettings t = context_from_settings(s).torrent;
        EXPECT_EQ(t.public_list, c.list) << c.what;
        EXPECT_EQ(t.public_cache,
                  c.list ? std::optional<std::filesystem::path>(data.path() / "torrents") : std::nullopt)
            << c.what;
    }
}

}  // namespace
}  // namespace kzo::console

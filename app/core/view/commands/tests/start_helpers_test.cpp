#include "app/core/view/commands/start_helpers.hpp"

#include <gtest/gtest.h>

#include "engine/net/http/request.hpp"

namespace kzo::app {
namespace {

net::Url url(std::string_view text) {
    auto parsed = net::Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(net::Url{});
}

LiveItem live(std::uint64_t id, std::filesystem::path dest) {
    LiveItem out;
    out.item.id = id;
    out.item.url = "https://dl.example/" + std::to_string(id);
    out.item.dest = std::move(dest);
    return out;
}

TEST(AddCustomHeaders, ReservedInvalidAndRepeatedLines) {
    net::HeaderPairs headers = {{"accept", "*/*"}};
    std::optional<std::string> agent;
    const std::vector<model::HeaderPair> lines = {
        {"Host", "evil.example"}, {"Range", "bytes=0-1"},  {"TE", "trailers"}, {"X-Token", "a"},
        {"Bad Name", "x"},        {"X-Line", "a\nb"},      {"x-token", "b"},   {"Accept", "text/html"},
        {"USER-AGENT", "One/1"},  {"user-agent", "Two/2"},
    };
    add_custom_headers(headers, agent, lines);
    EXPECT_EQ(headers, (net::HeaderPairs{{"accept", "text/html"}, {"x-token", "b"}}));
    EXPECT_EQ(agent, "Two/2");
}

TEST(ApplyOwnRequest, OwnUserAgentWinsOverALine) {
    struct Case {
        std::optional<std::string> own_agent;
        std::optional<std::string> line_agent;
        std::optional<std::string> sent;  // none: left as it was
    };
    const Case cases[] = {
        {"Own/1", "Line/2", "Own/1"},
        {std::nullopt, "Line/2", "Line/2"},
        {"Own/1", std::nullopt, "Own/1"},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        model::OwnRequest own;
        own.user_agent = c.own_agent;
        if (c.line_agent) own.headers = {{"User-Agent", *c.line_agent}};
        net::HeaderPairs headers;
        engine::DownloadOptions options;
        engine::use_default_agent(options);
        apply_own_request(own, headers, options, kConnectionsCap);
        EXPECT_TRUE(headers.empty());
        if (c.sent) {
            EXPECT_EQ(options.user_agent, *c.sent);
            EXPECT_FALSE(options.default_agent);
            EXPECT_EQ(options.fallback_agents, (std::array<std::optional<std::string>, 2>{}));
        } else {
            EXPECT_TRUE(options.default_agent);
            EXPECT_TRUE(options.fallback_agents[0]);
        }
    }
}

TEST(ApplyOwnRequest, ConnectionCount) {
    struct Case {
        std::optional<std::uint32_t> own;
        bool many;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0, false, 1},    {0, true, 1},  {500, true, 128},
        {500, false, 32}, {5, false, 5}, {std::nullopt, false, 11},
    };
    for (const auto& c : cases) {
        model::OwnRequest own;
        own.connections = c.own;
        net::HeaderPairs headers;
        engine::DownloadOptions options;
        options.connections = 11;
        apply_own_request(own, headers, options, c.many ? kManyConnectionsCap : kConnectionsCap);
        EXPECT_EQ(options.connections, c.expected) << c.own.value_or(9999) << " " << c.many;
    }
}

TEST(ApplyOwnRequest, OwnProxy) {
    net::ManualProxy settings_proxy;
    settings_proxy.url = "http://settings.example:3128";
    settings_proxy.user = "su";
    settings_proxy.password = "sp";
    settings_proxy.https = false;

    net::ManualProxy socks;
    socks.url = "socks5://own.example:1080";
    net::ManualProxy with_login;
    with_login.url = "http://own.example:8080";
    with_login.user = "me";
    with_login.password = "p w";

    struct Case {
        std::optional<std::string> own;
        net::ProxyConfig expected;
    };
    const Case cases[] = {
        {"", net::NoProxy{}},                  // an empty own proxy forces a direct connection
        {"socks5://own.example:1080", socks},  // the settings' login is not carried over
        {"http://me:p%20w@own.example:8080", with_login},
        {"ftp://own.example:21", settings_proxy},  // unreadable: unchanged
        {"http://own.example:8080\nX: y", settings_proxy},
        {std::nullopt, settings_proxy},
    };
    for (const auto& c : cases) {
        model::OwnRequest own;
        own.proxy = c.own;
        net::HeaderPairs headers;
        engine::DownloadOptions options;
        options.connection.proxy = settings_proxy;
        apply_own_request(own, headers, options, kConnectionsCap);
        EXPECT_EQ(options.connection.proxy, c.expected) << c.own.value_or("(none)");
    }
}

TEST(CheckBrowserProxy, RefusedOnlyWhenNothingElseDecidesTheProxy) {
    struct Case {
        bool from_browser;
        bool proxy_login;
        std::optional<std::string> rule_proxy;
        bool refused;
    };
    const Case cases[] = {
        {true, true, std::nullopt, true},
        {true, true, "http://rule.example:3128", false},
        {true, true, "", false},  // the rule asks for no proxy
        {true, false, std::nullopt, false},
        {false, true, std::nullopt, false},
    };
    for (const auto& c : cases) {
        model::Settings s = model::default_settings();
        s.proxy_from_browser = c.from_browser;
        if (c.rule_proxy) {
            model::SiteRule rule;
            rule.site = "dl.example";
            rule.proxy = c.rule_proxy;
            s.site_rules = {rule};
        }
        auto refusal = check_browser_proxy(s, "https://dl.example/f", c.proxy_login);
        EXPECT_EQ(refusal.has_value(), c.refused);
        if (refusal) {
            EXPECT_NE(refusal->find("Proxy / Socks"), std::string::npos);
        }
    }
    // The rule is for another site: this address still depends on the extension.
    model::Settings s = model::default_settings();
    model::SiteRule rule;
    rule.site = "other.example";
    rule.proxy = "http://rule.example:3128";
    s.site_rules = {rule};
    EXPECT_TRUE(check_browser_proxy(s, "https://dl.example/f", true));
}

TEST(SiteLoginFor, WildcardDomainAndLongestPath) {
    const std::vector<model::SiteLogin> logins = {
        {"*.corp.example", "domain", "1"},
        {"  https://files.corp.example/private/ ", "private", "2"},
    };
    struct Case {
        const char* address;
        std::optional<std::string> user;
    };
    const Case cases[] = {
        {"https://files.corp.example/private/report.pdf", "private"},
        {"https://files.corp.example/private", "private"},
        {"https://files.corp.example/privateer/report.pdf", "domain"},
        {"https://FILES.corp.example/other", "domain"},
        {"https://a.b.corp.example/x", "domain"},
        {"https://corp.example.net/x", std::nullopt},
        {"https://notcorp.example/x", std::nullopt},
        {"mailto:someone@corp.example", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = site_login_for(logins, url(c.address));
        EXPECT_EQ(got ? std::optional<std::string>(got->user) : std::nullopt, c.user) << c.address;
    }
    // Of equal paths the earlier stays.
    const std::vector<model::SiteLogin> twins = {{"dl.example", "first", "1"}, {"dl.example", "second", "2"}};
    EXPECT_EQ(site_login_for(twins, url("http://dl.example/x")), (Login{"first", "1"}));
}

TEST(SiteSettingsForDownload, ExceptionElseSettingCapped) {
    struct Case {
        std::optional<std::uint32_t> exception;
        std::uint32_t max;
        bool many;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {std::nullopt, 8, false, 8},   {3, 8, false, 3},    {0, 8, false, 1},
        {std::nullopt, 0, false, 1},   {500, 8, false, 32}, {500, 8, true, 128},
        {std::nullopt, 64, false, 32},
    };
    for (const auto& c : cases) {
        model::Settings s = model::default_settings();
        s.max_connections = c.max;
        s.many_connections = c.many;
        s.conn_exceptions.clear();
        if (c.exception) s.conn_exceptions = {{"nomatch.example", 2}, {"*.example", *c.exception}};
        EXPECT_EQ(site_settings_for_download(s, "https://dl.example/f"), c.expected);
        EXPECT_EQ(site_settings_for_download(s, "https://dl.test/f"),
                  c.max == 0 ? 1u : std::min(c.max, c.many ? 128u : 32u));
    }
}

TEST(FindPartFileOwner, OnlyWhenNoOtherDownloadClaimsTheDestination) {
    EXPECT_EQ(find_part_file_owner(nullptr, {}, 1), nullptr);

    struct Case {
        const char* name;
        std::filesystem::path other_dest;
        bool other_running;
        bool other_numbered;
        bool owner;
    };
    const Case cases[] = {
        {"alone in its place", "/dl/other.bin", false, false, true},
        {"a running twin", "/dl/File.BIN", true, true, false},
        {"a twin that was not numbered", "/dl/file.bin", false, false, false},
        {"a numbered twin at rest", "/dl/FILE.bin", false, true, true},
    };
    for (const auto& c : cases) {
        std::vector<LiveItem> list = {live(1, "/dl/file.bin"), live(2, c.other_dest)};
        list[1].memory.running = c.other_running;
        list[1].item.number_at_start = c.other_numbered;
        const LiveItem* got = find_part_file_owner(&list[0], list, 1);
        EXPECT_EQ(got, c.owner ? &list[0] : nullptr) << c.name;
    }
}

TEST(ItemSnapshot, KeepsTheLastingPartOnly) {
    LiveItem from = live(7, "/dl/movie.mkv");
    from.item.file_name = "movie.mkv";
    from.item.status = model::DownloadStatus::Downloading;
    from.item.downloaded = 100;
    from.item.number_at_start = true;
    from.item.preexisting_folder = true;
    from.item.written_files = std::vector<std::filesystem::path>{"/dl/movie.en.srt"};
    from.item.zip = model::ZipPick{{"a.txt"}, {}, 10};
    from.item.description = "keep out";
    from.item.referer = "https://page.example/";
    from.item.log = {{1, "Added"}};
    from.item.checksum = model::Hash{};
    from.memory.request = ipc::IpcRequest{};
    from.memory.login = Login{"u", "p"};
    from.memory.running = true;
    from.memory.live_bytes = 4096;
    from.memory.kept_part = PartFileMark{"/dl/movie.mkv.part", true};

    LiveItem copy = item_snapshot(from);
    EXPECT_EQ(copy.item.id, 7u);
    EXPECT_EQ(copy.item.url, from.item.url);
    EXPECT_EQ(copy.item.dest, from.item.dest);
    EXPECT_EQ(copy.item.file_name, "movie.mkv");
    EXPECT_EQ(copy.item.status, model::DownloadStatus::Downloading);
    EXPECT_EQ(copy.item.downloaded, 100u);
    EXPECT_TRUE(copy.item.number_at_start);
    EXPECT_TRUE(copy.item.preexisting_folder);
    EXPECT_EQ(copy.item.written_files, from.item.written_files);
    EXPECT_EQ(copy.item.zip, from.item.zip);
    EXPECT_EQ(copy.memory.live_bytes, 4096u);
    EXPECT_EQ(copy.memory.kept_part, from.memory.kept_part);
    EXPECT_TRUE(copy.memory.in_use);
    EXPECT_FALSE(copy.memory.running);
    EXPECT_EQ(copy.memory.request, std::nullopt);
    EXPECT_EQ(copy.memory.login, std::nullopt);
    EXPECT_TRUE(copy.item.description.empty());
    EXPECT_EQ(copy.item.referer, std::nullopt);
    EXPECT_TRUE(copy.item.log.empty());
    EXPECT_EQ(copy.item.checksum, std::nullopt);

    // At rest: no live count, and in use only by its own mark.
    from.item.status = model::DownloadStatus::Stopped;
    from.memory.running = false;
    from.memory.in_use = false;
    copy = item_snapshot(from);
    EXPECT_EQ(copy.memory.live_bytes, 0u);
    EXPECT_FALSE(copy.memory.in_use);
    from.memory.in_use = true;
    EXPECT_TRUE(item_snapshot(from).memory.in_use);
}

TEST(InFolder, ParentFolderOfTheDestination) {
    struct Case {
        std::uint64_t id;
        std::optional<std::filesystem::path> folder;
        std::filesystem::path dest;
        bool inside;
    };
    const Case cases[] = {
        {1, "/dl", "/dl/a.zip", true},     {1, "/dl", "/dl/sub/a.zip", false},
        {1, "/other", "/dl/a.zip", false}, {5, "/dl", "/dl/a.zip", false},  // the item asked about itself
        {1, std::nullopt, "a.zip", true},  {1, std::nullopt, "/dl/a.zip", false},
        {1, "/dl", "a.zip", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(in_folder(c.id, c.folder, live(5, c.dest)), c.inside) << c.dest << " " << c.id;
}

TEST(StartRequestFromItem, CopiesWhatAStartTakes) {
    EXPECT_EQ(start_request_from_item(nullptr).has_value(), false);
    LiveItem item = live(3, "/dl/x");
    item.item.own_limit = 5000;
    item.item.direct = true;
    item.item.checksum = model::Hash{model::HashAlgo::Md5, "\x01\x02", model::HashOrigin::Published};
    ipc::IpcRequest request;
    request.referer = "https://page.example/";
    request.proxy_login = true;
    item.memory.request = request;
    item.memory.login = Login{"me", "pw"};
    auto got = start_request_from_item(&item);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->request, request);
    EXPECT_EQ(got->own_limit, 5000u);
    EXPECT_EQ(got->url, item.item.url);
    EXPECT_EQ(got->login, (Login{"me", "pw"}));
    EXPECT_EQ(got->checksum, item.item.checksum);
    EXPECT_TRUE(got->direct);
}

TEST(ItemOwnRequest, CopyOrNone) {
    EXPECT_EQ(item_own_request(nullptr), std::nullopt);
    model::Item item;
    item.own.connections = 4;
    item.own.headers = {{"X-A", "1"}};
    EXPECT_EQ(item_own_request(&item), item.own);
}

}  // namespace
}  // namespace kzo::app

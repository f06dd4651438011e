// The jar against a real server's Set-Cookie lines and a page that echoes the Cookie header it received.

#include <gtest/gtest.h>

#include "engine/net/http/cookie_jar.hpp"
#include "testing/nginx_server.hpp"
#include "testing/raw_http.hpp"

namespace kzo::net {
namespace {

constexpr const char* kLocations = R"(
    default_type text/plain;
    location = /login {
        add_header Set-Cookie "sid=abc123; Path=/; HttpOnly" always;
        add_header Set-Cookie "pref=dark; Path=/app; Max-Age=3600" always;
        add_header Set-Cookie "wide=1; Domain=127.0.0.1" always;
        add_header Set-Cookie "tld=1; Domain=com" always;
        add_header Set-Cookie "loose=1; SameSite=None" always;
        return 200 "ok";
    }
    location = /logout {
        add_header Set-Cookie "sid=; Path=/; Max-Age=0" always;
        return 200 "bye";
    }
    location /app/ {
        return 200 "cookie=[$http_cookie]";
    }
)";

TEST(CookieJarNginx, CookiesSetByTheServerComeBackAsItExpects) {
    KZO_SKIP_WITHOUT_NGINX();
    testing::NginxOptions options;
    options.extra_locations = kLocations;
    auto server = testing::NginxServer::start(options);
    ASSERT_TRUE(server) << server.error();

    CookieJar jar;
    auto fetch = [&](const std::string& path) -> testing::HttpReply {
        std::vector<std::string> extra;
        if (auto cookie = jar_cookie_header(jar, server->url(path))) extra.push_back("Cookie: " + *cookie);
        auto reply = testing::http_get(server->port(), path, extra);
        EXPECT_TRUE(reply) << reply.error();
        if (!reply) return {};
        store_set_cookies(jar, reply->headers, server->url(path));
        return *reply;
    };

    EXPECT_EQ(fetch("/login").status, 200);
    EXPECT_EQ(fetch("/app/page").body, "cookie=[pref=dark; sid=abc123; wide=1]");
    EXPECT_EQ(fetch("/other").status, 404);  // outside /app: no pref, and nothing changes
    EXPECT_EQ(fetch("/logout").body, "bye");
    EXPECT_EQ(fetch("/app/page").body, "cookie=[pref=dark; wide=1]");

    // Once the download went over https, the same server over http gets no cookies at all.
    mark_jar_https(jar, "https://127.0.0.1/");
    EXPECT_EQ(fetch("/app/page").body, "cookie=[]");
}

}  // namespace
}  // namespace kzo::net

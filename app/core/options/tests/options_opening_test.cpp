// The Options window's opening copy: the connections field from stored counts, the proxy host typed with a
// scheme cleaned before the copy to compare with is taken (so OK writes no proxy key the user left alone),
// the folder with its trailing "/", the page keys' order, and an OK over the opening copy changing nothing.

#include <gtest/gtest.h>

#include <string>

#include "app/core/options/options_opening.hpp"
#include "app/core/settings/settings_apply.hpp"
#include "model/settings_file/settings_merge.hpp"

namespace kzo::app {
namespace {

using model::ProxyKind;

// The field shows the stored count kept between 1 and a cap, which is 32, or 128 with
// many_connections. A stored 200 therefore shows as 32 or 128, and 0 shows as 1.
TEST(OptionsOpening, TheConnectionsFieldShowsTheCountWithinItsCap) {
    struct Case {
        std::uint32_t stored;
        bool many;
        std::string shown;
    } cases[] = {{200, false, "32"}, {200, true, "128"}, {0, false, "1"},
                 {0, true, "1"},     {8, false, "8"},    {64, true, "64"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        model::Settings s;
        s.max_connections = c.stored;
        s.many_connections = c.many;
        EXPECT_EQ(options_opening(s, "/d").texts.connections, c.shown);
        EXPECT_EQ(options_opening(s, "/d").edited.max_connections, c.stored) << "showing rewrites no count";
    }
}

// Blanks around the agent are ignored in the comparison, but the rest must match whole: one more
// character at the end makes it an agent of the user's own.
TEST(OptionsOpening, TheAgentBoxIsAutomaticForNoAgentAndForTheOldBuiltInOne) {
    struct Case {
        std::string stored;
        bool automatic;
    } cases[] = {{"", true},
                 {" \t ", true},
                 {" Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko ", true},
                 {"Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko2", false},
                 {"Fetcher/2.0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        model::Settings s;
        s.user_agent = c.stored;
        const OptionsOpening o = options_opening(s, "/d");
        EXPECT_EQ(o.automatic_agent, c.automatic);
        EXPECT_EQ(o.edited.user_agent, c.stored) << "opening rewrites no agent";
    }
}

// A known scheme, in either case, is taken off the host together with outer blanks and a final
// slash, and sets the proxy kind. "socks5h" also turns remote DNS on and "socks4" turns it off. An
// unknown one such as "ftp" stays in the host and leaves remote DNS as it was.
TEST(OptionsOpening, AProxyHostTypedWithASchemeIsSplitBeforeTheCopyIsTaken) {
    struct Case {
        std::string typed;
        bool remote_dns_before;
        std::string host;
        ProxyKind kind;
        bool remote_dns;
    } cases[] = {
        {" https://proxy.lan:3128/ ", false, "proxy.lan:3128", ProxyKind::Https, false},
        {"SOCKS5H://10.0.0.1:1080", false, "10.0.0.1:1080", ProxyKind::Socks5, true},
        {"socks4://p:1080", true, "p:1080", ProxyKind::Socks4, false},
        {"ftp://p:21", true, "ftp://p:21", ProxyKind::Http, true},
        {"proxy.lan:8080", false, "proxy.lan:8080", ProxyKind::Http, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        model::Settings s;
        s.proxy_host = c.typed;
        s.proxy_remote_dns = c.remote_dns_before;
        const OptionsOpening o = options_opening(s, "/d");
        EXPECT_EQ(o.edited.proxy_host, c.host);
        EXPECT_EQ(o.edited.proxy_kind, c.kind);
        EXPECT_EQ(o.edited.proxy_remote_dns, c.remote_dns);
        // Both copies must carry the clean-up; with at_open taken any earlier, the split host
        // would look like an edit.
        EXPECT_EQ(o.at_open, o.edited);
    }
}

// Only mode 3 has its switches filled in; mode 0 with the same two switches off stays as it is.
TEST(OptionsOpening, AManualProxyWithNeitherSwitchGetsBoth) {
    model::Settings s;
    s.proxy_mode = 3;
    const OptionsOpening o = options_opening(s, "/d");
    EXPECT_TRUE(o.edited.proxy_http && o.edited.proxy_https);
    s.proxy_mode = 0;
    EXPECT_FALSE(options_opening(s, "/d").edited.proxy_http);
}

// Goes the whole way of an OK: the opening copy, the settings built from it and its texts, and the
// merge over the live ones. The merge takes over what differs between at_open and built, and keeps
// the live value elsewhere.
TEST(OptionsOpening, OkOverAnUntouchedCopyWritesNothingOverTheLiveSettings) {
    model::Settings live;
    live.proxy_host = "socks5h://p:1080";
    live.proxy_mode = 3;
    live.max_connections = 500;
    const OptionsOpening o = options_opening(live, "/home/u/Downloads");
    EXPECT_EQ(o.folder_text, "/home/u/Downloads/");
    EXPECT_EQ(options_opening(live, "/srv/").folder_text, "/srv/");
    // The live settings still hold the host with its scheme, while at_open and built both hold the
    // split one. They agree with each other, so the merge leaves the live host alone.
    model::Settings meanwhile = live;
    meanwhile.speed_limit_kb = 77;  // changed elsewhere while the window was open
    const model::Settings built = settings_from_options(o.edited, o.at_open, o.texts);
    const model::Settings merged = model::merge_edited_settings(meanwhile, o.at_open, built);
    EXPECT_EQ(merged.proxy_host, "socks5h://p:1080") << "the clean-up is no edit";
    EXPECT_EQ(merged.speed_limit_kb, 77u);
    // The stored 500 was shown as 32, and the built count comes from that text. It differs from
    // the 500 in at_open, so this one value is written although nobody typed it.
    EXPECT_EQ(merged.max_connections, 32u) << "the shown count is what OK stores";
}

// Page 11 stands between 4 and 5, so the step goes from 4 to 11 to 5, and 10 wraps round to 0. A
// page that doesn't exist, such as 40, steps as page 0 would and gives 1.
TEST(OptionsOpening, PageKeysStepRowOneThenRowTwo) {
    struct Case {
        std::size_t page;
        bool forward;
        std::size_t next;
    } cases[] = {{0, false, 10}, {4, true, 11}, {11, true, 5}, {10, true, 0}, {5, false, 11}, {40, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(stepped_options_page(c.page, c.forward), c.next);
    }
}

}  // namespace
}  // namespace kzo::app

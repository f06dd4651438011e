/*
 * Pins down the one-line JSON request: an Envelope with a token, an optional id and an IpcRequest.
 * Two reference lines, one with nearly everything set and one with nothing set, fix the written
 * keys and their order, and reading the full one back closes the circle. The remaining tests cover
 * what the reader accepts or refuses, its error texts and nesting limit, which requests count as
 * queries, and the nested records such as cookies. Most of them build their input with line(),
 * which supplies the token.
 */
#include "ipc/request.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace kzo::ipc;

namespace {

// Wraps the members in an object that starts with the token. That prefix is 13 characters long
// with its comma, and the columns in expected errors include it. Empty members get no comma, since
// a trailing one would not be JSON.
std::expected<Envelope, std::string> line(std::string_view members) {
    return parse_envelope("{\"token\":\"T\"" + std::string(members.empty() ? "" : ",") +
                          std::string(members) + "}");
}

// Gives the members values that differ from their defaults, so a key lost in writing or reading
// shows up in a comparison. "client" and "assistant" are left alone and have no key in kFullLine.
// A member added to the request belongs here and in kFullLine, in the same place.
IpcRequest full_request() {
    IpcRequest r;
    r.url = "u";
    r.dir = "d";
    r.name = "n";
    r.checksum = "c";
    r.later = r.silent = r.start_queue = true;
    r.referer = "r";
    r.page_url = "pu";
    r.origin = "o";
    r.cookies = "k";
    // The values stand in the order name, value, domain, host_only, path, secure, expires, which
    // is also the order of the array form.
    r.cookie_jar = {BrowserCookie{"a", "b", "d", true, "/", true, 1.5}};
    r.user_agent = "ua";
    r.final_url = "fu";
    r.size = 5;
    r.mime = "m";
    r.post = "p";
    r.post_type = "pt";
    r.is_private = true;
    r.browser_handoff = true;
    r.proxy = "px";
    r.proxy_pac = "pac";
    r.proxy_login = true;
    r.query = "q";
    // False rather than true, because for this optional value false has to stay distinct from
    // absent.
    r.api = false;
    r.action = "act";
    r.ids = {1, 2};
    r.category = "cat";
    r.queue = "qu";
    // This member and torrent_file are set although no key carries them; the expected line must
    // come out without them.
    r.from_remote = true;
    r.torrent_file = "/t.torrent";
    r.pair = r.exit = r.startup = r.hidden = true;
    r.show = "s";
    r.video_page = "vp";
    r.video_title = "vt";
    r.video_part_from = 7;
    r.video_lookup = VideoLookup{"a", "t", std::nullopt};
    r.video_poll = "poll";
    r.video_pick = VideoPick{"tk", 3, "si"};
    r.panel_hide_site = "h";
    r.panel_show_site = "sh";
    r.video_direct = true;
    r.show_download = "sd";
    r.links = {"l1"};
    r.links_part = LinksPart{"b", 1, 2};
    r.page_images = {"i1"};
    r.exclude_site = "ex";
    r.include_site = "in";
    r.recent = RecentAsk{"all", "s", 10, {"h1"}, 32};
    r.recent_act = RecentAct{"open", 9};
    return r;
}

constexpr std::string_view kFullLine =
    R"({"token":"T","id":"I","url":"u","dir":"d","name":"n","checksum":"c","later":true,"silent":true,)"
    R"("start_queue":true,"referer":"r","page_url":"pu","origin":"o","cookies":"k","cookie_jar":[{"name":"a",)"
    R"("value":"b","domain":"d","host_only":true,"path":"/","secure":true,"expires":1.5}],"user_agent":"ua",)"
    R"("final_url":"fu","size":5,"mime":"m","post":"p","post_type":"pt","private":true,"browser_handoff":true,)"
    R"("proxy":"px","proxy_pac":"pac","proxy_login":true,"query":"q","api":false,"action":"act","ids":[1,2],)"
    R"("category":"cat","queue":"qu","pair":true,"exit":true,"startup":true,"hidden":true,"show":"s",)"
    R"("video_page":"vp","video_title":"vt","video_part_from":7,"video_lookup":{"address":"a","title":"t",)"
    R"("store_id":null},"video_poll":"poll","video_pick":{"token":"tk","choice":3,"store_id":"si"},)"
    R"("panel_hide_site":"h","panel_show_site":"sh","video_direct":true,"show_download":"sd","links":["l1"],)"
    R"("links_part":{"batch":"b","index":1,"count":2},"page_images":["i1"],"exclude_site":"ex",)"
    R"("include_site":"in","recent":{"filter":"all","search":"s","limit":10,"have":["h1"],"px":32},)"
    R"("recent_act":{"act":"open","id":9}})";

// The same order as kFullLine with some keys gone. The id is left out as well when there is none,
// although the reader would take a null for it.
constexpr std::string_view kEmptyLine =
    R"({"token":"T","url":null,"dir":null,"name":null,"later":false,"silent":false,"start_queue":false,)"
    R"("referer":null,"cookies":null,"user_agent":null,"final_url":null,"size":null,"mime":null,"post":null,)"
    R"("post_type":null,"private":false,"proxy":null,"proxy_pac":null,"proxy_login":false,"query":null,)"
    R"("api":null,"action":null,"ids":[],"category":null,"queue":null,"pair":false,"exit":false,)"
    R"("startup":false,"hidden":false,"show":null,"video_page":null,"video_title":null,"video_lookup":null,)"
    R"("video_poll":null,"video_pick":null,"panel_hide_site":null,"panel_show_site":null,"video_direct":false,)"
    R"("show_download":null,"links":[],"exclude_site":null})";

}  // namespace

TEST(RequestLine, WritesEveryKeyInOrder) {
    EXPECT_EQ(write_envelope(Envelope{"T", "I", full_request()}), kFullLine);
}

TEST(RequestLine, LeavesOutWhatHoldsNothing) {
    // No cookies, no page images, no hand-over flag, no links part, recent or recent_act, no
    // checksum, page address, origin, video part or included site: those keys are missing, while
    // the other absent values are written as null and the other lists as [].
    EXPECT_EQ(write_envelope(Envelope{"T", std::nullopt, IpcRequest{}}), kEmptyLine);
}

TEST(RequestLine, NeverCarriesTheRemoteControlsMembers) {
    IpcRequest r;
    r.from_remote = true;
    r.torrent_file = "/x.torrent";
    EXPECT_EQ(write_envelope(Envelope{"T", std::nullopt, r}), kEmptyLine);

    // Reading is checked as well as writing: the three keys are treated as unknown, so the line is
    // accepted and leaves the request at its defaults.
    auto read = line(R"("from_remote":true,"torrent_file":"/x.torrent","is_private":true)");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->request, IpcRequest{})
        << "no key reaches them; \"is_private\" is not the key of `private`";
}

TEST(RequestLine, ReadsBackWhatItWrites) {
    auto read = parse_envelope(kFullLine);
    ASSERT_TRUE(read) << read.error();
    IpcRequest expected = full_request();
    // The two members that don't travel are cleared first, since they could not match after
    // reading.
    expected.from_remote = false;
    expected.torrent_file.reset();
    EXPECT_EQ(read->token, "T");
    EXPECT_EQ(read->id, "I");
    EXPECT_EQ(read->request, expected);
    // Comparing the text too catches a difference that the comparison of the structs might not
    // see, such as the order of the keys.
    EXPECT_EQ(write_envelope(*read), kFullLine);
}

TEST(RequestLine, OnlyTokenIsAHandOverWithDefaults) {
    auto read = parse_envelope(R"({"token":"abc"})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->token, "abc");
    EXPECT_EQ(read->id, std::nullopt);
    EXPECT_EQ(read->request, IpcRequest{});
    EXPECT_FALSE(is_query(read->request));
}

// The reader can't count on the token coming first, so the other members must be kept until it
// turns up.
TEST(RequestLine, KeysInAnyOrderTokenLast) {
    auto read = parse_envelope(R"({"url":"x","private":true,"id":"i-1","token":"T"})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->token, "T");
    EXPECT_EQ(read->id, "i-1");
    EXPECT_EQ(read->request.url, "x");
    EXPECT_TRUE(read->request.is_private);
}

TEST(RequestLine, AcceptedValues) {
    // A failed ASSERT_TRUE returns from this lambda only, so the checks after it still run. The
    // message after << is evaluated only on failure, so error() is not called on a successful
    // read.
    auto check = [](std::string_view members, auto&& expect) {
        auto read = line(members);
        ASSERT_TRUE(read) << members << ": " << read.error();
        expect(*read);
    };
    check(R"("id":null)", [](const Envelope& e) { EXPECT_EQ(e.id, std::nullopt); });
    check(R"("url":null)", [](const Envelope& e) { EXPECT_EQ(e.request.url, std::nullopt); });
    check(R"("api":null)", [](const Envelope& e) { EXPECT_EQ(e.request.api, std::nullopt); });
    check(R"("api":false)", [](const Envelope& e) { EXPECT_EQ(e.request.api, false); });
    // The largest 64-bit value must arrive exactly; a detour through a double would round it.
    check(R"("size":18446744073709551615)",
          [](const Envelope& e) { EXPECT_EQ(e.request.size, std::numeric_limits<std::uint64_t>::max()); });
    check(R"("video_part_from":4294967295)",
          [](const Envelope& e) { EXPECT_EQ(e.request.video_part_from, 4294967295u); });
    // Unknown keys may repeat, unlike the request's own keys such as "url", where a second one is
    // an error.
    check(R"("unknown":"x","unknown":[1,{"a":null}])",
          [](const Envelope& e) { EXPECT_EQ(e.request, IpcRequest{}); });
    // The two keys beyond the request's own read as unknown keys when their values do not fit.
    check(R"("client":5,"assistant":"yes")", [](const Envelope& e) { EXPECT_EQ(e.request, IpcRequest{}); });
    // The first value that fits is kept: 5 is passed over, "phone" is taken and the later "mcp"
    // changes nothing. Repeating these two keys is no error.
    check(R"("client":5,"client":"phone","client":"mcp","assistant":true,"assistant":true)",
          [](const Envelope& e) {
              EXPECT_EQ(e.request.client, "phone");
              EXPECT_TRUE(e.request.assistant);
          });
    check(R"("ids":[],"links":["a","b"])", [](const Envelope& e) {
        EXPECT_TRUE(e.request.ids.empty());
        EXPECT_EQ(e.request.links, (std::vector<std::string>{"a", "b"}));
    });
}

TEST(RequestLine, RefusedLines) {
    // Null is refused for plain flags and lists, though the optional texts accept it. Numbers must
    // be written as integers, so 1e3 fails even though its value is whole. A repeated key fails
    // even with the same value. The line itself must be an object, while nested records may also
    // be arrays.
    const std::string_view lines[] = {
        "",
        "[]",
        R"(["T"])",
        R"("T")",
        R"({})",  // no token
        R"({"token":5})",
        R"({"token":null})",
        R"({"token":"T","token":"T"})",
        R"({"token":"T","id":5})",
        R"({"token":"T","id":"a","id":"b"})",
        R"({"token":"T","later":null})",
        R"({"token":"T","ids":null})",
        R"({"token":"T","ids":[-1]})",
        R"({"token":"T","links":null})",
        R"({"token":"T","links":[1]})",
        R"({"token":"T","size":-1})",
        R"({"token":"T","size":1.5})",
        R"({"token":"T","size":"5"})",
        R"({"token":"T","size":1e3})",
        R"({"token":"T","video_part_from":4294967296})",
        R"({"token":"T","url":5})",
        R"({"token":"T","url":"a","url":"b"})",
        R"({"token":"T","private":true,"private":true})",
        R"({"token":"T","unknown":[1,})",  // an unknown key's value must still be JSON
        R"({"token":"T","unknown":tru})",
        R"({"token":"T"} x)",
        R"({"token":"T"},)",
        R"({"token":"T","video_lookup":"a"})",
        R"({"token":"T","cookie_jar":null})",
        R"({"token":"T","cookie_jar":[null]})",
    };
    for (std::string_view l : lines) EXPECT_FALSE(parse_envelope(l)) << l;
}

TEST(RequestLine, ErrorTexts) {
    struct Case {
        std::string_view line;
        std::string_view error;
    };
    // A wrong outer type is reported at column 0, before anything is consumed. The second "url"
    // ends at column 28: 13 for the prefix, 9 for the first pair, 1 for the comma and 5 for the
    // quoted key.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"[]", "invalid type: sequence, expected struct Envelope at line 1 column 0"},
        {R"({"id":"x"})", "missing field `token` at line 1 column 10"},
        {R"({"token":"T","url":"a","url":"b"})", "duplicate field `url` at line 1 column 28"},
        {R"({"token":"T","size":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 22"},
        {R"({"token":"T","later":null})", "invalid type: null, expected a boolean at line 1 column 25"},
    };
    for (const Case& c : cases) {
        auto read = parse_envelope(c.line);
        ASSERT_FALSE(read) << c.line;
        EXPECT_EQ(read.error(), c.error);
    }
}

TEST(RequestLine, NestingLimit) {
    // The line's object is the first level.
    auto nested = [](std::size_t depth) {
        // The object counts as one level, so depth - 1 arrays are put inside it: nested(128) has
        // 127 of them and is the deepest line accepted.
        return R"({"token":"T","x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    EXPECT_TRUE(parse_envelope(nested(128)));
    auto deep = parse_envelope(nested(129));
    ASSERT_FALSE(deep);
    // The limit is hit at the last opening bracket: 17 characters up to the value of "x" plus 128
    // brackets make column 145.
    EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 145");
}

TEST(RequestLine, IsQuery) {
    struct Case {
        std::string_view members;
        bool query;
    };
    // A url alone is a hand-over, and so is a checksum alone; only both together make a query. For
    // "api" it is the presence that counts, so false is a query and null is not. For "pair" the
    // value counts, so false is not a query. An empty "video_pick" or "recent" object is enough.
    const Case cases[] = {
        {"", false},
        {R"("url":"x")", false},
        {R"("url":"x","checksum":"md5:00")", true},
        {R"("checksum":"md5:00")", false},
        {R"("query":"list")", true},
        {R"("api":false)", true},
        {R"("api":null)", false},
        {R"("action":"pause")", true},
        {R"("pair":true)", true},
        {R"("pair":false)", false},
        {R"("video_lookup":{"address":"a"})", true},
        {R"("video_poll":"t")", true},
        {R"("video_pick":{})", true},
        {R"("recent":{})", true},
        {R"("recent_act":{"act":"open"})", true},
        {R"("links":["a"],"exit":true,"show":"options")", false},
    };
    for (const Case& c : cases) {
        auto read = line(c.members);
        ASSERT_TRUE(read) << c.members << ": " << read.error();
        EXPECT_EQ(is_query(read->request), c.query) << c.members;
    }
}

TEST(SubRecords, EmptyObjectsGiveDefaults) {
    auto read = line(
        R"("cookie_jar":[{}],"video_lookup":{},"video_pick":{},"links_part":{},"recent":{},"recent_act":{})");
    ASSERT_TRUE(read) << read.error();
    const IpcRequest& r = read->request;
    // An empty object in the list is one cookie with default values, not an empty list.
    EXPECT_EQ(r.cookie_jar, std::vector<BrowserCookie>{BrowserCookie{}});
    // Comparing the optional with a plain value also proves it is set, since an empty optional
    // equals no value.
    EXPECT_EQ(r.video_lookup, VideoLookup{});
    EXPECT_EQ(r.video_pick, VideoPick{});
    EXPECT_EQ(r.links_part, LinksPart{});
    EXPECT_EQ(r.recent, RecentAsk{});
    EXPECT_EQ(r.recent_act, RecentAct{});
}

TEST(SubRecords, CookieSpellingsAndArrayForm) {
    // "hostOnly" and "expirationDate" are second spellings of host_only and expires; "sameSite" is
    // unknown and skipped.
    auto browser =
        line(R"("cookie_jar":[{"name":"n","hostOnly":true,"expirationDate":1700000000.5,"sameSite":"lax"}])");
    ASSERT_TRUE(browser) << browser.error();
    const BrowserCookie& c = browser->request.cookie_jar.at(0);
    EXPECT_EQ(c.name, "n");
    EXPECT_TRUE(c.host_only);
    EXPECT_EQ(c.expires, 1700000000.5);

    auto whole = line(R"("cookie_jar":[{"expires":1700000000}])");
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->request.cookie_jar.at(0).expires, 1700000000.0)
        << "an integer expiry is taken as a number";

    auto both = line(R"("cookie_jar":[{"host_only":true,"hostOnly":false}])");
    ASSERT_FALSE(both);
    // Both spellings fill one field, so together they are a duplicate even with different values.
    // The error names the field as host_only, whichever spelling came second.
    EXPECT_EQ(both.error(), "duplicate field `host_only` at line 1 column 55");
    EXPECT_FALSE(line(R"("cookie_jar":[{"expirationDate":1,"expires":2}])"));

    auto pair = line(R"("cookie_jar":[["n","v"]])");
    ASSERT_TRUE(pair) << pair.error();
    // A short array fills the fields from the front and leaves the others at their defaults.
    EXPECT_EQ(pair->request.cookie_jar.at(0), (BrowserCookie{"n", "v", "", false, "", false, std::nullopt}));

    // A cookie has seven fields, so an eighth element is refused. The length is reported at the
    // closing bracket of the inner array, column 63.
    auto eight = line(R"("cookie_jar":[["n","v","d",false,"/",false,null,1]])");
    ASSERT_FALSE(eight);
    EXPECT_EQ(eight.error(), "invalid length 8, expected fewer elements in array at line 1 column 63");
}

TEST(SubRecords, FieldValues) {
    struct Case {
        std::string_view members;
        bool ok;
    };
    // An optional record or text takes null ("recent_act", "title", "expires"), but a plain one
    // does not ("address", "have", "secure"). Ids go up to the largest 64-bit value and "index" up
    // to 4294967295; one more for "index" is refused. A whole number written as 3.0 is still no
    // integer. Unknown keys are skipped inside a record, while a repeated known key is refused.
    const Case cases[] = {
        {R"("recent_act":{"act":"open","id":-1})", false},
        {R"("recent_act":{"act":"open","id":3.0})", false},
        {R"("recent_act":{"act":"open","id":18446744073709551615})", true},
        {R"("recent_act":{"act":"open","id":1,"extra":[1,2]})", true},
        {R"("recent_act":null)", true},
        {R"("recent_act":5)", false},
        {R"("links_part":{"batch":"b","index":4294967296,"count":1})", false},
        {R"("links_part":{"batch":"b","index":4294967295,"count":1})", true},
        {R"("video_lookup":{"address":"a","title":null})", true},
        {R"("video_lookup":{"address":null})", false},
        {R"("video_lookup":{"address":"a","store_id":1})", false},
        {R"("video_pick":{"token":"t","choice":-1})", false},
        {R"("recent":{"have":null})", false},
        {R"("recent":{"have":["a"],"px":64,"limit":200})", true},
        {R"("recent":{"filter":"all","filter":"done"})", false},
        {R"("cookie_jar":[{"expires":null}])", true},
        {R"("cookie_jar":[{"expires":"soon"}])", false},
        {R"("cookie_jar":[{"secure":null}])", false},
    };
    for (const Case& c : cases) EXPECT_EQ(line(c.members).has_value(), c.ok) << c.members;

    // The table only shows that a null title is accepted; this shows that it reads as absent.
    auto titled = line(R"("video_lookup":{"address":"a","title":null})");
    EXPECT_EQ(titled->request.video_lookup->title, std::nullopt);
}

TEST(SubRecords, CookieExpiryIsWrittenLastAsShortestNumberOrNull) {
    auto cookie_line = [](std::optional<double> expires) {
        IpcRequest r;
        r.cookie_jar = {BrowserCookie{"n", "v", "d", false, "/", false, expires}};
        std::string written = write_envelope(Envelope{"T", std::nullopt, r});
        std::size_t from = written.find("\"cookie_jar\":");
        // Cuts from the key to the first closing bracket, both included. That works because no
        // value of this cookie contains a bracket; changing the values needs care here.
        return written.substr(from, written.find(']', from) + 1 - from);
    };
    // The expiry comes last, so this part stays the same in the cases below and only the number
    // differs.
    const std::string_view kHead =
        R"("cookie_jar":[{"name":"n","value":"v","domain":"d","host_only":false,"path":"/","secure":false,)";
    EXPECT_EQ(cookie_line(std::nullopt), std::string(kHead) + R"("expires":null}])");
    EXPECT_EQ(cookie_line(1700000000.5), std::string(kHead) + R"("expires":1700000000.5}])");
    // A whole number keeps its ".0", so the written expiry is still a floating point number.
    EXPECT_EQ(cookie_line(1700000000.0), std::string(kHead) + R"("expires":1700000000.0}])");
    EXPECT_EQ(cookie_line(0.1), std::string(kHead) + R"("expires":0.1}])");
    // JSON has no notation for infinity or NaN. Both are written as null, so a reader can't tell
    // them from a cookie without an expiry.
    EXPECT_EQ(cookie_line(std::numeric_limits<double>::infinity()),
              std::string(kHead) + R"("expires":null}])");
    EXPECT_EQ(cookie_line(std::numeric_limits<double>::quiet_NaN()),
              std::string(kHead) + R"("expires":null}])");
}

TEST(RequestLine, TextsTravelEscaped) {
    IpcRequest r;
    // Holds a quote, a two-byte UTF-8 letter and a line feed: the quote and the line feed must be
    // escaped, while the letter passes through as its raw bytes.
    r.url = "https://example.test/a b?q=\"x\"&u=\xC3\xA9\n";
    std::string written = write_envelope(Envelope{"T", std::nullopt, r});
    // The expected text is put together from three literals because a raw string would not turn
    // \xC3\xA9 into bytes.
    EXPECT_NE(written.find(R"("url":"https://example.test/a b?q=\"x\"&u=)"
                           "\xC3\xA9"
                           R"(\n")"),
              std::string::npos);
    EXPECT_EQ(written.find('\n'), std::string::npos) << "one line";
    auto read = parse_envelope(written);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->request.url, r.url);
}

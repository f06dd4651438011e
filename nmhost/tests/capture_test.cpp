/*
 * Checks which downloads the host takes from the browser, what it answers and hands over, and how
 * it reads its settings from the download list. Most tests are tables: a case changes a fresh
 * message, rule set or folder, and one loop runs them all. A Recorder stands at the other end of
 * the dispatch and keeps what was handed over and logged. The settings tests write real files to a
 * temporary folder and compare the host's reading with the program's own, then change the files to
 * see which reading is used.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ipc/capture_lists.hpp"
#include "json/codec.hpp"
#include "json/writer.hpp"
#include "model/settings.hpp"
#include "model/settings_file/settings_json.hpp"
#include "nmhost/capture_rules.hpp"
#include "nmhost/capture_settings.hpp"
#include "nmhost/dispatch.hpp"
#include "nmhost/requests.hpp"
#include "nmhost/tests/loop_fixture.hpp"
#include "platform/files/fs_helpers.hpp"
#include "safesave/safe_save.hpp"
#include "testing/program_settings/capture_values.hpp"
#include "testing/program_settings/program_settings.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::nmhost {
namespace {

const std::string kChromeAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36";

// Fills in just the address and the agent; with no brands set, the browser is known by its user
// agent alone.
Message download(std::string url) {
    Message m;
    m.url = std::move(url);
    m.user_agent = kChromeAgent;
    return m;
}

TEST(CaptureDecision, TakesOrLeavesWithTheReason) {
    CaptureRules base = default_capture_rules();
    // Sites are one text parted by spaces, addresses a list. The starting address
    // files.test/public/a.zip matches neither, so a case is left only for what it changes.
    base.excluded_sites = "example.org *.cdn.test";
    base.excluded_addresses = {"files.test/private/*"};
    struct Case {
        std::string name;
        std::function<void(Message&, CaptureRules&)> set;
        // kTaken, or the number of the reason: 0 integration off, 1 browser, 2 type, 3 site, 4
        // address, 5 size, 6 torrent.
        std::uint8_t expected;
    };
    // Some cases sit on an edge. With a floor of 1 KB, 1023 bytes are too small, as the floor is
    // 1024. A floor of 2^60 KB is 2^70 bytes, which would wrap to 0 in 64 bits and let the
    // download through. "notexample.org" ends like an excluded site but has no dot before it, so
    // it isn't a subdomain.
    std::vector<Case> cases = {
        {"a zip from anywhere", [](Message&, CaptureRules&) {}, kTaken},
        {"integration off", [](Message&, CaptureRules& r) { r.advanced_integration = false; }, 0},
        {"this browser unticked",
         [](Message&, CaptureRules& r) {
             // A pair is the browser's name and whether it is ticked. The name has to be the one
             // the host works out from the user agent.
             r.browsers = {{"Google Chrome", false}};
         },
         1},
        {"another browser unticked",
         [](Message&, CaptureRules& r) {
             r.browsers = {{"Mozilla Firefox", false}};
         },
         kTaken},
        {"a type not listed", [](Message& m, CaptureRules&) { m.url = "https://a.test/page.html"; }, 2},
        {"no dot in the name", [](Message& m, CaptureRules&) { m.url = "https://a.test/download"; }, 2},
        {"a split part matches R0*", [](Message& m, CaptureRules&) { m.url = "https://a.test/x.r07"; },
         kTaken},
        {"an empty type list", [](Message&, CaptureRules& r) { r.auto_types.clear(); }, 2},
        {"an excluded domain", [](Message& m, CaptureRules&) { m.url = "https://dl.EXAMPLE.org./a.zip"; }, 3},
        {"only letters in common", [](Message& m, CaptureRules&) { m.url = "https://notexample.org/a.zip"; },
         kTaken},
        {"a wildcard site at depth", [](Message& m, CaptureRules&) { m.url = "https://a.b.cdn.test/a.zip"; },
         3},
        {"the page came from an excluded site",
         [](Message& m, CaptureRules&) { m.referrer = "https://www.example.org/page"; }, 3},
        {"a referrer without a scheme is not tested",
         [](Message& m, CaptureRules&) { m.referrer = "www.example.org/page"; }, kTaken},
        {"an excluded address of either scheme",
         [](Message& m, CaptureRules&) { m.url = "http://FILES.test/private/a.zip"; }, 4},
        {"smaller than the floor", [](Message& m, CaptureRules& r) { m.size = 1023, r.capture_min_kb = 1; },
         5},
        {"size 0 is never small", [](Message& m, CaptureRules& r) { m.size = 0, r.capture_min_kb = 1; },
         kTaken},
        {"a floor past 64 bits",
         [](Message& m, CaptureRules& r) { m.size = 1ull << 60, r.capture_min_kb = 1ull << 60; }, 5},
        {"a torrent with torrents off",
         [](Message& m, CaptureRules& r) {
             // The address is on an excluded site too, yet 6 is expected: the torrent switch is
             // tested before the sites.
             m.url = "https://example.org/a.torrent", r.torrent_handler = false;
         },
         6},
        {"a torrent by its type with torrents off",
         [](Message& m, CaptureRules& r) {
             // The address still ends in .zip, so the type alone makes this a torrent; its case
             // and the parameter after the semicolon must not matter.
             m.mime = "Application/X-BitTorrent; charset=x", r.torrent_handler = false;
         },
         6},
        {"a torrent with torrents unset",
         [](Message& m, CaptureRules&) { m.url = "https://a.test/a.torrent"; }, kTaken},
        {"redirected to an excluded site",
         [](Message& m, CaptureRules&) { m.final_url = "https://example.org/a.zip"; }, 3},
        {"explicit from an excluded site",
         [](Message& m, CaptureRules&) { m.url = "https://example.org/a.zip", m.is_explicit = true; },
         kTaken},
    };
    for (const Case& c : cases) {
        // Message and rules are made anew for each case, so no change carries over to the next
        // one.
        Message m = download("https://files.test/public/a.zip");
        CaptureRules rules = base;
        c.set(m, rules);
        // Compared as int, so that a failure shows numbers and not characters.
        EXPECT_EQ(int(capture_decision(m, rules)), int(c.expected)) << c.name;
    }
}

// Chromium's own build sends Chrome's user agent: its brands tell the two apart for the per-browser switch.
TEST(CaptureDecision, ChromiumAndChromeHaveSwitchesOfTheirOwn) {
    struct Case {
        std::string name;
        std::function<void(Message&, CaptureRules&)> set;
        std::uint8_t expected;
    };
    std::vector<Case> cases = {
        {"Chromium while Google Chrome is unticked",
         [](Message& m, CaptureRules& r) {
             // The user agent still says Chrome. As the brands lack "Google Chrome", the download
             // counts as Chromium's and the unticked Chrome doesn't touch it.
             m.brands = {"Chromium", "Not_A Brand"};
             r.browsers = {{"Google Chrome", false}};
         },
         kTaken},
        {"Chromium unticked",
         [](Message& m, CaptureRules& r) {
             m.brands = {"Chromium", "Not_A Brand"};
             r.browsers = {{"Chromium", false}};
         },
         1},
        {"Google Chrome, which names Chromium too, unticked",
         [](Message& m, CaptureRules& r) {
             // Chrome lists Chromium among its brands as well, so finding "Chromium" is not enough
             // to decide: "Google Chrome" has to win.
             m.brands = {"Chromium", "Google Chrome", "Not_A Brand"};
             r.browsers = {{"Google Chrome", false}};
         },
         1},
    };
    for (const Case& c : cases) {
        Message m = download("https://files.test/public/a.zip");
        CaptureRules rules = default_capture_rules();
        c.set(m, rules);
        EXPECT_EQ(int(capture_decision(m, rules)), int(c.expected)) << c.name;
    }
}

TEST(CaptureDecision, ALeftDownloadIsAnsweredAndLoggedNothingSent) {
    testing::Recorder recorder;
    CaptureRules rules = default_capture_rules();
    // The floor becomes 1024 bytes, and the size of 10 set below falls under it.
    rules.capture_min_kb = 1;
    Message m = download("https://files.test/report.pdf?x=1");
    m.size = 10;
    HostAnswer a = handle_browser_message(m, rules, recorder.links());
    EXPECT_EQ(
        write_host_answer(a),
        R"x({"ok":false,"error":"left to the browser by Options (Small)","why":"options","declined":"small"})x");
    EXPECT_TRUE(recorder.handed.empty());
    // An ASSERT, since the next check reads the first entry and must not run on an empty log.
    ASSERT_EQ(recorder.logged.size(), 1u);
    // The line names the file without its query "?x=1", then the site and the option that decided.
    EXPECT_EQ(
        recorder.logged[0],
        "browser integration: Google Chrome keeps report.pdf from files.test: it is smaller than Options > "
        "File types > Don't take files smaller than");
    m.is_private = true;
    // Emptied so that entry 0 below comes from the private download. at() throws if nothing was
    // logged: a line is still expected, but without the file's name.
    recorder.logged.clear();
    (void)handle_browser_message(m, rules, recorder.links());
    EXPECT_EQ(recorder.logged.at(0).find("report.pdf"), std::string::npos);
}

TEST(CaptureDecision, TheDispatchOrderPicksTheFirstKind) {
    struct Case {
        std::string body;
        std::function<void(const ipc::IpcRequest&)> check;  // none: nothing handed over
        // Compared as a beginning only, because some answers go on with more, such as the version
        // after a greeting.
        std::string answer_start;
    };
    // A body may fit more than one kind: "hello" wins over "declined", and a blank "hideSite" is
    // passed over for "showSite". A links part is read both as an object and as an array. Its
    // limits are tried one step outside: an underscore in the batch, index 2 of 2, and a count of
    // 257.
    std::vector<Case> cases = {
        {R"({"hello":true,"declined":{"why":"site"}})", nullptr, R"({"ok":true,"version")"},
        {R"({"hideSite":"  ","showSite":" v.test "})",
         [](const ipc::IpcRequest& r) { EXPECT_EQ(r.panel_show_site, "v.test"); }, R"({"ok":true})"},
        {R"({"openOptions":true,"page":"General"})",
         [](const ipc::IpcRequest& r) { EXPECT_EQ(r.show, "options:panels"); }, R"({"ok":true})"},
        {R"({"showDownload":"ftp://x","open":true})",
         [](const ipc::IpcRequest& r) { EXPECT_EQ(r, ipc::IpcRequest{}); }, R"({"ok":true})"},
        {R"({"excludeSite":" big.test "})",
         [](const ipc::IpcRequest& r) { EXPECT_EQ(r.exclude_site, "big.test"); }, R"({"ok":true})"},
        {R"({"links":["mailto:a@b.test"]})", nullptr,
         R"({"ok":false,"error":"no link KZO downloads","why":"refused"})"},
        {R"({"links":["mailto:a@b.test"],"linksPart":{"batch":"b-1","index":0,"count":2}})",
         [](const ipc::IpcRequest& r) { EXPECT_TRUE(r.links.empty()); }, R"({"ok":true})"},
        {R"({"linksPart":["b_1",0,2]})", nullptr,
         R"({"ok":false,"error":"a part of a page's links that doesn't fit")"},
        {R"({"linksPart":["b",2,2]})", nullptr,
         R"({"ok":false,"error":"a part of a page's links that doesn't fit")"},
        {R"({"linksPart":["b",0,257]})", nullptr,
         R"({"ok":false,"error":"a part of a page's links that doesn't fit")"},
        {R"({"url":"file:///etc/passwd"})", nullptr,
         R"({"ok":false,"error":"not an http(s) or ftp(s) URL","why":"refused"})"},
        {R"({"video":true,"url":"ftp://v.test/"})", nullptr, R"({"ok":false,"error":"not an http(s) page")"},
        {R"({"downloadAct":{"act":"jump","id":1}})", nullptr,
         R"({"ok":false,"error":"unknown action jump","why":"refused"})"},
        {R"({"videoLookup":{"page":"ftp://v.test/"}})", nullptr,
         R"({"ok":true,"lookup":{"state":"use-window"}})"},
        {R"({"url":"HTTPS://files.test/a.zip","filename":"C:\\dl\\b.zip","nameGuessed":false,"size":0,)"
         R"("finalUrl":"HTTPS://files.test/a.zip","pageUrl":"HTTP://x.test/","postType":"t","proxy":" socks5://h.test:+0080 ",)"
         R"("proxyPac":"function findproxyforurl(){}","title":"   "})",
         [](const ipc::IpcRequest& r) {
             // The name is what follows the last backslash. The fields expected to be missing each
             // break one rule: a final address equal to the first, size 0, an upper-case page
             // scheme, a post type without a post, a PAC text with the function's name in the
             // wrong case, and a blank title.
             EXPECT_EQ(r.name, "b.zip");
             EXPECT_FALSE(r.final_url);
             EXPECT_FALSE(r.size);
             EXPECT_FALSE(r.page_url);
             EXPECT_FALSE(r.post_type);
             // The spaces, the plus sign and the leading zeros are gone, as the proxy is put
             // together again from its parts.
             EXPECT_EQ(r.proxy, "socks5://h.test:80");
             EXPECT_FALSE(r.proxy_pac);
             EXPECT_FALSE(r.video_title);
             EXPECT_TRUE(r.browser_handoff);
         },
         R"({"ok":true})"},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so the count below is of this message alone.
        testing::Recorder recorder;
        auto m = read_message(c.body);
        ASSERT_TRUE(m) << c.body << ": " << m.error();
        HostAnswer a = handle_browser_message(std::move(*m), default_capture_rules(), recorder.links());
        EXPECT_TRUE(write_host_answer(a).starts_with(c.answer_start))
            << c.body << " -> " << write_host_answer(a);
        EXPECT_EQ(recorder.handed.size(), c.check ? 1u : 0u) << c.body;
        // EXPECT carries on after a failure, so the test for an empty list keeps handed[0] from
        // being read when nothing came.
        if (c.check && !recorder.handed.empty()) c.check(recorder.handed[0]);
    }
}

TEST(CaptureDecision, ProxiesInOneFormOrNone) {
    struct Case {
        std::string given;
        std::optional<std::string> taken;
    };
    // The scheme must be lower-case and one of the five known. The port runs from 1 to 65535, and
    // the host may have 253 characters, so 254 is one too many. A user name and password leave a
    // ':' and '@' in the host, which rules the proxy out.
    std::vector<Case> cases = {
        {"http://proxy.test:3128", "http://proxy.test:3128"},
        {" socks5h://[::1]:1080 ", "socks5h://[::1]:1080"},
        {"HTTP://proxy.test:3128", std::nullopt},
        {"socks://proxy.test:1080", std::nullopt},
        {"http://proxy.test", std::nullopt},
        {"http://proxy.test:0", std::nullopt},
        {"http://proxy.test:65536", std::nullopt},
        {"http://[]:80", std::nullopt},
        {"http://user:pw@proxy.test:80", std::nullopt},
        {"http://pro_xy.test:80", std::nullopt},
        {"http://" + std::string(254, 'a') + ":80", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(clean_proxy(c.given), c.taken) << c.given;
}

// The host's thirteen values as the program's test helper writes its own.
std::string host_values(const CaptureRules& r) {
    return kzo::testing::capture_values_json(r);
}

// A list long enough to be checked in stretches at once, laid out as the program writes it; `settings`
// the member's text.
std::string long_list(std::string_view settings) {
    // The settings come after the items, so a reader has to get past the whole list to reach them.
    // The file names hold bytes beyond ASCII, which makes the check of the encoding do real work.
    std::string text = "{\n  \"version\": 2,\n  \"items\": [";
    for (int i = 0; i < 36000; ++i) {
        text += i == 0 ? "\n    {" : ",\n    {";
        text +=
            "\n      \"id\": " + std::to_string(i + 1) + ",\n      \"url\": \"https://files.example.test/" +
            std::to_string(i) + ".zip\",\n      \"file_name\": \"caf\u00e9 \xc3\xa9t\xc3\xa9 " +
            std::to_string(i) + ".zip\",\n      \"size\": 1000000,\n      \"log\": [\n        [\n" +
            "          1741356000,\n          \"Added\"\n        ]\n      ],\n      \"done\": true\n    }";
    }
    return text + "\n  ],\n  \"settings\": " + std::string(settings) + "\n}\n";
}

// The program's positional form of its settings: every key's value in declaration order.
std::string settings_array(std::uint64_t capture_min_kb) {
    model::Settings s = model::default_settings();
    s.capture_min_kb = capture_min_kb;
    auto object = model::settings_to_value(s);
    // An EXPECT, as ASSERT returns without a value and so can't be used in a function that returns
    // one.
    EXPECT_TRUE(object);
    json::Elements values;
    // Position alone tells which key a value belongs to. A key without a value must still fill its
    // place, or the ones after it would move up by one.
    for (std::size_t i = 0; i < model::kSettingsKeyCount; ++i) {
        const std::string_view key = model::settings_key_name(i);
        const json::Value* value = object->find(key);
        // The one key never written is a switch, off; the keys written as absent are null.
        values.push_back(key == "torrent_associations" ? json::Value(false) : value ? *value : json::Value());
    }
    return json::to_text(json::Value::array(std::move(values)));
}

TEST(CaptureSettings, TheHostReadsTheFilesAsTheProgramDoes) {
    const std::string good =
        R"({"settings":{"capture_min_kb":500,"video_panel":false,"browsers":[["Opera",false],["Zen Browser",true]],)"
        R"("auto_types":"zip rar","torrent_handler":null,"excluded_addresses":["a.test/*"],"video_panel_scale":120}})";
    // Its floor of 7 differs from those in the main files, so a 7 in the result shows that the
    // backup was read.
    const std::string backup = R"({"settings":{"capture_min_kb":7,"torrent_handler":false}})";
    struct Case {
        std::string name;
        std::optional<std::string> main;
        std::optional<std::string> bak;
        std::string expect_fragment;
    };
    // A main file with a duplicate key, a wrong type or a cut end is given up whole for the
    // backup, even when the fault lies in a key the host doesn't use. A file that reads but has no
    // settings member is different: it gives the defaults, 0 and not the backup's 7. Without a
    // backup, a faulty file gives the defaults too.
    std::vector<Case> cases = {
        {"no file", std::nullopt, std::nullopt, R"("capture_min_kb":0)"},
        {"a good file", good, std::nullopt, R"("capture_min_kb":500)"},
        {"a byte-order mark", "\xef\xbb\xbf" + good, std::nullopt, R"("capture_min_kb":500)"},
        {"a duplicate key, a good backup", R"({"settings":{"capture_min_kb":1,"capture_min_kb":2}})", backup,
         R"("capture_min_kb":7)"},
        {"a wrong type, a good backup", R"({"settings":{"capture_min_kb":-1,"video_panel":false}})", backup,
         R"("torrent_handler":false)"},
        {"null auto types, no backup", R"({"settings":{"auto_types":null,"video_panel":false}})",
         std::nullopt, R"("video_panel":true)"},
        {"a former default list",
         R"({"settings":{"auto_types":"zip 7z 3gp aac ace aif apk arj asf avi bin bz2 exe )"
         R"(gz gzip img iso lzh m4a m4v mkv mov mp3 mp4 mpa mpe mpeg mpg msi msu ogg ogv pdf plj )"
         R"(pps ppt qt r0* r1* ra rar rm rmvb sea sit sitx tar tif tiff wav wma wmv z zip"}})",
         std::nullopt, R"("auto_types":"00* 3DM)"},
        {"a damaged main file, a good backup", good.substr(0, 40), good, R"("capture_min_kb":500)"},
        {"browsers as an object", R"({"settings":{"browsers":{"Opera":false}}})", std::nullopt,
         R"("browsers":[])"},
        {"no settings member", R"({"items":[]})", backup, R"("capture_min_kb":0)"},
        {"a wrong type outside the host's keys, a good backup",
         R"({"settings":{"capture_min_kb":3,"show_start_dialog":"yes"}})", backup, R"("capture_min_kb":7)"},
        {"the array form", R"({"settings":)" + settings_array(9) + "}", backup, R"("capture_min_kb":9)"},
    };
    // Long lists, whose downloads are checked in stretches at once: a fault anywhere in them makes the main
    // file one that does not read, as it does for the program.
    const std::string settings = good.substr(12, good.size() - 13);
    // The 12 characters cut from the front of `good` are {"settings": and the one cut from the end
    // is the outer brace, which leaves the settings object alone.
    const std::string whole = long_list(settings);
    // Guards the size the long cases rely on: 8 MiB over 36,000 items is about 233 bytes for each.
    ASSERT_GT(whole.size(), std::size_t{8} << 20);
    std::string bad_byte = whole;
    // 0xFF occurs nowhere in valid UTF-8. The three faults are set at different eighths of the
    // text, far from its start and from the settings.
    bad_byte[bad_byte.find("caf", whole.size() * 5 / 8)] = '\xff';
    std::string no_comma = whole;
    // Takes out just the comma between two items; the line break and brace that follow stay.
    no_comma.erase(no_comma.find(",\n    {", whole.size() * 3 / 8), 1);
    std::string too_deep = whole;
    // Ten digits give way to 130 opening and 130 closing brackets. They balance, so the depth is
    // the only fault.
    too_deep.replace(too_deep.find("1741356000", whole.size() * 7 / 8), 10,
                     std::string(130, '[') + std::string(130, ']'));
    cases.push_back({"a long list", whole, backup, R"("capture_min_kb":500)"});
    cases.push_back({"a long list with a bad byte late in it", bad_byte, backup, R"("capture_min_kb":7)"});
    cases.push_back({"a long list with a comma missing", no_comma, backup, R"("capture_min_kb":7)"});
    cases.push_back({"a long list nested too deep near its end", too_deep, backup, R"("capture_min_kb":7)"});
    // The last 40 characters reach back into the settings object, so the text ends in the middle
    // of it.
    cases.push_back(
        {"a long list cut short", whole.substr(0, whole.size() - 40), backup, R"("capture_min_kb":7)"});
    for (const Case& c : cases) {
        kzo::testing::TempDir dir("nmhost-settings");
        auto list = dir.path() / "downloads.json";
        // With no text for it the file isn't written at all, which is not the same case as an
        // empty file.
        if (c.main) {
            ASSERT_TRUE(platform::write_text_file(list, *c.main));
        }
        if (c.bak) {
            ASSERT_TRUE(platform::write_text_file(dir.path() / "downloads.json.bak", *c.bak));
        }
        std::string host = host_values(read_capture_rules_at(list));
        // The program's own reader gives the expected values. The fragment below is needed as
        // well, since both could agree on a wrong value.
        EXPECT_EQ(host, kzo::testing::program_capture_values(list)) << c.name;
        EXPECT_NE(host.find(c.expect_fragment), std::string::npos) << c.name << ": " << host;
    }
}

// The host keeps its last answer only while the files are the same: a list put in place by the program's
// safe save (even at once and of the same size), a backup taken over, a file gone, are all seen.
TEST(CaptureSettings, AChangedListIsReadAgain) {
    kzo::testing::TempDir dir("nmhost-settings-change");
    const auto list = dir.path() / "downloads.json";
    const auto settings_with = [](int kb) {
        return R"({"settings":{"capture_min_kb":)" + std::to_string(kb) + "}}";
    };
    ASSERT_TRUE(safesave::save_file(list, settings_with(111)));
    EXPECT_EQ(read_capture_rules_at(list).capture_min_kb, 111u);
    // Nothing changed since the line before, so the kept answer has to give the same value.
    EXPECT_EQ(read_capture_rules_at(list).capture_min_kb, 111u);
    ASSERT_TRUE(safesave::save_file(list, settings_with(222)));  // same size, replaced at once
    EXPECT_EQ(read_capture_rules_at(list).capture_min_kb, 222u);
    ASSERT_TRUE(safesave::save_file(dir.path() / "downloads.json.bak", settings_with(333)));
    // The main file no longer parses and the backup has appeared since the last reading: 333 can
    // come only from the backup.
    ASSERT_TRUE(platform::write_text_file(list, "{damaged"));
    EXPECT_EQ(read_capture_rules_at(list).capture_min_kb, 333u);
    std::filesystem::remove(list);
    std::filesystem::remove(dir.path() / "downloads.json.bak");
    // With both files gone the host must fall back to the defaults, not to the 333 it read last.
    EXPECT_EQ(read_capture_rules_at(list).capture_min_kb, default_capture_rules().capture_min_kb);
}

TEST(CaptureRulesText, SitesOfAddresses) {
    // User name, password, brackets and port all go; the next line also loses its upper case and
    // the dot at the end of the host.
    EXPECT_EQ(site_of_address("https://user:pw@[2001:db8::1]:8443/x"), "2001:db8::1");
    EXPECT_EQ(site_of_address("http://Host.Test.:81/?q"), "host.test");
    EXPECT_EQ(site_of_address("no-scheme.test/a"), "no-scheme.test");
    EXPECT_TRUE(wildcard_match("a*b*c", "axxbyyc"));
    EXPECT_FALSE(wildcard_match("a*b*c", "axxcyyb"));
    EXPECT_TRUE(wildcard_match("*", ""));
    // Needs at least four characters: "ab" and "ba" may not share the one b of "aba".
    EXPECT_FALSE(wildcard_match("ab*ba", "aba"));
}

// A host is started for each connection of the browser: the next one answers from the reading the last one
// kept beside the list while none of the files changed, and reads the list again once one did.
TEST(CaptureSettings, TheNextHostAnswersFromTheKeptReading) {
    kzo::testing::TempDir dir("nmhost-settings-kept");
    const auto list = dir.path() / "downloads.json";
    // Another spelling of the same file: this process's own memory of the last answer does not hold for it.
    const auto same_list = dir.path() / "." / "downloads.json";
    const auto kept = dir.path() / std::string(kHostReadingFileName);
    ASSERT_TRUE(safesave::save_file(list, R"({"settings":{"capture_min_kb":111}})"));
    EXPECT_EQ(read_capture_rules_at(list).capture_min_kb, 111u);
    auto text = platform::read_file(kept);
    ASSERT_TRUE(text);
    const std::size_t at = text->find("\"capture_min_kb\":111");
    ASSERT_NE(at, std::string::npos) << *text;
    // The 20 characters are the key in its quotes, the colon and three digits. The list still says
    // 111, so a reading of 444 can only come from the kept file.
    text->replace(at, 20, "\"capture_min_kb\":444");
    ASSERT_TRUE(safesave::save_file(kept, *text));
    EXPECT_EQ(read_capture_rules_at(same_list).capture_min_kb, 444u) << "the list itself was not read";

    // The kept reading still says 444, but it belongs to a list that has since been replaced, so
    // it no longer counts.
    ASSERT_TRUE(safesave::save_file(list, R"({"settings":{"capture_min_kb":222}})"));
    EXPECT_EQ(read_capture_rules_at(list).capture_min_kb, 222u);
    ASSERT_TRUE(platform::write_text_file(kept, "{damaged"));
    // A third spelling, again to get past this process's memory: the damaged reading has to be
    // noticed and the list read in its place.
    const auto third = dir.path() / "." / "." / "downloads.json";
    EXPECT_EQ(read_capture_rules_at(third).capture_min_kb, 222u);
    // The reading is put in place whole, with nothing left beside it.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"downloads.json", std::string(kHostReadingFileName)}));
    // The damaged reading was replaced by a new one. If the file can't be read, the empty text
    // makes the check fail.
    EXPECT_NE(platform::read_file(kept).value_or("").find("\"capture_min_kb\":222"), std::string::npos);
}

}  // namespace
}  // namespace kzo::nmhost

/*
 * Checks what reading a settings record accepts, what it fills in and how it refuses. Most tests
 * pass JSON text through read() or read_ok() and compare the result with default_settings() or
 * with stored_defaults(), which differs from it in one key. The accepted inputs are tables of text
 * and check, run by read_each(); the refused ones are a table of text and exact message with its
 * line and column. array_form() and sample_settings() build the array form of a full record, so
 * that object, array, text and value input can be held against each other.
 */
#include "model/settings_file/settings_json.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "json/error_reason.hpp"
#include "json/reader.hpp"
#include "model/builtin_lists.hpp"

using namespace kzo;
using model::Settings;

namespace {

std::expected<Settings, json::Error> read(std::string_view text) {
    return model::read_settings_json(text);
}

// For input that must read. It uses EXPECT because gtest's ASSERT macros return without a value
// and so cannot stand in a function that returns one. After a failed read the test goes on with a
// plain Settings{}, and the failure is already recorded with the text and the error.
Settings read_ok(std::string_view text) {
    auto r = read(text);
    EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().text());
    return r ? *r : Settings{};
}

// What a stored record without any keys reads as. tray_panel is true in default_settings() but
// false when a file does not name it, so comparing a read result with default_settings() directly
// would fail on that key.
Settings stored_defaults() {
    Settings s = model::default_settings();
    s.tray_panel = false;
    return s;
}

// Values for a record that was not read from a file. Changing one of them also changes what a
// stored record gets for a key it lacks, since the reads below are compared with these defaults.
TEST(SettingsDefaults, HoldTheDocumentedValues) {
    Settings s = model::default_settings();
    EXPECT_FALSE(s.speed_limit_on);
    EXPECT_EQ(s.speed_limit_kb, 10u);
    EXPECT_EQ(s.global_limit_kb, 500u);
    EXPECT_EQ(s.max_connections, 8u);
    EXPECT_EQ(s.categories_width, 143u);
    EXPECT_EQ(s.preview_width, 260u);
    EXPECT_EQ(s.branches, (std::array<bool, 4>{true, false, false, false}));
    EXPECT_EQ(s.theme, "classic");
    EXPECT_EQ(s.limits_mb, 200u);
    EXPECT_EQ(s.limits_hours, 5u);
    // The one default that a read does not share: "{}" gives false here.
    EXPECT_TRUE(s.tray_panel);
    EXPECT_TRUE(s.show_hide_hotkey.empty());
    EXPECT_TRUE(s.allowed_certs.empty());
    EXPECT_FALSE(s.torrent_associations);
    EXPECT_EQ(s.dns_provider, "cloudflare");
    EXPECT_EQ(s.remote_port, 8463u);
    EXPECT_EQ(s.torrent_upload_kb, 100u);
    EXPECT_EQ(s.torrent_stop_ratio, 200u);
    EXPECT_EQ(s.torrent_stop_minutes, 1440u);
    EXPECT_EQ(s.test_archives_gb, 4u);
    EXPECT_EQ(s.grabber_depth, 3u);
    EXPECT_EQ(s.proxy_kind, model::ProxyKind::Http);
    EXPECT_TRUE(s.debrid_on && s.ftp_passive && s.proxy_from_browser && s.proxy_remote_dns);
    EXPECT_TRUE(s.torrent_incoming && s.torrent_upnp && s.torrent_utp && s.torrent_dht);
    EXPECT_FALSE(s.torrent_lsd);
    EXPECT_TRUE(s.torrent_stop_idle && s.video_chapters && s.video_cover && s.update_check);
    // Each of the four events starts with its sound off and no sound file named.
    for (const auto& sound : s.sounds) EXPECT_EQ(sound, (model::EventSound{false, ""}));
    // The nine keys that accept null are all absent.
    EXPECT_FALSE(s.complete_snoozed_until || s.window || s.view || s.renderer || s.window_system ||
                 s.interface_font || s.language || s.torrent_handler || s.drop_target_pos);
    // Fatal, because front() and back() below must not be called on an empty list.
    ASSERT_EQ(s.browsers.size(), 12u);
    EXPECT_EQ(s.browsers.front(), (model::NamedSwitch{"Apple Safari", true}));
    EXPECT_EQ(s.browsers.back(), (model::NamedSwitch{"Zen Browser", true}));
    EXPECT_EQ(s.auto_types, model::kBuiltinAutoTypes);
    EXPECT_EQ(s.excluded_sites, model::kBuiltinExcludedSites);
    EXPECT_FALSE(s.regional.custom);
}

// An empty object and an empty array mean the same: nothing is set. Unknown keys are passed over
// whatever they hold, and "Theme" with a capital is one of them, so its nested value is not taken
// for a bad theme.
TEST(SettingsRead, EmptyFormsGiveTheDefaultsWithTheTrayPanelOff) {
    EXPECT_EQ(read_ok("{}"), stored_defaults());
    EXPECT_EQ(read_ok(" [ ] "), stored_defaults());
    EXPECT_EQ(read_ok(R"({"Theme": {"deep": [1, [2, {"x": null}]]}, "other": 5})"), stored_defaults());
}

// A missing torrent_lsd reads as false, and torrent_dht beside it does not change that. Only an
// explicit true switches it on.
TEST(SettingsRead, LocalDiscoveryIsOnOnlyWhereTheFileSaysSo) {
    const struct {
        std::string_view text;
        bool lsd;
    } cases[] = {
        {"{}", false},
        {R"({"torrent_dht": true})", false},
        {R"({"torrent_lsd": true})", true},
        {R"({"torrent_lsd": false})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(read_ok(c.text).torrent_lsd, c.lsd) << c.text;
}

// In the array form an element's position stands in for its key: the first is speed_limit_on, the
// second speed_limit_kb, the third limiter_on_startup. Elements missing at the end are treated
// like missing keys, so tray_panel is off here as well.
TEST(SettingsRead, ArrayFormFillsKeysInDeclarationOrder) {
    Settings one = read_ok("[true]");
    Settings expected = stored_defaults();
    expected.speed_limit_on = true;
    EXPECT_EQ(one, expected);

    // expected carries speed_limit_on over from the first half, so only the two further keys are
    // added to it.
    Settings three = read_ok("[true, 77, true]");
    expected.speed_limit_kb = 77;
    expected.limiter_on_startup = true;
    EXPECT_EQ(three, expected);
}

// Builds the array form of a record from its object form, key by key in declaration order.
json::Value array_form(const Settings& s, bool torrent_associations) {
    // The written object never holds torrent_associations, which is why its value comes in as a
    // parameter of its own.
    auto object = model::settings_to_value(s);
    EXPECT_TRUE(object.has_value());
    json::Value array = json::Value::array();
    // Each index must push exactly one element, even when the object lacks the key. Skipping one
    // would shift all later values: without an element for index 115, the value of
    // torrent_incoming would be read as torrent_associations.
    for (std::size_t i = 0; i < model::kSettingsKeyCount; ++i) {
        std::string_view key = model::settings_key_name(i);
        const json::Value* member = object->find(key);
        if (key == "torrent_associations")
            array.push(json::Value(torrent_associations));
        else
            array.push(member ? *member : json::Value());
    }
    return array;
}

// A record with values of many shapes: negative numbers, enumerations, optional values, lists, and
// records within lists. The site rule's proxy is present but empty, which must not come back as an
// absent one. The rule's password and the account's secret are left empty. torrent_associations is
// not set, as the object form would drop it; the caller adds it.
Settings sample_settings() {
    Settings s = model::default_settings();
    s.speed_limit_on = true;
    s.complete_snoozed_until = -3;
    s.window = model::WindowRect{-8, -8, 1936, 1056};
    // Filtered by custom category 4; the last member is the queue number, which stays 0 for kinds
    // other than Queue.
    s.view = model::ViewFilter{model::ViewFilter::Kind::Unfinished, model::CategoryKind::custom(4), 0};
    s.renderer = model::RendererKind::Vulkan;
    s.window_system = model::WindowSystem::Wayland;
    s.interface_font = "/usr/share/fonts/a.ttf";
    s.language = "de";
    s.tray_panel = true;
    s.regional = model::Regional{true, model::DateOrder::Ymd, false, 200};
    s.category_dirs = {{"Music", "/m"}};
    s.conn_exceptions = {{"*.example.org", 3}};
    s.site_rules = {model::SiteRule{"a.example", "UA", true, {{"X-A", "1"}}, std::string(), "u", ""}};
    s.proxy_kind = model::ProxyKind::Socks4;
    s.allowed_certs = {model::AllowedCert{"h", 8443, "ab", model::CertProblem::Revoked}};
    s.debrid_accounts = {model::DebridAccount{7, model::DebridService::TorBox, false, "me", "ok", ""}};
    s.sounds[model::kSoundFailed] = {true, "/s.wav"};
    s.torrent_handler = false;
    s.update_checked = -5;
    s.custom_categories = {model::CustomCategory{3, "Books", "EPUB", std::nullopt}};
    s.builtin_categories = {model::BuiltinEdit{{model::Category::Music, 0}, std::nullopt, "MP3", true}};
    s.drop_target_pos = model::ScreenPoint{-50, 20};
    s.video_subs = model::Subs{{"en", "de"}, true, false};
    s.cnl_sites = {{"site", false}};
    return s;
}

// Sends the same 160 elements through both entrances, as text and as a value, and expects the same
// record from each. A key that is read into the wrong member, or written and read differently,
// makes the comparison fail.
TEST(SettingsRead, ArrayOf160ElementsSetsEveryKey) {
    Settings s = sample_settings();
    json::Value array = array_form(s, true);
    // Set only after array_form() was called, to match the true handed over there; the array is
    // what carries it into the read.
    s.torrent_associations = true;
    std::string text = json::to_text(array);
    EXPECT_EQ(read_ok(text), s);
    auto from_value = model::settings_from_json_value(array);
    ASSERT_TRUE(from_value.has_value()) << from_value.error().message;
    EXPECT_EQ(*from_value, s);

    // A 161st element fails, whatever it holds.
    array.push(json::Value(true));
    // The two entrances notice the extra element differently. The text reader stops at it and can
    // name the place, while the value reader knows the whole length and reports 161.
    auto too_long = read(json::to_text(array));
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error().message, "trailing characters");
    EXPECT_TRUE(too_long.error().at.has_value());
    auto too_long_value = model::settings_from_json_value(array);
    ASSERT_FALSE(too_long_value.has_value());
    EXPECT_EQ(too_long_value.error().message, "invalid length 161, expected fewer elements in array");
}

// Index 43 is tray_panel. With 44 elements the last one decides; with 43 it is missing and reads
// as off, although the default record it was built from has it on.
TEST(SettingsRead, TrayPanelComesFromThe44thElement) {
    json::Value array = array_form(model::default_settings(), false);
    // items refers to the array's own storage, so each resize below changes what the next read
    // sees.
    json::Elements& items = *array.if_array();
    items.resize(44);
    items[43] = json::Value(true);
    EXPECT_TRUE(model::settings_from_array(array)->tray_panel);
    // Cuts off just the element set above; all the others stay as they were.
    items.resize(43);
    EXPECT_FALSE(model::settings_from_array(array)->tray_panel);
}

// One input that must fail, with the complete message. The comparison is exact, so a change of
// wording or of the place counted breaks a row.
struct Refusal {
    std::string_view text;
    std::string_view error;  // with " at line L column C"
};

// Columns count the bytes consumed on the line: a scalar's last byte, the byte before an array's or an
// object's opening bracket, a key's closing quote.
const Refusal kRefusals[] = {
    {"null", "invalid type: null, expected struct Settings at line 1 column 4"},
    {"\"x\"", "invalid type: string \"x\", expected struct Settings at line 1 column 3"},
    {R"({"speed_limit_on": null})", "invalid type: null, expected a boolean at line 1 column 23"},
    {R"({"max_connections": 8.0})", "invalid type: floating point `8.0`, expected u32 at line 1 column 23"},
    {R"({"max_connections": "8"})", "invalid type: string \"8\", expected u32 at line 1 column 23"},
    {R"({"max_connections": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 22"},
    {R"({"speed_limit_kb": 10.0})", "invalid type: floating point `10.0`, expected u64 at line 1 column 23"},
    {R"({"interface_size": 70000})", "invalid value: integer `70000`, expected u16 at line 1 column 24"},
    {R"({"remote_port": 70000})", "invalid value: integer `70000`, expected u16 at line 1 column 21"},
    {R"({"duplicate_action": 256})", "invalid value: integer `256`, expected u8 at line 1 column 24"},
    {R"({"grabber_depth": 300})", "invalid value: integer `300`, expected u8 at line 1 column 21"},
    {R"({"proxy_mode": 256})", "invalid value: integer `256`, expected u8 at line 1 column 18"},
    {R"({"theme": null})", "invalid type: null, expected a string at line 1 column 14"},
    {R"({"proxy_port": 8080})", "invalid type: integer `8080`, expected a string at line 1 column 19"},
    {R"({"update_checked": 1.0})", "invalid type: floating point `1.0`, expected i64 at line 1 column 22"},
    {R"({"torrent_stop_ratio": 1.5})",
     "invalid type: floating point `1.5`, expected u32 at line 1 column 26"},
    {"{\"theme\": \"a\",\n \"x\": 1,\n \"theme\": \"a\"}", "duplicate field `theme` at line 3 column 8"},
    {R"({"window": [10, 20, 800]})", "invalid length 3, expected an array of length 4 at line 1 column 24"},
    {R"({"window": 5})", "invalid type: integer `5`, expected an array of length 4 at line 1 column 12"},
    {R"({"branches": [true, false, false, false, true]})", "trailing characters at line 1 column 42"},
    {R"({"branches": [true, false, false]})",
     "invalid length 3, expected an array of length 4 at line 1 column 33"},
    {R"({"branches": null})", "invalid type: null, expected an array of length 4 at line 1 column 17"},
    {R"({"window_system": "X11"})", "unknown variant `X11`, expected `x11` or `wayland` at line 1 column 23"},
    {R"({"renderer": "gl"})",
     "unknown variant `gl`, expected one of `opengl`, `direct3d`, `vulkan`, `metal` at line 1 column 17"},
    {R"({"proxy_kind": "SOCKS5"})",
     "unknown variant `SOCKS5`, expected one of `http`, `https`, `socks5`, `socks4` at line 1 column 23"},
    {R"({"proxy_kind": null})", "expected value at line 1 column 19"},
    {R"({"proxy_kind": 3})", "expected value at line 1 column 16"},
    {R"({"browsers": {"Opera": true}})", "invalid type: map, expected a sequence at line 1 column 13"},
    {R"({"browsers": [["Opera"]]})", "invalid length 1, expected a tuple of size 2 at line 1 column 23"},
    {R"({"browsers": [["Opera", 1]]})", "invalid type: integer `1`, expected a boolean at line 1 column 25"},
    {R"({"browsers": [["Opera", true, 1]]})", "trailing characters at line 1 column 31"},
    {R"({"cnl_sites": {}})", "invalid type: map, expected a sequence at line 1 column 14"},
    {R"({"conn_exceptions": {"a": 2}})", "invalid type: map, expected a sequence at line 1 column 20"},
    {R"({"conn_exceptions": [["a", -1]]})", "invalid value: integer `-1`, expected u32 at line 1 column 29"},
    {R"({"site_logins": [["a", "b"]]})", "invalid length 2, expected a tuple of size 3 at line 1 column 27"},
    {R"({"regional": {"order": "DMY"}})",
     "unknown variant `DMY`, expected one of `dmy`, `mdy`, `ymd` at line 1 column 28"},
    {R"({"regional": null})", "invalid type: null, expected struct Regional at line 1 column 17"},
    {R"({"regional": {"week_start": 256}})", "invalid value: integer `256`, expected u8 at line 1 column 31"},
    {R"({"view": "Cat"})", "invalid type: unit variant, expected newtype variant at line 1 column 14"},
    {R"({"view": {"Cat": null}})", "expected value at line 1 column 21"},
    {R"({"view": {"Queue": -1}})", "invalid value: integer `-1`, expected usize at line 1 column 21"},
    {R"({"view": {"Queue": 1, "All": null}})", "expected value at line 1 column 27"},
    {R"({"view": {"Latest": null}})",
     "unknown variant `Latest`, expected one of `All`, `Cat`, `Unfinished`, `Finished`, `Queue` at line 1 "
     "column 18"},
    {R"({"interface_font": 3})", "invalid type: integer `3`, expected path string at line 1 column 20"},
    {R"({"sounds": [[false, ""], [false, ""], [false, ""]]})",
     "invalid length 3, expected an array of length 4 at line 1 column 50"},
    {R"({"sounds": [[true], [false, ""], [false, ""], [false, ""]]})",
     "invalid length 1, expected a tuple of size 2 at line 1 column 18"},
    {R"({"sounds": [{}, [false, ""], [false, ""], [false, ""]]})",
     "invalid type: map, expected a tuple of size 2 at line 1 column 12"},
    {R"({"drop_target_pos": [10, 20, 30]})", "trailing characters at line 1 column 30"},
    {R"({"drop_target_pos": [1.5, 2]})",
     "invalid type: floating point `1.5`, expected i32 at line 1 column 24"},
    {R"({"drop_target_pos": [10]})", "invalid length 1, expected a tuple of size 2 at line 1 column 24"},
    {R"({"custom_categories": [{"name": "a", "types": "b"}]})", "missing field `id` at line 1 column 50"},
    {R"({"custom_categories": [[1, "a", "b"]]})",
     "invalid length 3, expected struct CustomCategory with 4 elements at line 1 column 36"},
    {R"({"builtin_categories": [{"name": "x"}]})", "missing field `category` at line 1 column 37"},
    {R"({"builtin_categories": [[]]})",
     "invalid length 0, expected struct BuiltinEdit with 4 elements at line 1 column 26"},
    {R"({"builtin_categories": [{"category": "Custom"}]})",
     "invalid type: unit variant, expected newtype variant at line 1 column 45"},
    {R"({"builtin_categories": [{"category": {"Custom": null}}]})",
     "invalid type: null, expected u32 at line 1 column 52"},
    {R"({"builtin_categories": [{"category": {"Custom": -1}}]})",
     "invalid value: integer `-1`, expected u32 at line 1 column 50"},
    {R"({"builtin_categories": [{"category": {"General": 1}}]})",
     "invalid type: integer `1`, expected unit at line 1 column 50"},
    {R"({"builtin_categories": [{"category": "general"}]})",
     "unknown variant `general`, expected one of `General`, `Compressed`, `Documents`, `Music`, `Programs`, "
     "`Video`, `Torrents`, `Custom` at line 1 column 46"},
    {R"({"video_subs": null})", "invalid type: null, expected struct Subs at line 1 column 19"},
    {R"({"video_subs": ["en"]})", "invalid type: string \"en\", expected a sequence at line 1 column 20"},
    {R"({"debrid_accounts": [[1, "TorBox", true, "", "", "", 7]]})",
     "trailing characters at line 1 column 54"},
    {R"({"debrid_accounts": [{"service": "alldebrid"}]})",
     "unknown variant `alldebrid`, expected one of `RealDebrid`, `AllDebrid`, `Premiumize`, `TorBox`, "
     "`MegaDebrid` at line 1 column 44"},
    {R"({"debrid_accounts": [{"service": null}]})", "expected value at line 1 column 37"},
    {R"({"debrid_accounts": [{"id": -1}]})", "invalid value: integer `-1`, expected u64 at line 1 column 30"},
    {R"({"debrid_accounts": [null]})",
     "invalid type: null, expected struct DebridAccount at line 1 column 25"},
    {R"({"allowed_certs": [["h", 8443]]})",
     "invalid length 2, expected struct AllowedCert with 4 elements at line 1 column 30"},
    {R"({"allowed_certs": [{"host": "h", "sha256": "x"}]})", "missing field `port` at line 1 column 47"},
    {R"({"allowed_certs": [{"host": "h", "port": 70000, "sha256": "x"}]})",
     "invalid value: integer `70000`, expected u16 at line 1 column 46"},
    {R"({"allowed_certs": [{"host": "h", "port": 1, "sha256": "x", "problem": "Expired"}]})",
     "unknown variant `Expired`, expected one of `expired`, `not_yet_valid`, `untrusted`, `wrong_name`, "
     "`revoked`, `not_for_websites`, `other` at line 1 column 79"},
    {R"({"site_rules": [{"site": 5}]})", "invalid type: integer `5`, expected a string at line 1 column 26"},
    {R"({"site_rules": [{"user_agent": null}]})",
     "invalid type: null, expected a string at line 1 column 35"},
    {R"({"site_rules": [5]})", "invalid type: integer `5`, expected struct SiteRule at line 1 column 17"},
    {R"({"site_rules": [["a", "b", false, [], null, "", "", 1]]})",
     "trailing characters at line 1 column 53"},
};

TEST(SettingsRead, RefusalsCarryTheirTextAndPlace) {
    for (const Refusal& c : kRefusals) {
        auto r = read(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error().text(), c.error) << c.text;
        // Each but an unknown variant's (a message of its own) carries the refusal it reads as.
        if (c.error.starts_with("unknown variant")) continue;
        // A refusal with a kind of its own can be told apart by code without parsing its text. The
        // kind and the message must not drift apart, so the English built from the reason has to
        // equal the message.
        EXPECT_NE(r.error().reason.kind, json::ErrorKind::Other) << c.text;
        EXPECT_EQ(json::reason_english(r.error().reason), r.error().message) << c.text;
    }
}

// Syntax errors anywhere, unknown keys' values included, fail the read with the reader's own text.
TEST(SettingsRead, MalformedJsonFailsEvenInsideUnknownKeys) {
    // Covers commas with nothing after them, a missing colon, text after the end, empty input, an
    // unclosed object and a key that is not a string. A value under an unknown key is skipped but
    // still parsed, so "x": [1,] fails as well.
    for (std::string_view text : {R"({"theme": "a",})", R"({"x": [1,]})", R"({"x" 1})", R"({"theme": "a"} x)",
                                  R"([true,])", "", "{", R"({1: true})"}) {
        auto r = read(text);
        ASSERT_FALSE(r.has_value()) << text;
        // Even empty input must name a place, so a caller can show one for each of these errors.
        EXPECT_TRUE(r.error().at.has_value()) << text;
    }
}

TEST(SettingsRead, NestingIsLimitedToTheDocumentBudget) {
    // levels must be at least 1, as levels - 1 is unsigned and would wrap at 0. For 3 it gives
    // {"x": [[]]}: one object and two arrays.
    auto nested = [](std::size_t levels) {
        // The settings object is the first level; the unknown key's arrays the rest.
        return "{\"x\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    // 127 levels, the object and 126 arrays, are the most that read; one more array is refused,
    // although it sits under an unknown key.
    EXPECT_TRUE(read(nested(127)).has_value());
    auto too_deep = read(nested(128));
    ASSERT_FALSE(too_deep.has_value());
    EXPECT_NE(too_deep.error().message.find("recursion limit"), std::string::npos);
    // Inside a list file the list file's own object is one of the levels.
    EXPECT_FALSE(model::read_settings_json(nested(127), 1).has_value());
    // The second argument counts the levels already open around the settings. With 1 outside, 126
    // of its own reach 127 and pass, while the 127 refused above would make 128.
    EXPECT_TRUE(model::read_settings_json(nested(126), 1).has_value());
}

// One input that must read, paired with the check on its result. The check returns nothing, so it
// may use ASSERT; that leaves the check alone, and read_each() goes on with the next case.
struct Accepted {
    std::string_view text;
    std::function<void(const Settings&)> check;
};

void read_each(const std::vector<Accepted>& cases) {
    for (const Accepted& c : cases) {
        // Names the input in each failure inside the check, which would otherwise point only at a
        // line in one of the tables.
        SCOPED_TRACE(c.text);
        c.check(read_ok(c.text));
    }
}

// Nulls, enumerations written as objects, and the view's shapes.
const std::vector<Accepted>& null_and_enum_cases() {
    // The table is built on the first call and lives until the program ends, so handing out a
    // reference to it is sound.
    static const std::vector<Accepted> cases = {
        {R"({"window": null, "language": null, "torrent_handler": null, "renderer": null, "window_system": null})",
         [](const Settings& s) {
             // null is how a file says that an optional key has no value; it reads the same as
             // leaving the key out.
             EXPECT_FALSE(s.window || s.language || s.torrent_handler || s.renderer || s.window_system);
         }},
        {R"({"window": [-8, -8, 1936, 1056]})",
         [](const Settings& s) {
             // Left and top may be negative; all four elements are signed 32-bit numbers.
             EXPECT_EQ(s.window, (model::WindowRect{-8, -8, 1936, 1056}));
         }},
        {R"({"Speed_limit_on": "anything", "speed_limit_on": true})",
         [](const Settings& s) { EXPECT_TRUE(s.speed_limit_on); }},
        {R"({"view": "All"})",
         [](const Settings& s) { EXPECT_EQ(s.view->kind, model::ViewFilter::Kind::All); }},
        {R"({"view": {"Unfinished": null}})",
         [](const Settings& s) {
             // null in place of a category means that none is chosen, which is the same as the
             // bare name "Unfinished" would have no payload; the queue number stays 0.
             EXPECT_EQ(s.view, (model::ViewFilter{model::ViewFilter::Kind::Unfinished, std::nullopt, 0}));
         }},
        {R"({"view": {"Queue": 7}})", [](const Settings& s) { EXPECT_EQ(s.view->queue, 7u); }},
        {R"({"view": {"Cat": {"Custom": 3}}})",
         [](const Settings& s) { EXPECT_EQ(s.view->category, model::CategoryKind::custom(3)); }},
        {R"({"view": {"Finished": "Video"}})",
         [](const Settings& s) {
             // A category without a payload may be given by its bare name, here "Video"; its
             // number is then 0. Only Custom carries one.
             EXPECT_EQ(s.view, (model::ViewFilter{model::ViewFilter::Kind::Finished,
                                                  model::CategoryKind{model::Category::Video, 0}, 0}));
         }},
        {R"({"renderer": {"metal": null}})",
         [](const Settings& s) { EXPECT_EQ(s.renderer, model::RendererKind::Metal); }},
        {R"({"proxy_kind": {"socks4": null}})",
         [](const Settings& s) { EXPECT_EQ(s.proxy_kind, model::ProxyKind::Socks4); }},
    };
    return cases;
}

// The old built-in user agent, surrounding space aside, reads as the default; any other text is kept.
const std::vector<Accepted>& user_agent_cases() {
    // Two texts equal the old one once spaces and a line feed at the ends are taken off, and read
    // as empty. The third has rv:12.0 and the fourth starts with "X ", so neither matches. The
    // fourth keeps its full length: 61 characters of the old text and 2 in front make 63.
    static const std::vector<Accepted> cases = {
        {R"({"user_agent": "  Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko "})",
         [](const Settings& s) { EXPECT_EQ(s.user_agent, ""); }},
        {R"({"user_agent": "Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko\n"})",
         [](const Settings& s) { EXPECT_EQ(s.user_agent, ""); }},
        {R"({"user_agent": " Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:12.0) like Gecko "})",
         [](const Settings& s) {
             // The trimming serves the comparison only: a text that is kept also keeps its spaces
             // at both ends.
             EXPECT_EQ(s.user_agent, " Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:12.0) like Gecko ");
         }},
        {R"({"user_agent": "X Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko"})",
         [](const Settings& s) { EXPECT_EQ(s.user_agent.size(), 63u); }},
    };
    return cases;
}

// Numbers out of their meaningful range are kept as stored and read through their effective value.
const std::vector<Accepted>& number_cases() {
    // The reader refuses only what does not fit the member's type. 7 fits u8 and is kept although
    // no proxy mode has that number, while 256 is refused in the table of refusals.
    static const std::vector<Accepted> cases = {
        {R"({"extract_subfolder": 7, "proxy_mode": 7, "dns_mode": 9, "duplicate_action": 200})",
         [](const Settings& s) {
             // The stored number is left alone, so saving the record again does not lose a value
             // this program has no meaning for.
             EXPECT_EQ(s.extract_subfolder, 7u);
             // Code that acts on these settings goes through the effective_ functions, which give
             // a known choice for any stored number: 7, 7, 9 and 200 become WhenSeveral, Other,
             // System and Ask.
             EXPECT_EQ(model::effective_extract_subfolder(s), model::ExtractSubfolder::WhenSeveral);
             EXPECT_EQ(model::effective_proxy_mode(s), model::ProxyMode::Other);
             EXPECT_EQ(model::effective_dns_mode(s), model::DnsMode::System);
             EXPECT_EQ(model::effective_duplicate_action(s), model::DuplicateAction::Ask);
         }},
        {R"({"regional": {"week_start": 200}})",
         [](const Settings& s) {
             EXPECT_EQ(s.regional.week_start, 200u);
             // Days of the week are numbered 0 to 6, so 200 must be brought below 7 before it is
             // used.
             EXPECT_LT(model::effective_week_start(s.regional), 7u);
         }},
        {R"({"regional": [true]})", [](const Settings& s) { EXPECT_TRUE(s.regional.custom); }},
        {R"({"torrent_associations": true, "update_checked": -5})",
         [](const Settings& s) {
             // Never written, yet still read when a file holds it.
             EXPECT_TRUE(s.torrent_associations);
             EXPECT_EQ(s.update_checked, -5);
         }},
        {R"({"remote_port": 0, "capture_min_kb": 0})",
         [](const Settings& s) { EXPECT_EQ(s.remote_port, 0u); }},
        {R"({"drop_target_pos": [2147483647, -2147483648]})",
         [](const Settings& s) {
             // The limits of i32. The lower one is written as -2147483647 - 1 because C++ has no
             // negative literals, and 2147483648 on its own does not fit a 32-bit int.
             EXPECT_EQ(s.drop_target_pos, (model::ScreenPoint{2147483647, -2147483647 - 1}));
         }},
    };
    return cases;
}

// Records inside lists, each read from an object or from an array in declaration order.
const std::vector<Accepted>& list_cases() {
    // How many elements a short array needs depends on the record. ["Video"] is enough for a
    // built-in category, as name, types and the rest have defaults, while a custom category must
    // list all four and writes null for no folder.
    static const std::vector<Accepted> cases = {
        {R"({"builtin_categories": [{"category": "Music", "deleted": true}, ["Video"], {"category": {"Custom": 4}}]})",
         [](const Settings& s) {
             // Fatal, since the elements are reached by index below.
             ASSERT_EQ(s.builtin_categories.size(), 3u);
             EXPECT_EQ(s.builtin_categories[0],
                       (model::BuiltinEdit{{model::Category::Music, 0}, std::nullopt, std::nullopt, true}));
             // An array with only the category leaves name and types absent and deleted false,
             // just as an object with only that key would.
             EXPECT_EQ(s.builtin_categories[1],
                       (model::BuiltinEdit{{model::Category::Video, 0}, std::nullopt, std::nullopt, false}));
             EXPECT_EQ(s.builtin_categories[2].category, model::CategoryKind::custom(4));
         }},
        {R"({"custom_categories": [{"id": 1, "name": "a", "types": "b"}, [2, "c", "d", null]]})",
         [](const Settings& s) {
             ASSERT_EQ(s.custom_categories.size(), 2u);
             // In the object form the folder may simply be left out; the array form above needs
             // its null.
             EXPECT_FALSE(s.custom_categories[0].folder);
             EXPECT_EQ(s.custom_categories[1], (model::CustomCategory{2, "c", "d", std::nullopt}));
         }},
        {R"({"video_subs": {}})", [](const Settings& s) { EXPECT_EQ(s.video_subs, model::Subs{}); }},
        {R"({"video_subs": [["en"]]})",
         [](const Settings& s) { EXPECT_EQ(s.video_subs.langs, std::vector<std::string>{"en"}); }},
        {R"({"debrid_accounts": [{}, [5, "TorBox"], {"service": {"AllDebrid": null}}]})",
         [](const Settings& s) {
             ASSERT_EQ(s.debrid_accounts.size(), 3u);
             // An account may leave out every member, the service included; an empty object equals
             // a default-built account.
             EXPECT_EQ(s.debrid_accounts[0], model::DebridAccount{});
             EXPECT_EQ(s.debrid_accounts[1].id, 5u);
             EXPECT_EQ(s.debrid_accounts[1].service, model::DebridService::TorBox);
             // The array ends after the service, so enabled takes its default, which is true.
             EXPECT_TRUE(s.debrid_accounts[1].enabled);
             EXPECT_EQ(s.debrid_accounts[2].service, model::DebridService::AllDebrid);
         }},
        {R"({"allowed_certs": [["h", 8443, "abcd"], {"host": "H", "port": 1, "sha256": "x", "problem": {"revoked": null}}]})",
         [](const Settings& s) {
             // Host, port and sha256 are required in both forms. problem may be missing and then
             // reads as Other; it may also be given as an object with null, like other
             // enumerations.
             ASSERT_EQ(s.allowed_certs.size(), 2u);
             EXPECT_EQ(s.allowed_certs[0],
                       (model::AllowedCert{"h", 8443, "abcd", model::CertProblem::Other}));
             // The host keeps its case; reading does not fold it.
             EXPECT_EQ(s.allowed_certs[1].host, "H");
             EXPECT_EQ(s.allowed_certs[1].problem, model::CertProblem::Revoked);
         }},
        {R"({"site_rules": [{}, ["a", "UA"], {"proxy": null}, {"proxy": ""}]})",
         [](const Settings& s) {
             ASSERT_EQ(s.site_rules.size(), 4u);
             EXPECT_EQ(s.site_rules[0], model::SiteRule{});
             EXPECT_EQ(s.site_rules[1].site, "a");
             EXPECT_EQ(s.site_rules[1].user_agent, "UA");
             // null and the empty text are different answers: the first leaves the rule without a
             // proxy value, the second gives it an empty one. Both must survive the read as they
             // are.
             EXPECT_FALSE(s.site_rules[2].proxy);
             EXPECT_EQ(s.site_rules[3].proxy, std::string());
         }},
        {R"({"browsers": [["Opera", true], ["Floorp", false]], "category_dirs": [["Music", "/m"], ["music", "/x"]],
             "url_history": ["b", "a"], "cnl_sites": [["s", false]], "conn_exceptions": [["x", 4]]})",
         [](const Settings& s) {
             // A list in the file replaces the default one whole: two browsers remain, not the
             // twelve defaults with two changed.
             EXPECT_EQ(s.browsers, (std::vector<model::NamedSwitch>{{"Opera", true}, {"Floorp", false}}));
             // "Music" and "music" both stay, in file order; the read neither merges entries nor
             // sorts them, as the history "b", "a" shows too.
             EXPECT_EQ(s.category_dirs, (std::vector<model::CategoryDir>{{"Music", "/m"}, {"music", "/x"}}));
             EXPECT_EQ(s.url_history, (std::vector<std::string>{"b", "a"}));
             EXPECT_EQ(s.cnl_sites, (std::vector<model::NamedSwitch>{{"s", false}}));
             EXPECT_EQ(s.conn_exceptions, (std::vector<model::ConnException>{{"x", 4}}));
         }},
    };
    return cases;
}

TEST(SettingsRead, NullsAndEnumerationsThatRead) {
    read_each(null_and_enum_cases());
}

TEST(SettingsRead, UserAgentsThatRead) {
    read_each(user_agent_cases());
}

TEST(SettingsRead, NumbersOutOfRangeThatRead) {
    read_each(number_cases());
}

TEST(SettingsRead, ListsThatRead) {
    read_each(list_cases());
}

// A stored record's regional values that are missing come from the locale of the machine reading it.
TEST(SettingsRead, MissingRegionalMembersFollowTheLocale) {
    // Only custom is given, so order, clock24 and week_start have to be filled in.
    Settings s = read_ok(R"({"regional": {"custom": true}})");
    // Taken on the same machine as the read, so the comparison holds under any locale and needs no
    // fixed values.
    Settings d = model::default_settings();
    EXPECT_TRUE(s.regional.custom);
    EXPECT_EQ(s.regional.order, d.regional.order);
    EXPECT_EQ(s.regional.clock24, d.regional.clock24);
    EXPECT_EQ(s.regional.week_start, d.regional.week_start);
}

}  // namespace

/*
 * Pins down how a Settings record is written as JSON text or as a JSON value, and how both are
 * read back or refused. fixed_defaults and full_record supply the records; golden files fix the
 * whole text, while the value tests look at single members and their order. Tests that write
 * full_record and compare the result open a StoredSecretsScope first, because sealed secrets
 * differ from one conversion to the next. The reading tests then compare the value reader with the
 * text reader, and with a table of exact error messages.
 */
#include "model/settings_file/settings_json.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "json/error_reason.hpp"
#include "json/reader.hpp"
#include "model/secrets.hpp"
#include "platform/secrets/seal.hpp"
#include "testing/temp_dir.hpp"

using namespace kzo;
using model::Settings;

namespace {

const std::filesystem::path kGolden = std::filesystem::path(KZO_SOURCE_DIR) / "model/tests/golden";

// The expected text of a golden file; with KZO_UPDATE_GOLDEN set the file is written from `actual` first.
std::string golden(const std::string& name, const std::string& actual) {
    auto path = kGolden / name;
    // The temporary stream is flushed and closed at the end of this statement, before the file is
    // opened again below, so an updating run compares `actual` with itself. Binary mode on both
    // sides keeps line ends byte for byte.
    if (std::getenv("KZO_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << actual;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A file that could not be opened adds nothing, so the result is empty and the caller's
    // comparison fails.
    text << in.rdbuf();
    return text.str();
}

// Fixed regional values, so what is written does not depend on the machine's locale.
Settings fixed_defaults() {
    Settings s = model::default_settings();
    s.regional = model::Regional{false, model::DateOrder::Dmy, true, 1};
    return s;
}

// Fills in optional members that fixed_defaults leaves unset. The secrets are already in a stored
// form, with a prefix such as "keychain:", so they are compared only under StoredSecretsScope.
// Several values are spelled out again as JSON in MembersAndTheirForms, and the golden file holds
// them too, so a change here has to be carried to both.
Settings full_record() {
    Settings s = fixed_defaults();
    // Zero is not the same as unset: 0 is written as a number, while the unset member in
    // fixed_defaults is left out.
    s.complete_snoozed_until = 0;
    s.window = model::WindowRect{-8, -8, 1936, 1056};
    s.view = model::ViewFilter{model::ViewFilter::Kind::Unfinished, model::CategoryKind::custom(4), 0};
    s.renderer = model::RendererKind::Direct3d;
    s.window_system = model::WindowSystem::X11;
    s.interface_font = "/usr/share/fonts/Noto Sans.ttf";
    s.language = "pt-BR";
    s.regional = model::Regional{true, model::DateOrder::Ymd, false, 6};
    s.category_dirs = {{"Music", "/home/u/Music"}};
    s.conn_exceptions = {{"*.example.org", 3}};
    // The first rule has no proxy, so its JSON has no proxy, proxy_user or proxy_pass; the second
    // has one and writes all three.
    s.site_rules = {model::SiteRule{"*.example.org", "UA/1", true, {{"X-A", "1"}}, std::nullopt, "", ""},
                    model::SiteRule{"b.example",
                                    "",
                                    false,
                                    {},
                                    std::string("socks5://p:1"),
                                    "pu",
                                    "keychain:KivoDownloadManager/df-0/site-rule/b.example"}};
    s.proxy_pass = "keychain:KivoDownloadManager/df-0/proxy";
    s.site_logins = {model::SiteLogin{"ftp.example", "me", "plain:plain:x"}};
    s.allowed_certs = {model::AllowedCert{"h.example", 8443, "ab", model::CertProblem::NotForWebsites}};
    s.debrid_accounts = {model::DebridAccount{7, model::DebridService::MegaDebrid, false, "me", "ok", ""}};
    s.sounds[model::kSoundFailed] = {true, "/s.wav"};
    s.torrent_handler = true;
    // Set to true so that its absence from the output proves that the member is skipped, not
    // merely false.
    s.torrent_associations = true;
    s.update_checked = -5;
    s.custom_categories = {model::CustomCategory{3, "Books", "EPUB PDF", std::nullopt}};
    // An edit writes only what it changes: the Music entry comes out as its category alone, the
    // Video entry with its name, types and deleted flag.
    s.builtin_categories = {
        model::BuiltinEdit{{model::Category::Music, 0}, std::nullopt, std::nullopt, false},
        model::BuiltinEdit{{model::Category::Video, 0}, "Films", "MKV", true}};
    s.drop_target_pos = model::ScreenPoint{-50, 20};
    s.video_subs = model::Subs{{"en", "de"}, true, false};
    s.cnl_sites = {{"site.example", false}};
    return s;
}

// The text is compared as a whole, so a change in key order, spacing or number form fails here as
// well as a changed value.
TEST(SettingsWrite, ListFileFormMatchesGoldenFiles) {
    model::StoredSecretsScope stored;
    auto defaults = model::settings_to_text(fixed_defaults());
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ(*defaults, golden("settings_defaults.json", *defaults));
    auto full = model::settings_to_text(full_record());
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(*full, golden("settings_full.json", *full));
    // This still has force in a KZO_UPDATE_GOLDEN run, where the comparison above takes whatever
    // was written.
    EXPECT_EQ(full->find("torrent_associations"), std::string::npos);
}

TEST(SettingsWrite, TextRoundTripKeepsEverythingButTorrentAssociations) {
    model::StoredSecretsScope stored;
    Settings s = full_record();
    auto text = model::settings_to_text(s);
    ASSERT_TRUE(text.has_value());
    auto back = model::read_settings_json(*text);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    // The member is not in the text, so the record read back has false; the expected record is
    // brought in line before comparing.
    s.torrent_associations = false;
    EXPECT_EQ(*back, s);
    auto compact = model::settings_to_text(s, false);
    ASSERT_TRUE(compact.has_value());
    // JSON escapes a line feed inside a string, so a raw one could only come from the layout.
    EXPECT_EQ(compact->find('\n'), std::string::npos);
    EXPECT_EQ(*model::read_settings_json(*compact), s);
}

TEST(SettingsToValue, MembersAndTheirForms) {
    model::StoredSecretsScope stored;
    auto none = model::settings_to_value(fixed_defaults());
    ASSERT_TRUE(none.has_value());
    const json::Members& members = *none->if_object();
    // The defaults give 156 members and full_record 159: the three more are
    // complete_snoozed_until, window_system and interface_font, which are left out while unset.
    // torrent_associations is in neither. A new setting that is written in both cases moves both
    // counts.
    EXPECT_EQ(members.size(), 156u);
    // Members come out sorted by key, not in the order the record declares them; the regional
    // object below follows the same rule.
    EXPECT_EQ(members.front().key, "advanced_integration");
    EXPECT_EQ(members.back().key, "ytdlp_config");
    for (std::string_view absent :
         {"complete_snoozed_until", "window_system", "interface_font", "torrent_associations"})
        EXPECT_EQ(none->find(absent), nullptr) << absent;
    // Unset members take one of two forms: the four above are left out, while these stay in the
    // object as null.
    for (std::string_view null :
         {"window", "view", "renderer", "language", "torrent_handler", "drop_target_pos"})
        EXPECT_TRUE(none->find(null)->is_null()) << null;
    EXPECT_EQ(*none->find("proxy_pass"), json::Value(""));
    const json::Members& regional = *none->find("regional")->if_object();
    ASSERT_EQ(regional.size(), 4u);
    EXPECT_EQ(regional[0].key, "clock24");
    EXPECT_EQ(regional[3].key, "week_start");

    auto all = model::settings_to_value(full_record());
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->if_object()->size(), 159u);
    EXPECT_EQ(*all->find("complete_snoozed_until"), json::Value(0));
    EXPECT_EQ(*all->find("update_checked"), json::Value(-5));
    EXPECT_EQ(all->find("update_checked")->number_form(), json::NumberForm::Negative);
    EXPECT_EQ(all->find("remote_port")->number_form(), json::NumberForm::Unsigned);
    EXPECT_EQ(json::to_text(*all->find("view")), R"({"Unfinished":{"Custom":4}})");
    EXPECT_EQ(json::to_text(*all->find("builtin_categories")),
              R"([{"category":"Music"},{"category":"Video","deleted":true,"name":"Films","types":"MKV"}])");
    EXPECT_EQ(json::to_text(*all->find("custom_categories")),
              R"([{"folder":null,"id":3,"name":"Books","types":"EPUB PDF"}])");
    EXPECT_EQ(json::to_text(*all->find("site_rules")),
              R"([{"browser_like":true,"headers":[["X-A","1"]],"site":"*.example.org","user_agent":"UA/1"},)"
              R"({"browser_like":false,"headers":[],"proxy":"socks5://p:1",)"
              R"("proxy_pass":"keychain:KivoDownloadManager/df-0/site-rule/b.example","proxy_user":"pu",)"
              R"("site":"b.example","user_agent":""}])");
    EXPECT_EQ(*all->find("proxy_pass"), json::Value("keychain:KivoDownloadManager/df-0/proxy"));

    Settings s = fixed_defaults();
    // Without a category the variant name stays and its content becomes null, so the kind of view
    // is still readable.
    s.view = model::ViewFilter{model::ViewFilter::Kind::Unfinished, std::nullopt, 0};
    EXPECT_EQ(json::to_text(*model::settings_to_value(s)->find("view")), R"({"Unfinished":null})");
}

// The byte 0xff never occurs in valid UTF-8, and the hex escape ends at the dot, so the path holds
// a single bad byte. One such member makes settings_to_value return an error instead of a value
// with the font missing.
TEST(SettingsToValue, FontPathThatIsNotUtf8FailsTheWholeConversion) {
    Settings s = full_record();
    s.interface_font = std::filesystem::path(std::string("/fonts/\xff.ttf"));
    auto r = model::settings_to_value(s);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "path contains invalid UTF-8 characters");
}

// Works without StoredSecretsScope at first, so secrets are sealed on writing and unsealed on
// reading. The key path is pointed into the temporary directory before the first conversion, and
// is given back as std::nullopt at the end because the setting outlives this test's objects.
TEST(SettingsToValue, SecretsAreSealedUnlessStoredFormsAreWritten) {
    kzo::testing::TempDir dir;
    platform::set_seal_key_path(dir.path() / "seal.key");
    Settings s = fixed_defaults();
    s.proxy_pass = "hunter2";
    s.archive_passwords = "";
    s.site_logins = {model::SiteLogin{"a", "u", "pw"}};
    s.debrid_accounts = {model::DebridAccount{1, model::DebridService::RealDebrid, true, "", "", "token"}};
    auto sealed = model::settings_to_value(s);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_TRUE(sealed->find("proxy_pass")->if_string()->starts_with("dpapi:"));
    // An empty secret is written as an empty string without a sealed prefix.
    EXPECT_EQ(*sealed->find("archive_passwords"), json::Value(""));
    auto again = model::settings_to_value(s);
    EXPECT_NE(*sealed->find("proxy_pass"), *again->find("proxy_pass"));  // sealed anew each time
    // Reading it back unseals every secret.
    auto back = model::settings_from_value(*sealed);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(back->proxy_pass, "hunter2");
    EXPECT_EQ(back->site_logins[0].password, "pw");
    EXPECT_EQ(back->debrid_accounts[0].secret, "token");
    {
        // With the scope open the same record gives its password exactly as held, with no prefix
        // added. The inner block keeps the scope's life to these lines.
        model::StoredSecretsScope stored;
        auto held = model::settings_to_value(s);
        EXPECT_EQ(*held->find("proxy_pass"), json::Value("hunter2"));
    }
    platform::set_seal_key_path(std::nullopt);
}

TEST(SettingsFromValue, RoundTripsARecord) {
    model::StoredSecretsScope stored;
    Settings s = full_record();
    auto v = model::settings_to_value(s);
    ASSERT_TRUE(v.has_value());
    auto back = model::settings_from_json_value(*v);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    s.torrent_associations = false;
    EXPECT_EQ(*back, s);
}

// One text that is valid JSON but not valid Settings, with the exact message expected for it.
struct ValueRefusal {
    std::string_view json;  // parsed, then read as a value: no positions
    std::string_view error;
};

// Numbers sit just past or well outside a range: 4294967296 is one more than u32 holds, and 70000
// is above the u16 limit of 65535. A whole number written as 8.0 is still refused as floating
// point. Where two members are wrong, the one first in key order is reported: always_dark before
// theme, though theme stands first in the text. An array that is too short names the number of
// elements needed, one that is too long only says that fewer were expected.
const ValueRefusal kValueRefusals[] = {
    {"null", "invalid type: null, expected struct Settings"},
    {"5", "invalid type: integer `5`, expected struct Settings"},
    {R"({"theme": null})", "invalid type: null, expected a string"},
    {R"({"max_connections": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
    {R"({"max_connections": 1.5})", "invalid type: floating point `1.5`, expected u32"},
    {R"({"max_connections": 8.0})", "invalid type: floating point `8.0`, expected u32"},
    {R"({"speed_limit_kb": -1})", "invalid value: integer `-1`, expected u64"},
    {R"({"theme": 5, "always_dark": "yes"})", "invalid type: string \"yes\", expected a boolean"},
    {R"({"remote_port": 70000})", "invalid value: integer `70000`, expected u16"},
    {R"({"grabber_depth": -1})", "invalid value: integer `-1`, expected u8"},
    {R"({"proxy_kind": null})", "invalid type: null, expected string or map"},
    {R"({"proxy_kind": {}})", "invalid value: map, expected map with a single key"},
    {R"({"window_system": "mir"})", "unknown variant `mir`, expected `x11` or `wayland`"},
    {R"({"view": "Queue"})", "invalid type: unit variant, expected newtype variant"},
    {R"({"view": {"Queue": -1}})", "invalid value: integer `-1`, expected usize"},
    {R"({"view": {"Cat": 3}})", "invalid type: integer `3`, expected string or map"},
    {R"({"view": {"Cat": {}}})", "invalid value: map, expected map with a single key"},
    {R"({"window": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
    {R"({"window": [1, 2, 3, 4, 5]})", "invalid length 5, expected fewer elements in array"},
    {R"({"site_logins": [["a", "b"]]})", "invalid length 2, expected a tuple of size 3"},
    {R"({"browsers": [["a", true, 1]]})", "invalid length 3, expected fewer elements in array"},
    {R"({"builtin_categories": [[]]})", "invalid length 0, expected struct BuiltinEdit with 4 elements"},
    {R"({"custom_categories": [[1, "a", "b"]]})",
     "invalid length 3, expected struct CustomCategory with 4 elements"},
    {R"({"allowed_certs": [{"host": "h", "sha256": "x"}]})", "missing field `port`"},
    {R"({"debrid_accounts": [[1, "TorBox", true, "", "", "", 7]]})",
     "invalid length 7, expected fewer elements in array"},
    {R"({"video_subs": "en"})", "invalid type: string \"en\", expected struct Subs"},
    {"[null]", "invalid type: null, expected a boolean"},
};

TEST(SettingsFromValue, RefusalsCarryNoPlace) {
    for (const ValueRefusal& c : kValueRefusals) {
        // Parsing has to succeed, so that the refusal below comes from the settings reader and not
        // from the JSON parser.
        auto v = json::parse(c.json);
        ASSERT_TRUE(v.has_value()) << c.json;
        auto r = model::settings_from_json_value(*v);
        ASSERT_FALSE(r.has_value()) << c.json;
        EXPECT_EQ(r.error().message, c.error) << c.json;
        EXPECT_FALSE(r.error().at.has_value()) << c.json;
        if (c.error.starts_with("unknown variant")) continue;  // a message of its own
        EXPECT_NE(r.error().reason.kind, json::ErrorKind::Other) << c.json;
        // The structured reason must give the same English as the message, so the two cannot drift
        // apart unnoticed.
        EXPECT_EQ(json::reason_english(r.error().reason), c.error) << c.json;
    }
}

// Builds an array that is wrong in two ways, in one element and in its length, and expects the
// element's error. Elements are therefore read in turn before the surplus is counted.
TEST(SettingsFromValue, ArrayElementErrorsComeBeforeTheLengthError) {
    model::StoredSecretsScope stored;
    json::Value array = json::Value::array();
    auto defaults = model::settings_to_value(fixed_defaults());
    for (std::size_t i = 0; i < model::kSettingsKeyCount; ++i) {
        // The array form goes by position: slot i belongs to settings_key_name(i). A member that
        // the defaults leave out gets false as a filler, so that the later ones keep their slots.
        const json::Value* member = defaults->find(model::settings_key_name(i));
        array.push(member ? *member : json::Value(false));
    }
    while (array.if_array()->size() < 200) array.push(json::Value(false));
    (*array.if_array())[3] = json::Value("text");
    auto r = model::settings_from_array(array);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "invalid type: string \"text\", expected a boolean");
}

// The same JSON reads to the same record from text and from a value.
TEST(SettingsFromValue, SubRecordsReadAsFromText) {
    // Inputs at the lenient edge of the format: arrays shorter than the record, objects with
    // members left out, an unknown member, nulls for optional members, and 4294967295, the largest
    // u32. Both readers must accept each one and fill the gaps alike.
    const std::string_view texts[] = {
        R"({"video_subs": []})",
        R"({"builtin_categories": [["General"]]})",
        R"({"custom_categories": [{"id": 1, "name": "a", "types": "b"}]})",
        R"({"debrid_accounts": [{}]})",
        R"({"allowed_certs": [{"host": "h", "port": 1, "sha256": "x", "unknown": [1]}]})",
        R"({"view": {"Cat": {"Custom": 7}}, "renderer": null, "window_system": null})",
        R"({"regional": {"custom": true}, "user_agent": " Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko "})",
        R"({"site_rules": [["s", "ua"]], "conn_exceptions": [["x", 4294967295]]})",
    };
    for (std::string_view text : texts) {
        auto from_text = model::read_settings_json(text);
        ASSERT_TRUE(from_text.has_value()) << text;
        auto from_value = model::settings_from_json_value(*json::parse(text));
        ASSERT_TRUE(from_value.has_value()) << text;
        EXPECT_EQ(*from_value, *from_text) << text;
    }
}

TEST(SettingsFromValue, EmptyFormsAndNullMembers) {
    // A missing tray_panel reads as false, so the expected record sets it by hand instead of
    // relying on default_settings.
    Settings expected = model::default_settings();
    expected.tray_panel = false;
    EXPECT_EQ(*model::settings_from_value(json::Value::object()), expected);
    // At the top level an empty array counts as every member missing, not as a length error.
    EXPECT_EQ(*model::settings_from_array(json::Value::array()), expected);
    // A null language reads as unset, and an unknown member is passed over together with all that
    // is nested in it.
    auto v = json::parse(R"({"language": null, "tray_panel": true, "unknown": [[[{}]]]})");
    auto r = model::settings_from_value(*v);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->language);
    EXPECT_TRUE(r->tray_panel);
}

}  // namespace

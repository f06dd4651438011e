/*
 * Checks the settings record's key table, and the reader behind each key, against a second table
 * kept by hand. kKeys gives every key's position, name and kind; the lookup tests compare
 * positions and names in both directions, one test tallies the kinds, and the last feeds each key
 * a number that no kind accepts. That last test joins a row's kind to kExpectedByKind to find the
 * refusal it must see. Adding a key thus takes a new row, adjusted totals and, for a new kind, an
 * entry in the map as well.
 */
#include "model/settings_file/settings_json.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "json/value.hpp"

using namespace kzo;
using model::settings_key_index;
using model::settings_key_name;

namespace {

struct KeyRow {
    // Position in declaration order, counted from 0. It is also the key's place in the record's
    // array form, so a row inserted in the middle moves all later ones: a key put in before
    // "theme" would turn its 23 into 24.
    std::size_t index;
    // The key as it stands in JSON, underscores and case included.
    std::string_view key;
    // A label that only this test uses. It must match a key of kExpectedByKind to the letter, and
    // the tallies group by it. "null or" marks a key whose value may be absent.
    std::string_view kind;
};

// Written out by hand from the record's documentation, independent of the code's table.
constexpr KeyRow kKeys[] = {
    {0, "speed_limit_on", "boolean"},
    {1, "speed_limit_kb", "u64"},
    {2, "limiter_on_startup", "boolean"},
    {3, "global_limit_on", "boolean"},
    {4, "global_limit_kb", "u64"},
    {5, "global_only_active", "boolean"},
    {6, "max_connections", "u32"},
    {7, "many_connections", "boolean"},
    {8, "show_complete", "boolean"},
    {9, "complete_snoozed_until", "null or i64"},
    {10, "hold_popups", "boolean"},
    {11, "double_click_open", "boolean"},
    {12, "confirm_delete", "boolean"},
    {13, "categories_width", "u32"},
    {14, "window", "null or [i32, i32, i32, i32]"},
    {15, "window_maximized", "boolean"},
    {16, "show_categories", "boolean"},
    {17, "branches", "[boolean, boolean, boolean, boolean]"},
    {18, "preview_pane", "boolean"},
    {19, "preview_width", "u32"},
    {20, "view", "null or ViewFilter"},
    {21, "dark_mode_support", "boolean"},
    {22, "always_dark", "boolean"},
    {23, "theme", "string"},
    {24, "renderer", "null or RendererKind"},
    {25, "window_system", "null or WindowSystem"},
    {26, "interface_size", "u16"},
    {27, "interface_font", "null or path string"},
    {28, "interface_text_size", "u16"},
    {29, "smooth_text", "boolean"},
    {30, "limits_on", "boolean"},
    {31, "limits_mb", "u32"},
    {32, "limits_hours", "u32"},
    {33, "limits_warn", "boolean"},
    {34, "launch_on_startup", "boolean"},
    {35, "language", "null or string"},
    {36, "language_asked", "boolean"},
    {37, "helpers_asked", "boolean"},
    {38, "extension_never_ask", "boolean"},
    {39, "software_renderer_asked", "boolean"},
    {40, "clipboard_autostart", "boolean"},
    {41, "minimize_to_tray", "boolean"},
    {42, "close_to_tray", "boolean"},
    {43, "tray_panel", "boolean"},
    {44, "keep_private_list", "boolean"},
    {45, "private_notice_shown", "boolean"},
    {46, "show_hide_hotkey", "string"},
    {47, "mv2_extensions", "boolean"},
    {48, "advanced_integration", "boolean"},
    {49, "browsers", "list of [string, boolean]"},
    {50, "auto_types", "string"},
    {51, "excluded_sites", "string"},
    {52, "excluded_addresses", "list of strings"},
    {53, "video_panel", "boolean"},
    {54, "video_panel_sites", "string"},
    {55, "video_panel_compact", "boolean"},
    {56, "video_panel_full", "boolean"},
    {57, "video_panel_scale", "u16"},
    {58, "capture_opened", "boolean"},
    {59, "capture_min_kb", "u64"},
    {60, "regional", "Regional"},
    {61, "category_dirs", "list of [string, string]"},
    {62, "change_folder_on_last", "boolean"},
    {63, "one_folder", "boolean"},
    {64, "url_history", "list of strings"},
    {65, "folder_history", "list of strings"},
    {66, "set_creation_date", "boolean"},
    {67, "mark_downloads", "boolean"},
    {68, "show_start_dialog", "boolean"},
    {69, "show_progress", "boolean"},
    {70, "show_progress_minimized", "boolean"},
    {71, "only_add_to_queue", "boolean"},
    {72, "start_immediately", "boolean"},
    {73, "queue_panel_later", "boolean"},
    {74, "queue_panel_batch", "boolean"},
    {75, "ignore_mtime", "boolean"},
    {76, "duplicate_action", "u8"},
    {77, "user_agent", "user agent string"},
    {78, "conn_exceptions", "list of [string, u32]"},
    {79, "site_rules", "list of SiteRule"},
    {80, "proxy_from_browser", "boolean"},
    {81, "proxy_mode", "u8"},
    {82, "proxy_none_chosen", "boolean"},
    {83, "proxy_script", "string"},
    {84, "proxy_host", "string"},
    {85, "proxy_port", "string"},
    {86, "proxy_user", "string"},
    {87, "proxy_pass", "secret string"},
    {88, "archive_passwords", "secret string"},
    {89, "proxy_http", "boolean"},
    {90, "proxy_https", "boolean"},
    {91, "proxy_ftp", "boolean"},
    {92, "proxy_kind", "ProxyKind"},
    {93, "proxy_remote_dns", "boolean"},
    {94, "dns_mode", "u8"},
    {95, "dns_provider", "string"},
    {96, "dns_servers", "string"},
    {97, "dns_tls_name", "string"},
    {98, "dns_doh_url", "string"},
    {99, "dns_nextdns_id", "string"},
    {100, "dns_fallback", "boolean"},
    {101, "net_adapter", "string"},
    {102, "ftp_passive", "boolean"},
    {103, "site_logins", "list of [string, string, string]"},
    {104, "allowed_certs", "list of AllowedCert"},
    {105, "debrid_accounts", "list of DebridAccount"},
    {106, "debrid_on", "boolean"},
    {107, "debrid_torrents", "boolean"},
    {108, "sounds", "[[boolean, string] × 4]"},
    {109, "automation_api", "boolean"},
    {110, "remote_on", "boolean"},
    {111, "remote_port", "u16"},
    {112, "remote_listen", "string"},
    {113, "torrent_keep_sharing", "boolean"},
    {114, "torrent_handler", "null or boolean"},
    {115, "torrent_associations", "boolean, read only"},
    {116, "torrent_incoming", "boolean"},
    {117, "torrent_upnp", "boolean"},
    {118, "torrent_port", "u16"},
    {119, "torrent_utp", "boolean"},
    {120, "torrent_dht", "boolean"},
    {121, "torrent_lsd", "boolean"},
    {122, "torrent_proxy", "boolean"},
    {123, "torrent_blocklist", "string"},
    {124, "torrent_public_trackers", "boolean"},
    {125, "torrent_public_trackers_url", "string"},
    {126, "torrent_stop_idle", "boolean"},
    {127, "torrent_upload_on", "boolean"},
    {128, "torrent_upload_kb", "u64"},
    {129, "torrent_stop_ratio_on", "boolean"},
    {130, "torrent_stop_ratio", "u32"},
    {131, "torrent_stop_minutes_on", "boolean"},
    {132, "torrent_stop_minutes", "u32"},
    {133, "update_check", "boolean"},
    {134, "update_checked", "i64"},
    {135, "custom_categories", "list of CustomCategory"},
    {136, "builtin_categories", "list of BuiltinEdit"},
    {137, "drop_target", "boolean"},
    {138, "drop_target_pos", "null or [i32, i32]"},
    {139, "video_subs", "Subs"},
    {140, "video_chapters", "boolean"},
    {141, "video_split_chapters", "boolean"},
    {142, "video_cover", "boolean"},
    {143, "video_sound_language", "string"},
    {144, "video_cookies", "string"},
    {145, "video_cookies_profile", "string"},
    {146, "ytdlp_config", "boolean"},
    {147, "extract_auto", "boolean"},
    {148, "extract_delete", "boolean"},
    {149, "extract_in_place", "boolean"},
    {150, "seven_zip_path", "string"},
    {151, "extract_subfolder", "u8"},
    {152, "test_archives", "boolean"},
    {153, "test_archives_gb", "u32"},
    {154, "grabber_check", "boolean"},
    {155, "grabber_hide_pages", "boolean"},
    {156, "grabber_depth", "u8"},
    {157, "grabber_types", "string"},
    {158, "cnl_on", "boolean"},
    {159, "cnl_sites", "list of [string, boolean]"},
};

// What a reader of a value refuses a floating-point number with, by the key's kind.
const std::map<std::string_view, std::string_view> kExpectedByKind = {
    {"boolean", "a boolean"},
    {"boolean, read only", "a boolean"},
    {"null or boolean", "a boolean"},
    {"u8", "u8"},
    {"u16", "u16"},
    {"u32", "u32"},
    {"u64", "u64"},
    {"i64", "i64"},
    {"null or i64", "i64"},
    {"string", "a string"},
    {"secret string", "a string"},
    {"user agent string", "a string"},
    {"null or string", "a string"},
    {"null or path string", "path string"},
    {"null or [i32, i32, i32, i32]", "an array of length 4"},
    {"[boolean, boolean, boolean, boolean]", "an array of length 4"},
    {"[[boolean, string] × 4]", "an array of length 4"},
    {"null or [i32, i32]", "a tuple of size 2"},
    {"null or ViewFilter", "string or map"},
    {"null or RendererKind", "string or map"},
    {"null or WindowSystem", "string or map"},
    {"ProxyKind", "string or map"},
    {"Regional", "struct Regional"},
    {"Subs", "struct Subs"},
    {"list of strings", "a sequence"},
    {"list of [string, boolean]", "a sequence"},
    {"list of [string, string]", "a sequence"},
    {"list of [string, u32]", "a sequence"},
    {"list of [string, string, string]", "a sequence"},
    {"list of AllowedCert", "a sequence"},
    {"list of BuiltinEdit", "a sequence"},
    {"list of CustomCategory", "a sequence"},
    {"list of DebridAccount", "a sequence"},
    {"list of SiteRule", "a sequence"},
};

TEST(SettingsKeys, TableFollowsTheDeclarationOrder) {
    // The loop below walks only kKeys, so a key added at the end of the record without a row here
    // shows up through this count alone.
    ASSERT_EQ(std::size(kKeys), model::kSettingsKeyCount);
    for (const KeyRow& row : kKeys) {
        // Name and index must be inverses: 23 gives "theme" and "theme" gives 23. Checking one
        // direction would miss a lookup that lands on the wrong slot.
        EXPECT_EQ(settings_key_name(row.index), row.key);
        EXPECT_EQ(settings_key_index(row.key), row.index) << row.key;
    }
    // One past the last index, here 160, gives the empty name; callers can step off the end
    // without a check of their own.
    EXPECT_EQ(settings_key_name(model::kSettingsKeyCount), "");
}

// The total of 159 out of 160 shows that a single key is left out, and the second check says which
// one. The total alone would also pass if some other key were skipped and this one written.
TEST(SettingsKeys, EveryKeyButTorrentAssociationsIsWritten) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < model::kSettingsKeyCount; ++i)
        written += model::settings_key_written(i) ? 1 : 0;
    EXPECT_EQ(written, 159u);
    EXPECT_FALSE(model::settings_key_written(settings_key_index("torrent_associations")));
}

// Each wrong text departs from a real key in one way: case, a space at either end, a letter too
// few or too many, nothing at all, hyphens for underscores. If the lookup trimmed or folded case,
// a misspelt key in a file would set a value, where it is now skipped as unknown.
TEST(SettingsKeys, IdentificationIsExactAndCaseSensitive) {
    for (std::string_view key :
         {"Theme", "theme ", " theme", "THEME", "them", "themes", "", "speed-limit-on"})
        EXPECT_EQ(settings_key_index(key), model::kUnknownSettingsKey) << key;
    // The exact spelling is still found, so the misses above do not come from a lookup that finds
    // nothing.
    EXPECT_EQ(settings_key_index("theme"), 23u);
}

// The tallies cover 133 of the 160 keys: 84 + 24 + 2 + 8 + 5 + 5 + 4 + 1. The other 27 are lists,
// records, enumerations, fixed arrays and values that may be null, and they are not counted here.
TEST(SettingsKeys, KindCountsMatchTheRecord) {
    std::map<std::string_view, int> counts;
    // operator[] inserts a missing kind with 0 before it is raised. The lookups below do the same,
    // so a misspelt label counts as 0 and fails its comparison.
    for (const KeyRow& row : kKeys) ++counts[row.kind];
    // torrent_associations has a label of its own and adds 1 to the 84; user_agent does the same
    // for the 24 strings.
    EXPECT_EQ(counts["boolean"] + counts["boolean, read only"], 84);
    EXPECT_EQ(counts["string"] + counts["user agent string"], 24);
    EXPECT_EQ(counts["secret string"], 2);
    EXPECT_EQ(counts["u32"], 8);
    EXPECT_EQ(counts["u16"], 5);
    EXPECT_EQ(counts["u8"], 5);
    EXPECT_EQ(counts["u64"], 4);
    EXPECT_EQ(counts["i64"], 1);
}

// Each key's reader is the one of its kind: a floating-point number is refused with the kind's text.
TEST(SettingsKeys, EachKeyIsReadByTheReaderOfItsKind) {
    for (const KeyRow& row : kKeys) {
        auto expected = kExpectedByKind.find(row.kind);
        // Stops the test before expected is dereferenced: for a kind without an entry it is the
        // end iterator.
        ASSERT_NE(expected, kExpectedByKind.end()) << row.kind;
        // The object holds just this one key, so the error can only come from its reader; keys
        // left out take their defaults and refuse nothing.
        json::Value object = json::Value::object();
        // 1.5 suits every kind: it is no integer, text, list or record, and for a "null or" key it
        // is not null and so reaches the inner reader. For max_connections the answer must be
        // "invalid type: floating point `1.5`, expected u32".
        object.set(std::string(row.key), json::Value(1.5));
        auto r = model::settings_from_value(std::move(object));
        ASSERT_FALSE(r.has_value()) << row.key;
        EXPECT_EQ(r.error().message,
                  "invalid type: floating point `1.5`, expected " + std::string(expected->second))
            << row.key;
        // A value tree has no lines or columns, so the error names no place; the same refusal read
        // from text does.
        EXPECT_FALSE(r.error().at.has_value());
    }
}

}  // namespace

/*
 * Turns the whole settings record into JSON and back, driven by one table in which an entry's
 * index is at once the key's number, its place in the array form and its place in the written
 * object. Reading starts from a record of defaults and overwrites the fields that the input holds,
 * so a missing top-level key is not an error. JSON text keeps its member order and its error
 * positions; a ready-made json::Value is sorted first and its errors lose their place. Writing has
 * one path, SettingsCodec::write, which fills either a text writer or a value builder.
 */
#include "model/settings_file/settings_json.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "json/reader.hpp"
#include "model/settings_file/settings_codecs.hpp"

namespace kzo::json {

// The key table: one entry per key in declaration order, with the codec of the key's shape and the
// writer's omit rule. Both readers and both writers walk it.
static constexpr auto kSettingsFields = std::to_array<Field<model::Settings>>({
    field<&model::Settings::speed_limit_on>("speed_limit_on"),
    field<&model::Settings::speed_limit_kb>("speed_limit_kb"),
    field<&model::Settings::limiter_on_startup>("limiter_on_startup"),
    field<&model::Settings::global_limit_on>("global_limit_on"),
    field<&model::Settings::global_limit_kb>("global_limit_kb"),
    field<&model::Settings::global_only_active>("global_only_active"),
    field<&model::Settings::max_connections>("max_connections"),
    field<&model::Settings::many_connections>("many_connections"),
    field<&model::Settings::show_complete>("show_complete"),
    field<&model::Settings::complete_snoozed_until>("complete_snoozed_until").omit(Omit::WhenAbsent),
    field<&model::Settings::hold_popups>("hold_popups"),
    field<&model::Settings::double_click_open>("double_click_open"),
    field<&model::Settings::confirm_delete>("confirm_delete"),
    field<&model::Settings::categories_width>("categories_width"),
    field<&model::Settings::window, model::codec::WindowCodec>("window"),
    field<&model::Settings::window_maximized>("window_maximized"),
    field<&model::Settings::show_categories>("show_categories"),
    field<&model::Settings::branches, model::codec::BranchesCodec>("branches"),
    field<&model::Settings::preview_pane>("preview_pane"),
    field<&model::Settings::preview_width>("preview_width"),
    field<&model::Settings::view, model::codec::OptionalViewCodec>("view"),
    field<&model::Settings::dark_mode_support>("dark_mode_support"),
    field<&model::Settings::always_dark>("always_dark"),
    field<&model::Settings::theme>("theme"),
    field<&model::Settings::renderer, model::codec::OptionalRendererCodec>("renderer"),
    field<&model::Settings::window_system, model::codec::OptionalWindowSystemCodec>("window_system")
        .omit(Omit::WhenAbsent),
    field<&model::Settings::interface_size>("interface_size"),
    field<&model::Settings::interface_font>("interface_font").omit(Omit::WhenAbsent),
    field<&model::Settings::interface_text_size>("interface_text_size"),
    field<&model::Settings::smooth_text>("smooth_text"),
    field<&model::Settings::limits_on>("limits_on"),
    field<&model::Settings::limits_mb>("limits_mb"),
    field<&model::Settings::limits_hours>("limits_hours"),
    field<&model::Settings::limits_warn>("limits_warn"),
    field<&model::Settings::launch_on_startup>("launch_on_startup"),
    field<&model::Settings::language>("language"),
    field<&model::Settings::language_asked>("language_asked"),
    field<&model::Settings::helpers_asked>("helpers_asked"),
    field<&model::Settings::extension_never_ask>("extension_never_ask"),
    field<&model::Settings::software_renderer_asked>("software_renderer_asked"),
    field<&model::Settings::clipboard_autostart>("clipboard_autostart"),
    field<&model::Settings::minimize_to_tray>("minimize_to_tray"),
    field<&model::Settings::close_to_tray>("close_to_tray"),
    field<&model::Settings::tray_panel>("tray_panel"),
    field<&model::Settings::keep_private_list>("keep_private_list"),
    field<&model::Settings::private_notice_shown>("private_notice_shown"),
    field<&model::Settings::show_hide_hotkey>("show_hide_hotkey"),
    field<&model::Settings::mv2_extensions>("mv2_extensions"),
    field<&model::Settings::advanced_integration>("advanced_integration"),
    field<&model::Settings::browsers>("browsers"),
    field<&model::Settings::auto_types>("auto_types"),
    field<&model::Settings::excluded_sites>("excluded_sites"),
    field<&model::Settings::excluded_addresses>("excluded_addresses"),
    field<&model::Settings::video_panel>("video_panel"),
    field<&model::Settings::video_panel_sites>("video_panel_sites"),
    field<&model::Settings::video_panel_compact>("video_panel_compact"),
    field<&model::Settings::video_panel_full>("video_panel_full"),
    field<&model::Settings::video_panel_scale>("video_panel_scale"),
    field<&model::Settings::capture_opened>("capture_opened"),
    field<&model::Settings::capture_min_kb>("capture_min_kb"),
    field<&model::Settings::regional, model::codec::RegionalCodec>("regional"),
    field<&model::Settings::category_dirs>("category_dirs"),
    field<&model::Settings::change_folder_on_last>("change_folder_on_last"),
    field<&model::Settings::one_folder>("one_folder"),
    field<&model::Settings::url_history>("url_history"),
    field<&model::Settings::folder_history>("folder_history"),
    field<&model::Settings::set_creation_date>("set_creation_date"),
    field<&model::Settings::mark_downloads>("mark_downloads"),
    field<&model::Settings::show_start_dialog>("show_start_dialog"),
    field<&model::Settings::show_progress>("show_progress"),
    field<&model::Settings::show_progress_minimized>("show_progress_minimized"),
    field<&model::Settings::only_add_to_queue>("only_add_to_queue"),
    field<&model::Settings::start_immediately>("start_immediately"),
    field<&model::Settings::queue_panel_later>("queue_panel_later"),
    field<&model::Settings::queue_panel_batch>("queue_panel_batch"),
    field<&model::Settings::ignore_mtime>("ignore_mtime"),
    field<&model::Settings::duplicate_action>("duplicate_action"),
    field<&model::Settings::user_agent, model::codec::UserAgentCodec>("user_agent"),
    field<&model::Settings::conn_exceptions>("conn_exceptions"),
    field<&model::Settings::site_rules, model::codec::SiteRulesCodec>("site_rules"),
    field<&model::Settings::proxy_from_browser>("proxy_from_browser"),
    field<&model::Settings::proxy_mode>("proxy_mode"),
    field<&model::Settings::proxy_none_chosen>("proxy_none_chosen"),
    field<&model::Settings::proxy_script>("proxy_script"),
    field<&model::Settings::proxy_host>("proxy_host"),
    field<&model::Settings::proxy_port>("proxy_port"),
    field<&model::Settings::proxy_user>("proxy_user"),
    field<&model::Settings::proxy_pass, model::codec::SecretCodec>("proxy_pass"),
    field<&model::Settings::archive_passwords, model::codec::SecretCodec>("archive_passwords"),
    field<&model::Settings::proxy_http>("proxy_http"),
    field<&model::Settings::proxy_https>("proxy_https"),
    field<&model::Settings::proxy_ftp>("proxy_ftp"),
    field<&model::Settings::proxy_kind, model::codec::Enum<model::ProxyKind>>("proxy_kind"),
    field<&model::Settings::proxy_remote_dns>("proxy_remote_dns"),
    field<&model::Settings::dns_mode>("dns_mode"),
    field<&model::Settings::dns_provider>("dns_provider"),
    field<&model::Settings::dns_servers>("dns_servers"),
    field<&model::Settings::dns_tls_name>("dns_tls_name"),
    field<&model::Settings::dns_doh_url>("dns_doh_url"),
    field<&model::Settings::dns_nextdns_id>("dns_nextdns_id"),
    field<&model::Settings::dns_fallback>("dns_fallback"),
    field<&model::Settings::net_adapter>("net_adapter"),
    field<&model::Settings::ftp_passive>("ftp_passive"),
    field<&model::Settings::site_logins, model::codec::SiteLoginsCodec>("site_logins"),
    field<&model::Settings::allowed_certs>("allowed_certs"),
    field<&model::Settings::debrid_accounts>("debrid_accounts"),
    field<&model::Settings::debrid_on>("debrid_on"),
    field<&model::Settings::debrid_torrents>("debrid_torrents"),
    field<&model::Settings::sounds, model::codec::SoundsCodec>("sounds"),
    field<&model::Settings::automation_api>("automation_api"),
    field<&model::Settings::remote_on>("remote_on"),
    field<&model::Settings::remote_port>("remote_port"),
    field<&model::Settings::remote_listen>("remote_listen"),
    field<&model::Settings::torrent_keep_sharing>("torrent_keep_sharing"),
    field<&model::Settings::torrent_handler>("torrent_handler"),
    field<&model::Settings::torrent_associations>("torrent_associations").read_only(),
    field<&model::Settings::torrent_incoming>("torrent_incoming"),
    field<&model::Settings::torrent_upnp>("torrent_upnp"),
    field<&model::Settings::torrent_port>("torrent_port"),
    field<&model::Settings::torrent_utp>("torrent_utp"),
    field<&model::Settings::torrent_dht>("torrent_dht"),
    field<&model::Settings::torrent_lsd>("torrent_lsd"),
    field<&model::Settings::torrent_proxy>("torrent_proxy"),
    field<&model::Settings::torrent_blocklist>("torrent_blocklist"),
    field<&model::Settings::torrent_public_trackers>("torrent_public_trackers"),
    field<&model::Settings::torrent_public_trackers_url>("torrent_public_trackers_url"),
    field<&model::Settings::torrent_stop_idle>("torrent_stop_idle"),
    field<&model::Settings::torrent_upload_on>("torrent_upload_on"),
    field<&model::Settings::torrent_upload_kb>("torrent_upload_kb"),
    field<&model::Settings::torrent_stop_ratio_on>("torrent_stop_ratio_on"),
    field<&model::Settings::torrent_stop_ratio>("torrent_stop_ratio"),
    field<&model::Settings::torrent_stop_minutes_on>("torrent_stop_minutes_on"),
    field<&model::Settings::torrent_stop_minutes>("torrent_stop_minutes"),
    field<&model::Settings::update_check>("update_check"),
    field<&model::Settings::update_checked>("update_checked"),
    field<&model::Settings::custom_categories, model::codec::CustomCategoriesCodec>("custom_categories"),
    field<&model::Settings::builtin_categories>("builtin_categories"),
    field<&model::Settings::drop_target>("drop_target"),
    field<&model::Settings::drop_target_pos>("drop_target_pos"),
    field<&model::Settings::video_subs>("video_subs"),
    field<&model::Settings::video_chapters>("video_chapters"),
    field<&model::Settings::video_split_chapters>("video_split_chapters"),
    field<&model::Settings::video_cover>("video_cover"),
    field<&model::Settings::video_sound_language>("video_sound_language"),
    field<&model::Settings::video_cookies>("video_cookies"),
    field<&model::Settings::video_cookies_profile>("video_cookies_profile"),
    field<&model::Settings::ytdlp_config>("ytdlp_config"),
    field<&model::Settings::extract_auto>("extract_auto"),
    field<&model::Settings::extract_delete>("extract_delete"),
    field<&model::Settings::extract_in_place>("extract_in_place"),
    field<&model::Settings::seven_zip_path>("seven_zip_path"),
    field<&model::Settings::extract_subfolder>("extract_subfolder"),
    field<&model::Settings::test_archives>("test_archives"),
    field<&model::Settings::test_archives_gb>("test_archives_gb"),
    field<&model::Settings::grabber_check>("grabber_check"),
    field<&model::Settings::grabber_hide_pages>("grabber_hide_pages"),
    field<&model::Settings::grabber_depth>("grabber_depth"),
    field<&model::Settings::grabber_types>("grabber_types"),
    field<&model::Settings::cnl_on>("cnl_on"),
    field<&model::Settings::cnl_sites>("cnl_sites"),
});

}  // namespace kzo::json

namespace kzo::model {

// The `seen` flags and the bounds checks below use kSettingsKeyCount, while the lookups go into
// the table; a key added on one side alone stops the build here. Only the number is checked. The
// order has to be kept by hand, because a key's position is its meaning in the array form.
static_assert(json::kSettingsFields.size() == kSettingsKeyCount);

namespace {

// Maps the key text to its table index. The map is built on the first call and only read
// afterwards; the language makes the setup of a function-local static happen once even when
// threads arrive together. The views in it refer to the key text of the table, which lives as long
// as the program.
const std::unordered_map<std::string_view, std::size_t>& key_indices() {
    static const auto table = [] {
        std::unordered_map<std::string_view, std::size_t> out;
        // emplace keeps the first entry for a repeated key, so a key listed twice would be
        // reachable by name at its first index alone. Keys must therefore be unique.
        for (std::size_t i = 0; i < json::kSettingsFields.size(); ++i)
            out.emplace(json::kSettingsFields[i].key, i);
        return out;
    }();
    return table;
}

// The record that missing keys are taken from; a stored record without tray_panel has it off.
Settings missing_key_defaults() {
    // Taken anew for each read and returned by value, so what one read stores in its record cannot
    // show up in the next.
    Settings s = default_settings();
    // This must stay ahead of the member loop of the readers: {} gives tray_panel false whatever
    // default_settings says, and {"tray_panel": true} then overwrites it.
    s.tray_panel = false;
    return s;
}

json::ReadOptions text_options() {
    // This one rule does double work: it says how surplus elements are reported, and text_mode
    // looks at it to pick the text reader's refusals in the nested codecs.
    return json::ReadOptions{json::ExtraElements::TrailingCharacters};
}
json::ReadOptions value_options() {
    // With this rule text_mode is false, so variant and enumeration reads keep the errors of the
    // json layer, and surplus elements count as an invalid length.
    return json::ReadOptions{json::ExtraElements::InvalidLength};
}

// The value must be an object, because the result of if_object is dereferenced without a check;
// both callers test for it first. The record is returned whole or not at all: an error drops
// everything set so far.
std::expected<Settings, json::Error> read_object(const json::Value& v, const json::ReadOptions& options) {
    Settings out = missing_key_defaults();
    // One flag per table index, so a repeated key is noticed in the same pass that reads the
    // values.
    std::array<bool, kSettingsKeyCount> seen{};
    for (const json::Member& m : *v.if_object()) {
        std::size_t index = settings_key_index(m.key);
        // An unlisted key is no error. Its name is noted and its value stays unread, so a setting
        // that this table does not have cannot make the rest unreadable. It gets no flag either,
        // so an unlisted key that occurs twice is simply noted twice.
        if (index == kUnknownSettingsKey) {
            json::SkippedMembers::note(m.key);
            continue;
        }
        const auto& field = json::kSettingsFields[index];
        // The second occurrence is refused before its value is looked at, and the error points to
        // that second key. Without the check the later value would silently replace the earlier
        // one.
        if (seen[index]) return std::unexpected(json::duplicate_field(field.key, m.key_at()));
        seen[index] = true;
        // The field's codec writes straight into `out`. On failure the error is given the key
        // through under_key, since the codec itself knows the shape of the value but not which
        // setting it belongs to.
        if (auto r = field.read(out, m.value, options); !r)
            return std::unexpected(json::under_key(std::move(r.error()), field.key, options));
    }
    return out;
}

// Element i belongs to table entry i: the first sets speed_limit_on, the second speed_limit_kb,
// and a list of just these two leaves all other settings at the defaults for missing keys. Entries
// marked read_only take up a position as well. The value must be an array, which both callers
// check.
std::expected<Settings, json::Error> read_array(const json::Value& v, const json::ReadOptions& options) {
    Settings out = missing_key_defaults();
    const json::Elements& items = *v.if_array();
    // Keeps i inside both the input and the table, whichever is shorter.
    std::size_t n = std::min(items.size(), kSettingsKeyCount);
    for (std::size_t i = 0; i < n; ++i)
        if (auto r = json::kSettingsFields[i].read(out, items[i], options); !r)
            return std::unexpected(
                json::under_key(std::move(r.error()), json::kSettingsFields[i].key, options));
    // Comes after the loop, so a bad element among the known ones is reported before the surplus.
    // A list of exactly kSettingsKeyCount elements passes.
    if (items.size() > kSettingsKeyCount)
        return std::unexpected(json::extra_elements(v, kSettingsKeyCount, options));
    return out;
}

// A value may still remember where it stood in some text; errors of value reads name no place.
std::expected<Settings, json::Error> without_place(std::expected<Settings, json::Error> r) {
    // Only the position is cleared; the rest of the error stays. The test is needed because
    // error() may be asked only of a result that holds no value.
    if (!r) r.error().at.reset();
    return r;
}

}  // namespace

// The match is exact. An unlisted key gives kUnknownSettingsKey, which a caller must test for
// before using the result as an index, as read_object does.
std::size_t settings_key_index(std::string_view key) {
    const auto& table = key_indices();
    auto it = table.find(key);
    return it == table.end() ? kUnknownSettingsKey : it->second;
}

// The reverse of settings_key_index. An index past the end gives an empty view and does not touch
// the table; otherwise the view refers to the table's own text and stays valid after the call.
std::string_view settings_key_name(std::size_t index) {
    return index < kSettingsKeyCount ? json::kSettingsFields[index].key : std::string_view();
}

bool settings_key_written(std::size_t index) {
    // The range test has to come first, as it guards the lookup. A key with a conditional rule
    // such as WhenAbsent counts as written, even though a particular record may leave it out.
    return index < kSettingsKeyCount && json::kSettingsFields[index].omit_rule != json::Omit::Always;
}

// Both forms are accepted in either mode. Nothing is sorted and no position is cleared here,
// unlike in settings_from_value, so members are met in the order given and the first bad one in
// that order decides the error.
std::expected<Settings, json::Error> SettingsCodec::read(const json::Value& v,
                                                         const json::ReadOptions& options) {
    if (v.is_object()) return read_object(v, options);
    if (v.is_array()) return read_array(v, options);
    return std::unexpected(json::invalid_type(v, "struct Settings"));
}

void SettingsCodec::write(const Settings& s, json::Writer& w) {
    w.begin_object();
    for (const auto& field : json::kSettingsFields) {
        // Decided from the record being written, so two records may give different sets of keys. A
        // key left out reads back from missing_key_defaults, so an omit rule suits only a field
        // whose default there equals the state that is left out. The skip comes before the key,
        // since a key must be followed by its value.
        if (field.omitted(s, field.omit_rule)) continue;
        w.key(field.key);
        field.write(s, w);
    }
    w.end_object();
}

std::expected<Settings, json::Error> read_settings_json(std::string_view text, std::size_t depth_used) {
    json::ParseOptions parse_options;
    // depth_used is the nesting already spent around this text. The comparison comes first because
    // the subtraction is unsigned: with a limit of 10 and 3 levels used 7 remain, while with 12
    // used the difference would wrap round to a huge limit, so 0 is taken.
    parse_options.max_depth = depth_used >= kSettingsMaxDepth ? 0 : kSettingsMaxDepth - depth_used;
    auto v = json::parse(text, parse_options);
    // The text is parsed to its end before any field is read, so a syntax error in the last line
    // returns before a single secret has been resolved.
    if (!v) return std::unexpected(std::move(v.error()));
    return read_settings_text_value(*v);
}

// For a value that was parsed elsewhere and still has its source order and positions. It applies
// the same rules as read_settings_json, so both report a bad setting alike.
std::expected<Settings, json::Error> read_settings_text_value(const json::Value& v) {
    return SettingsCodec::read(v, text_options());
}

// Works in place and reaches objects at any level, also those inside lists. List elements keep
// their order, because their position carries meaning. The recursion goes as deep as the value
// nests, so the stack it needs grows with that depth.
void sort_members_deep(json::Value& v) {
    if (json::Elements* items = v.if_array()) {
        for (json::Value& item : *items) sort_members_deep(item);
    } else if (json::Members* members = v.if_object()) {
        for (json::Member& m : *members) sort_members_deep(m.value);
        // Left until the loop has ended, because it reorders the very members that the loop walks.
        v.sort_members();
    }
}

// The value is taken by value because the functions behind it sort in place; a caller that passes
// a copy keeps its own order. It is moved from only in the branches that return, so the last line
// can still describe it in the error.
std::expected<Settings, json::Error> settings_from_json_value(json::Value v) {
    if (v.is_object()) return settings_from_value(std::move(v));
    if (v.is_array()) return settings_from_array(std::move(v));
    return without_place(std::unexpected(json::invalid_type(v, "struct Settings")));
}

std::expected<Settings, json::Error> settings_from_value(json::Value object) {
    // Needed although settings_from_json_value has checked already: this function can be called by
    // itself, and read_object dereferences without a test.
    if (!object.is_object())
        return without_place(std::unexpected(json::invalid_type(object, "struct Settings")));
    // A value object meets its members in byte order of the key, which decides the first error.
    sort_members_deep(object);
    // Relies on the sort just done. With bad values under both "theme" and "dns_mode", the error
    // is the one for "dns_mode", whichever was added first.
    return without_place(read_object(object, value_options()));
}

std::expected<Settings, json::Error> settings_from_array(json::Value array) {
    if (!array.is_array())
        return without_place(std::unexpected(json::invalid_type(array, "struct Settings")));
    // The settings themselves stay in position; what gets sorted are the objects inside them, such
    // as the site rules, so that their first error does not depend on insertion order either.
    sort_members_deep(array);
    return without_place(read_array(array, value_options()));
}

// Writes one value into a writer that the caller owns, so the settings can be part of a larger
// document. Nothing is returned, so a failure has to be looked for on the writer.
void write_settings(const Settings& s, json::Writer& w) {
    SettingsCodec::write(s, w);
}

std::expected<std::string, json::Error> settings_to_text(const Settings& s, bool pretty) {
    json::Writer w(json::WriteOptions{pretty});
    SettingsCodec::write(s, w);
    // SettingsCodec::write returns nothing, so a failure shows up only here, after the whole
    // record has been written. The check must come before the text is taken, or an incomplete
    // result could pass for a good one.
    if (w.failed()) return std::unexpected(*w.failure());
    return w.take_text();
}

// Makes the same walk as settings_to_text, with the same omit rules and the same sealing of
// secrets, but builds a json::Value with no text in between.
std::expected<json::Value, json::Error> settings_to_value(const Settings& s) {
    json::Writer w = json::Writer::value_builder();
    SettingsCodec::write(s, w);
    if (w.failed()) return std::unexpected(*w.failure());
    json::Value v = w.take_value();
    // The writer adds the keys in table order. Sorting gives the value the member order that
    // settings_from_value also sets up before it reads, at every level.
    sort_members_deep(v);
    return v;
}

}  // namespace kzo::model

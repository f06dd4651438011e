#pragma once
// The settings record: every user option of the main program, its sub-records and enumerations, and the
// defaults. Plain data, copied by value; secrets are held in the clear in memory (the list-file writer and
// the value writer turn them into their stored forms).
//
// Members stand in the declaration order of the key table (settings_keys.hpp): that order is the array
// form's element order and the writer's member order, so do not reorder them.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kzo::model {

// --- Enumerations ---------------------------------------------------------------------------------

// The category of a download. `Custom` names a user category by its id (CategoryKind::id).
enum class Category : std::uint8_t {
    General,
    Compressed,
    Documents,
    Music,
    Programs,
    Video,
    Torrents,
    Custom
};

// The English name of a built-in category ("General" for General and Custom): the key the list and the
// folders use.
std::string_view builtin_category_name(Category kind);

struct CategoryKind {
    Category kind = Category::General;
    std::uint32_t id = 0;  // only for Category::Custom

    static CategoryKind custom(std::uint32_t custom_id) { return {Category::Custom, custom_id}; }
    bool operator==(const CategoryKind&) const = default;
};

enum class RendererKind : std::uint8_t { OpenGl, Direct3d, Vulkan, Metal };
enum class WindowSystem : std::uint8_t { X11, Wayland };
enum class ProxyKind : std::uint8_t { Http, Https, Socks5, Socks4 };
enum class DateOrder : std::uint8_t { Dmy, Mdy, Ymd };
enum class DebridService : std::uint8_t { RealDebrid, AllDebrid, Premiumize, TorBox, MegaDebrid };
enum class CertProblem : std::uint8_t {
    Expired,
    NotYetValid,
    Untrusted,
    WrongName,
    Revoked,
    NotForWebsites,
    Other
};

// Which downloads the main list shows.
struct ViewFilter {
    enum class Kind : std::uint8_t { All, Cat, Unfinished, Finished, Queue };
    Kind kind = Kind::All;
    // Cat: always set. Unfinished and Finished: none means every category. Others: none.
    std::optional<CategoryKind> category;
    std::uint64_t queue = 0;  // Kind::Queue only

    bool operator==(const ViewFilter&) const = default;
};

// --- Sub-records ----------------------------------------------------------------------------------

// How dates and times are written in the list and the scheduler.
struct Regional {
    bool custom = false;
    DateOrder order = DateOrder::Dmy;
    bool clock24 = true;
    std::uint8_t week_start = 1;  // 0 Sunday .. 6 Saturday; kept as read (see effective_week_start)

    bool operator==(const Regional&) const = default;
};

// Subtitle choices of video downloads.
struct Subs {
    std::vector<std::string> langs;
    bool automatic = false;
    bool embed = false;

    bool operator==(const Subs&) const = default;
};

// A category the user made.
struct CustomCategory {
    std::uint32_t id = 0;
    std::string name;
    std::string types;
    std::optional<std::string> folder;

    bool operator==(const CustomCategory&) const = default;
};

// A change the user made to a built-in category.
struct BuiltinEdit {
    CategoryKind category;
    std::optional<std::string> name;
    std::optional<std::string> types;
    bool deleted = false;

    bool operator==(const BuiltinEdit&) const = default;
};

// One debrid-service account; `secret` is its sign-in credential in the clear.
struct DebridAccount {
    std::uint64_t id = 0;
    DebridService service = DebridService::RealDebrid;
    bool enabled = true;
    std::string user;
    std::string state;
    std::string secret;

    bool operator==(const DebridAccount&) const = default;
};

// A server certificate the user chose to trust.
struct AllowedCert {
    std::string host;
    std::uint16_t port = 0;
    std::string sha256;  // 64 lower-case hex digits when written by us; not checked on reading
    CertProblem problem = CertProblem::Other;

    bool operator==(const AllowedCert&) const = default;
};

// A request header of a site rule: name, value.
using HeaderPair = std::pair<std::string, std::string>;

// Connection settings for the sites a pattern names.
struct SiteRule {
    std::string site;
    std::string user_agent;
    bool browser_like = false;
    std::vector<HeaderPair> headers;
    // None: the rule says nothing about a proxy; empty: no proxy for the site; else the proxy address.
    std::optional<std::string> proxy;
    std::string proxy_user;
    std::string proxy_pass;  // in the clear

    bool operator==(const SiteRule&) const = default;
};

// A user name and password for a site or site/path; the password in the clear.
struct SiteLogin {
    std::string site;
    std::string user;
    std::string password;

    bool operator==(const SiteLogin&) const = default;
};

// [name, on] entries of `browsers` and `cnl_sites`; [on, file] of `sounds`.
using NamedSwitch = std::pair<std::string, bool>;
using EventSound = std::pair<bool, std::string>;
// [category, folder] of `category_dirs`; [site, connections] of `conn_exceptions`.
using CategoryDir = std::pair<std::string, std::string>;
using ConnException = std::pair<std::string, std::uint32_t>;
using WindowRect = std::array<std::int32_t, 4>;
using ScreenPoint = std::pair<std::int32_t, std::int32_t>;

// Positions of the four event sounds.
inline constexpr std::size_t kSoundComplete = 0;
inline constexpr std::size_t kSoundFailed = 1;
inline constexpr std::size_t kSoundQueueStarted = 2;
inline constexpr std::size_t kSoundQueueStopped = 3;

// --- The record -----------------------------------------------------------------------------------

// Member initialisers are the constant defaults; default_settings() adds the built-in lists and the
// locale's regional conventions.
struct Settings {
    // Speed, window and interface.
    bool speed_limit_on = false;
    std::uint64_t speed_limit_kb = 10;
    bool limiter_on_startup = false;
    bool global_limit_on = false;
    std::uint64_t global_limit_kb = 500;
    bool global_only_active = false;
    std::uint32_t max_connections = 8;
    bool many_connections = false;
    bool show_complete = true;
    std::optional<std::int64_t> complete_snoozed_until;
    bool hold_popups = true;
    bool double_click_open = false;
    bool confirm_delete = true;
    std::uint32_t categories_width = 143;
    std::optional<WindowRect> window;
    bool window_maximized = false;
    bool show_categories = true;
    std::array<bool, 4> branches{true, false, false, false};
    bool preview_pane = false;
    std::uint32_t preview_width = 260;
    std::optional<ViewFilter> view;
    bool dark_mode_support = true;
    bool always_dark = false;
    std::string theme = "classic";
    std::optional<RendererKind> renderer;
    std::optional<WindowSystem> window_system;
    std::uint16_t interface_size = 100;
    std::optional<std::filesystem::path> interface_font;
    std::uint16_t interface_text_size = 100;
    bool smooth_text = false;
    bool limits_on = false;
    std::uint32_t limits_mb = 200;
    std::uint32_t limits_hours = 5;
    bool limits_warn = true;
    bool launch_on_startup = false;
    std::optional<std::string> language;
    bool language_asked = false;
    bool helpers_asked = false;
    bool extension_never_ask = false;
    bool software_renderer_asked = false;
    bool clipboard_autostart = true;
    bool minimize_to_tray = true;
    bool close_to_tray = true;
    bool tray_panel = true;  // a stored record without the key reads false
    bool keep_private_list = true;
    bool private_notice_shown = false;
    std::string show_hide_hotkey;
    bool mv2_extensions = true;
    bool advanced_integration = true;

    // Capture, folders and starting downloads.
    std::vector<NamedSwitch> browsers;
    std::string auto_types;
    std::string excluded_sites;
    std::vector<std::string> excluded_addresses;
    bool video_panel = true;
    std::string video_panel_sites;
    bool video_panel_compact = false;
    bool video_panel_full = false;
    std::uint16_t video_panel_scale = 100;
    bool capture_opened = true;
    std::uint64_t capture_min_kb = 0;
    Regional regional;
    std::vector<CategoryDir> category_dirs;
    bool change_folder_on_last = true;
    bool one_folder = false;
    std::vector<std::string> url_history;
    std::vector<std::string> folder_history;
    bool set_creation_date = false;
    bool mark_downloads = true;
    bool show_start_dialog = true;
    bool show_progress = true;
    bool show_progress_minimized = false;
    bool only_add_to_queue = false;
    bool start_immediately = true;
    bool queue_panel_later = true;
    bool queue_panel_batch = true;
    bool ignore_mtime = false;
    std::uint8_t duplicate_action = 0;  // kept as read; see effective_duplicate_action

    // Connections, proxy and DNS.
    std::string user_agent;
    std::vector<ConnException> conn_exceptions;
    std::vector<SiteRule> site_rules;
    bool proxy_from_browser = true;
    std::uint8_t proxy_mode = 0;  // kept as read; see effective_proxy_mode
    bool proxy_none_chosen = false;
    std::string proxy_script;
    std::string proxy_host;
    std::string proxy_port;
    std::string proxy_user;
    std::string proxy_pass;         // in the clear
    std::string archive_passwords;  // in the clear, one per line
    bool proxy_http = false;
    bool proxy_https = false;
    bool proxy_ftp = false;
    ProxyKind proxy_kind = ProxyKind::Http;
    bool proxy_remote_dns = true;
    std::uint8_t dns_mode = 0;  // kept as read; see effective_dns_mode
    std::string dns_provider = "cloudflare";
    std::string dns_servers;
    std::string dns_tls_name;
    std::string dns_doh_url;
    std::string dns_nextdns_id;
    bool dns_fallback = false;
    std::string net_adapter;
    bool ftp_passive = true;
    std::vector<SiteLogin> site_logins;
    std::vector<AllowedCert> allowed_certs;

    // Accounts, remote control and torrents.
    std::vector<DebridAccount> debrid_accounts;
    bool debrid_on = true;
    bool debrid_torrents = false;
    std::array<EventSound, 4> sounds{};
    bool automation_api = false;
    bool remote_on = false;
    std::uint16_t remote_port = 8463;
    std::string remote_listen;
    bool torrent_keep_sharing = false;
    std::optional<bool> torrent_handler;
    bool torrent_associations = false;  // read, never written
    bool torrent_incoming = true;
    bool torrent_upnp = true;
    std::uint16_t torrent_port = 0;
    bool torrent_utp = true;
    bool torrent_dht = true;
    bool torrent_lsd = false;  // its peers are on the local network, which is refused
    bool torrent_proxy = false;
    std::string torrent_blocklist;
    bool torrent_public_trackers = false;
    std::string torrent_public_trackers_url;
    bool torrent_stop_idle = true;
    bool torrent_upload_on = false;
    std::uint64_t torrent_upload_kb = 100;
    bool torrent_stop_ratio_on = false;
    std::uint32_t torrent_stop_ratio = 200;  // hundredths
    bool torrent_stop_minutes_on = false;
    std::uint32_t torrent_stop_minutes = 1440;

    // Updates, categories and video.
    bool update_check = true;
    std::int64_t update_checked = 0;
    std::vector<CustomCategory> custom_categories;
    std::vector<BuiltinEdit> builtin_categories;
    bool drop_target = false;
    std::optional<ScreenPoint> drop_target_pos;
    Subs video_subs;
    bool video_chapters = true;
    bool video_split_chapters = false;
    bool video_cover = true;
    std::string video_sound_language;
    std::string video_cookies;
    std::string video_cookies_profile;
    bool ytdlp_config = false;

    // Archives, grabber and Click'n'Load.
    bool extract_auto = false;
    bool extract_delete = false;
    bool extract_in_place = false;
    std::string seven_zip_path;
    std::uint8_t extract_subfolder = 0;  // kept as read; see effective_extract_subfolder
    bool test_archives = true;
    std::uint32_t test_archives_gb = 4;
    bool grabber_check = true;
    bool grabber_hide_pages = true;
    std::uint8_t grabber_depth = 3;
    std::string grabber_types;
    bool cnl_on = false;
    std::vector<NamedSwitch> cnl_sites;

    bool operator==(const Settings&) const = default;
};

// A new record with every key at its default: the built-in browser, file-type and site lists, and the
// date and time conventions of the user's locale (asked each call).
Settings default_settings();

// --- Values kept as read, clamped for their users ---------------------------------------------------

enum class DuplicateAction : std::uint8_t { Ask, Numbered, Overwrite, ResumeOrShowComplete };
enum class ProxyMode : std::uint8_t { None, System, Script, Manual, Other };
enum class DnsMode : std::uint8_t { System, Plain, Tls, Https };
enum class ExtractSubfolder : std::uint8_t { WhenSeveral, Always, Straight };

// Values above 3 ask, as the dialog is the safe choice.
DuplicateAction effective_duplicate_action(const Settings& s);
// 0 to 3 as stored; any other value is ProxyMode::Other (handled like "no proxy chosen").
ProxyMode effective_proxy_mode(const Settings& s);
// Values above 3 are the system's DNS.
DnsMode effective_dns_mode(const Settings& s);
// Values above 2 extract as 0.
ExtractSubfolder effective_extract_subfolder(const Settings& s);
// 0 Sunday .. 6 Saturday; values above 6 are taken modulo 7.
std::uint8_t effective_week_start(const Regional& r);

}  // namespace kzo::model

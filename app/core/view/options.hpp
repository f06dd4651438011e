#pragma once
// The Options window's rules that do not draw: the pages' rows, texts and choices over the settings, each
// a pure function of the settings it is handed (and of the active catalogue or the locale where it says so).

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/view/options/site_file_records.hpp"
#include "model/settings.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::app {

// What the General page hands to the browser panels window when "Edit..." asks for it: the sites, the size
// (one of the three offered, else 100), the switch and the button style. Pure; the window edits its copy.

PanelsRequest panels_request(const model::Settings& settings);

// The Archives page's 7-Zip line: which program extracts 7z and RAR archives, or why none does, as the
// page shows it. Pure.

struct SevenZipLine {
    std::string text;  // translated
    bool error = false;
};
// A refused pick first, then HatchZip when it extracts in place, then a missing 7-Zip, else the 7-Zip found.
SevenZipLine seven_zip_line(bool rejected, const std::optional<std::filesystem::path>& hatchzip,
                            bool in_place, const std::optional<std::filesystem::path>& seven_zip);

// What the Options window's Sites Logins page decides without drawing: the logins list's rows (a password
// shows as eight asterisks, never as itself), removing the chosen login, and the cookies for video sites:
// off, or from the browser shown in the combo box, whose place is kept while cookies are off so that turning
// them on again brings the same browser back; and which note stands under the choice.

// One row per login in stored order: site, user, and "********" when it has a password, else "".
std::vector<std::vector<std::string>> login_rows(const std::vector<model::SiteLogin>& logins);

// Removes the login at `row` (later ones move up); false when there is none there.
bool remove_site_login(model::Settings& settings, std::optional<std::size_t> row);

// The browser place the combo box shows: `remembered`, cut to the last of `browsers` (0 with none).
std::size_t shown_cookie_browser(std::size_t remembered, const std::vector<std::string>& browsers);

// "From browser:" sets `video_cookies` to the shown browser's key; "Off" empties it.
void choose_video_cookies(model::Settings& settings, bool from_browser, std::size_t remembered,
                          const std::vector<std::string>& browsers);

// True when cookies come from a browser that may lock them: any but Firefox and Safari.
bool cookie_lock_warning(std::string_view video_cookies);

// The allowed certificates as the Options window's list shows them (site, reason, fingerprint), and taking
// one off the list. The site and fingerprint texts are also the certificate question's.

// The host alone on port 443, else "host:port".
std::string site_text(std::string_view host, std::uint16_t port);
// Upper case, a colon between every two characters.
std::string fingerprint_text(std::string_view sha256);
// The translated reason a certificate was refused, each by its own name.
std::string cert_problem_text(model::CertProblem problem);

struct CertRow {
    std::string site, reason, fingerprint;
    bool operator==(const CertRow&) const = default;
};

std::vector<CertRow> cert_rows(const std::vector<model::AllowedCert>& certs);

// Takes the selected entry off the list; false (and nothing changed) without a selection inside it.
bool remove_cert(std::vector<model::AllowedCert>& certs, std::optional<std::size_t> selected);

// The Connection page's DNS drop-down over the settings' two DNS keys: which entry shows, and what choosing
// one stores. Entry 0 is the system's DNS, 1 to 5 the presets in their table order, 6 another DNS.

inline constexpr std::array<std::string_view, 5> kDnsPresetKeys{"cloudflare", "google", "quad9", "adguard",
                                                                "nextdns"};
inline constexpr std::size_t kDnsEntryCount = 7;

// 0 while `dns_mode` is 0; else the preset's place (1 to 5) of `dns_provider`; else 6.
std::size_t dns_entry_of(const model::Settings& settings);

// Stores the chosen entry; true when the DNS servers window is to open with it (every entry but 0).
bool choose_dns_entry(model::Settings& settings, std::size_t entry);

// Settings turned into the Options window's lists and typed texts back into values: the rows of the
// per-server connections table (the user's exceptions, then the counts the engine learnt for other servers
// marked "(auto)"), the host names of a comma-separated text, and the typed remote-control port with its
// lower bound. Window thread; nothing is kept and nothing fails.

using LearnedHost = std::pair<std::string, std::uint32_t>;  // host, connections the engine learnt

// Two cells a row: the host (read left to right in every interface) and the count; the user's rows first,
// then the learnt servers no exception names (ASCII case aside), their count as "{n} (auto)".
std::vector<std::vector<std::string>> exception_rows(const std::vector<model::ConnException>& exceptions,
                                                     const std::vector<LearnedHost>& learned);

// The names between the commas, trimmed and with ASCII letters lowered; empty pieces skipped.
std::vector<std::string> split_host_list(std::string_view text);

// The Regional page's rules without its drawing: the record the example and the dates follow (the user's
// own choices, else the locale's), the three choice rows' items, and the videos' sound-language list with
// the names it shows ("Français · French"). Pure apart from reading the locale; the page edits the Options
// working copy.

// The item a week start shows: 1 Monday, 6 Saturday, anything else Sunday; and back.
std::size_t week_start_item(std::uint8_t week_start);
std::uint8_t week_start_of_item(std::size_t item);

// The 31 languages always offered, as codes.
inline constexpr std::array<std::string_view, 31> kSoundLanguageCodes = {
    "ar", "bn", "zh", "nl", "en", "fil", "fr", "de", "el", "he", "hi", "id", "it", "ja", "ko", "ml",
    "ms", "fa", "pl", "pt", "ro", "ru",  "es", "sv", "ta", "te", "th", "tr", "uk", "ur", "vi"};

// 1 to 24 ASCII letters, digits, "-" or "_" after trimming, and not "und" or "none".
bool valid_language_code(std::string_view code);
// The offered codes, the interface language's and the stored one added when new, sorted by their English
// names.
std::vector<std::string> sound_language_list(std::string_view interface_code, std::string_view stored);
// The item showing `stored` among "Each video's original" and the list: 0 when none matches.
std::size_t shown_sound_language(const std::vector<std::string>& list, std::string_view stored);
// "Français · French", "Deutsch" in a German interface, "{language}, audio description" for "-desc"
// codes, the code itself when no language has it.
std::string sound_language_label(std::string_view code, bool original, std::string_view interface_code);
// The part before " (", trimmed.
std::string name_without_region(std::string_view text);

// Settings that code far from the application object reads: the interface zoom, the theme name, the packed
// regional formats, each from the record it is handed.

// KZO_ZOOM when it is a number from 0.5 to 4.0 (read once per process); none otherwise.
std::optional<float> zoom_override();
// The same rule on a given text, for tests and for the once-per-process read.
std::optional<float> parse_zoom_override(std::string_view text);

// The override when in force, else the nearest of 100, 110, 115, 120, 125, 150, 175, 200 percent (a tie keeps
// the smaller one), divided by 100.
float snap_zoom(std::uint16_t percent);
// The same with the override given explicitly.
float snap_zoom(std::uint16_t percent, std::optional<float> override_factor);

// KZO_THEME when it is set and not empty, else the given name.
std::string theme_name_override(std::string_view name);

// Byte 0 the custom flag; bytes 1 to 3 the 24-hour clock, the date order and the first weekday (at most 6),
// of the formats in force for the choice (model::effective_regional: its own when custom, else the locale's).
// Each reader takes the choice from the settings snapshot it holds; nothing is kept process-wide.
std::uint32_t pack_regional(const model::Regional& regional);

}  // namespace kzo::app

// The pages' rules with state of their own, which stand on the records above.
#include "app/core/view/options/account_sign_in.hpp"
#include "app/core/view/options/connection_test.hpp"
#include "app/core/view/options/cookie_browsers.hpp"
#include "app/core/view/options/dns_test.hpp"
#include "app/core/view/options/downloads_options.hpp"
#include "app/core/view/options/listen_address.hpp"
#include "app/core/view/options/options_copy.hpp"
#include "app/core/view/options/pairing.hpp"
#include "app/core/view/options/proxy_options.hpp"
#include "app/core/view/options/remote_options.hpp"
#include "app/core/view/options/save_to_options.hpp"
#include "app/core/view/options/sign_in_store.hpp"
#include "app/core/view/options/site_rule_rows.hpp"
#include "app/core/view/options/subwindow_apply.hpp"
#include "app/core/view/options/tool_finds.hpp"
#include "app/core/view/options/video_panels.hpp"

#pragma once
// What the Options window starts from: the copy the pages edit and the copy kept to compare with on OK,
// both taken after the opening clean-up (a scheme typed into the proxy host, both proxy switches on for a
// manual proxy with neither), so OK never writes keys the user left alone; the number fields as text; the
// default save folder shown with its trailing "/"; the page keys' cyclic order. The core makes the record
// (app/core/options/options_opening.hpp); these are its pure rules.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/settings.hpp"

namespace kzo::app {

// The number fields the option pages let the user type, as typed.
struct OptionsTexts {
    std::string connections;       // max_connections
    std::string limit_mb;          // limits_mb
    std::string capture_min_kb;    // capture_min_kb
    std::string limit_hours;       // limits_hours
    std::string remote_port;       // remote_port
    std::string test_archives_gb;  // test_archives_gb
    std::string grabber_depth;     // grabber_depth
};

// An optional "+" and decimal digits only, at most `most`; anything else (a "-" included) is none.
std::optional<std::uint64_t> read_unsigned(std::string_view text, std::uint64_t most);

struct OptionsOpening {
    model::Settings edited;
    model::Settings at_open;
    OptionsTexts texts;
    std::string folder_text;  // the chosen category's folder (General's at opening), ending in "/"
    std::filesystem::path default_folder;      // the default download folder General's default is
    bool automatic_agent = false;              // the User-Agent field is "Automatic"
    std::vector<std::string> cookie_browsers;  // whose cookies the video helper can read here
    std::size_t cookie_browser = 0;            // position of `video_cookies` in `cookie_browsers`
    // The engine's counts per server (LearnedHost), shown as "(auto)" rows.
    std::vector<std::pair<std::string, std::uint32_t>> learned;
};

// A known proxy scheme's kind and whether the proxy looks the names up.
struct ProxySchemeKind {
    model::ProxyKind kind = model::ProxyKind::Http;
    bool names_via_proxy = false;
};
// "http", "https", "socks", "socks5", "socks5h", "socks4", "socks4a" in any ASCII letter case; none else.
std::optional<ProxySchemeKind> proxy_scheme_kind(std::string_view scheme);
// A host typed as "scheme://host[:port]/": the host without scheme and trailing "/", the kind from the
// scheme, and for SOCKS the name look-up too. Anything else is left as it is.
void normalise_proxy_host(model::Settings& settings);

// The connections field's first text: 0 shows as 1, the count cut to 32 (128 with `many_connections`).
std::string connections_text(const model::Settings& settings);

// The twelve pages in the order the page keys step through them (the tab rows left to right).
inline constexpr std::array<std::size_t, 12> kOptionsPageOrder{0, 1, 2, 3, 4, 11, 5, 6, 7, 8, 9, 10};
inline constexpr std::size_t kOptionsPageCount = 12;
// The page after (or before) `page` in that order, wrapping; a page outside it counts as General.
std::size_t stepped_options_page(std::size_t page, bool forward);

}  // namespace kzo::app

/*
 * Turns the facts known about a download's server into one painted line, its hover text and its
 * entry for screen readers. The loader overload of server_location_panel fetches a view of the
 * country table and passes it to the view overload, which paints either "..." or the mark, the
 * place and the time, in that order. Positions travel between these steps as unmirrored x values,
 * and mirroring is applied only where something is drawn or its area is registered. An absent fact
 * drops its part of the line or of the hover text. The functions here store nothing between
 * passes, so the texts are built again from ServerFacts on each one.
 */
#include "app/window/dialogs/download/server_location.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "app/core/view/geo.hpp"
#include "app/window/base/window_namespace.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/file_icons.hpp"
#include "ui/icons/flags.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

// Both views point at string literals, so a row owns nothing and the whole table can be built at
// compile time.
struct CountryRow {
    // Two capital letters, compared byte by byte in country_name, so a lower-case code finds no
    // row.
    std::string_view code;
    std::string_view name;
};

// Sorted by code, as the table's codes are.
constexpr std::array kCountries = std::to_array<CountryRow>({
    {"AD", "Andorra"},
    {"AE", "United Arab Emirates"},
    {"AF", "Afghanistan"},
    {"AG", "Antigua and Barbuda"},
    {"AI", "Anguilla"},
    {"AL", "Albania"},
    {"AM", "Armenia"},
    {"AO", "Angola"},
    {"AQ", "Antarctica"},
    {"AR", "Argentina"},
    {"AS", "American Samoa"},
    {"AT", "Austria"},
    {"AU", "Australia"},
    {"AW", "Aruba"},
    {"AX", "Aland Islands"},
    {"AZ", "Azerbaijan"},
    {"BA", "Bosnia and Herzegovina"},
    {"BB", "Barbados"},
    {"BD", "Bangladesh"},
    {"BE", "Belgium"},
    {"BF", "Burkina Faso"},
    {"BG", "Bulgaria"},
    {"BH", "Bahrain"},
    {"BI", "Burundi"},
    {"BJ", "Benin"},
    {"BL", "Saint Barthélemy"},
    {"BM", "Bermuda"},
    {"BN", "Brunei"},
    {"BO", "Bolivia"},
    {"BQ", "Bonaire, Sint Eustatius and Saba"},
    {"BR", "Brazil"},
    {"BS", "Bahamas"},
    {"BT", "Bhutan"},
    {"BV", "Bouvet Island"},
    {"BW", "Botswana"},
    {"BY", "Belarus"},
    {"BZ", "Belize"},
    {"CA", "Canada"},
    {"CC", "Cocos (Keeling) Islands"},
    {"CD", "DR Congo"},
    {"CF", "Central African Republic"},
    {"CG", "Congo"},
    {"CH", "Switzerland"},
    {"CI", "Côte d'Ivoire"},
    {"CK", "Cook Islands"},
    {"CL", "Chile"},
    {"CM", "Cameroon"},
    {"CN", "China"},
    {"CO", "Colombia"},
    {"CR", "Costa Rica"},
    {"CU", "Cuba"},
    {"CV", "Cabo Verde"},
    {"CW", "Curaçao"},
    {"CX", "Christmas Island"},
    {"CY", "Cyprus"},
    {"CZ", "Czech Republic"},
    {"DE", "Germany"},
    {"DJ", "Djibouti"},
    {"DK", "Denmark"},
    {"DM", "Dominica"},
    {"DO", "Dominican Republic"},
    {"DZ", "Algeria"},
    {"EC", "Ecuador"},
    {"EE", "Estonia"},
    {"EG", "Egypt"},
    {"EH", "Western Sahara"},
    {"ER", "Eritrea"},
    {"ES", "Spain"},
    {"ET", "Ethiopia"},
    {"FI", "Finland"},
    {"FJ", "Fiji"},
    {"FK", "Falkland Islands"},
    {"FM", "Micronesia"},
    {"FO", "Faroe Islands"},
    {"FR", "France"},
    {"GA", "Gabon"},
    {"GB", "United Kingdom"},
    {"GD", "Grenada"},
    {"GE", "Georgia"},
    {"GF", "French Guiana"},
    {"GG", "Guernsey"},
    {"GH", "Ghana"},
    {"GI", "Gibraltar"},
    {"GL", "Greenland"},
    {"GM", "Gambia"},
    {"GN", "Guinea"},
    {"GP", "Guadeloupe"},
    {"GQ", "Equatorial Guinea"},
    {"GR", "Greece"},
    {"GS", "South Georgia and the South Sandwich Islands"},
    {"GT", "Guatemala"},
    {"GU", "Guam"},
    {"GW", "Guinea-Bissau"},
    {"GY", "Guyana"},
    {"HK", "Hong Kong"},
    {"HM", "Heard Island and McDonald Islands"},
    {"HN", "Honduras"},
    {"HR", "Croatia"},
    {"HT", "Haiti"},
    {"HU", "Hungary"},
    {"ID", "Indonesia"},
    {"IE", "Ireland"},
    {"IL", "Israel"},
    {"IM", "Isle of Man"},
    {"IN", "India"},
    {"IO", "British Indian Ocean Territory"},
    {"IQ", "Iraq"},
    {"IR", "Iran"},
    {"IS", "Iceland"},
    {"IT", "Italy"},
    {"JE", "Jersey"},
    {"JM", "Jamaica"},
    {"JO", "Jordan"},
    {"JP", "Japan"},
    {"KE", "Kenya"},
    {"KG", "Kyrgyzstan"},
    {"KH", "Cambodia"},
    {"KI", "Kiribati"},
    {"KM", "Comoros"},
    {"KN", "Saint Kitts and Nevis"},
    {"KP", "North Korea"},
    {"KR", "South Korea"},
    {"KW", "Kuwait"},
    {"KY", "Cayman Islands"},
    {"KZ", "Kazakhstan"},
    {"LA", "Laos"},
    {"LB", "Lebanon"},
    {"LC", "Saint Lucia"},
    {"LI", "Liechtenstein"},
    {"LK", "Sri Lanka"},
    {"LR", "Liberia"},
    {"LS", "Lesotho"},
    {"LT", "Lithuania"},
    {"LU", "Luxembourg"},
    {"LV", "Latvia"},
    {"LY", "Libya"},
    {"MA", "Morocco"},
    {"MC", "Monaco"},
    {"MD", "Moldova"},
    {"ME", "Montenegro"},
    {"MF", "Saint Martin"},
    {"MG", "Madagascar"},
    {"MH", "Marshall Islands"},
    {"MK", "North Macedonia"},
    {"ML", "Mali"},
    {"MM", "Myanmar"},
    {"MN", "Mongolia"},
    {"MO", "Macau"},
    {"MP", "Northern Mariana Islands"},
    {"MQ", "Martinique"},
    {"MR", "Mauritania"},
    {"MS", "Montserrat"},
    {"MT", "Malta"},
    {"MU", "Mauritius"},
    {"MV", "Maldives"},
    {"MW", "Malawi"},
    {"MX", "Mexico"},
    {"MY", "Malaysia"},
    {"MZ", "Mozambique"},
    {"NA", "Namibia"},
    {"NC", "New Caledonia"},
    {"NE", "Niger"},
    {"NF", "Norfolk Island"},
    {"NG", "Nigeria"},
    {"NI", "Nicaragua"},
    {"NL", "Netherlands"},
    {"NO", "Norway"},
    {"NP", "Nepal"},
    {"NR", "Nauru"},
    {"NU", "Niue"},
    {"NZ", "New Zealand"},
    {"OM", "Oman"},
    {"PA", "Panama"},
    {"PE", "Peru"},
    {"PF", "French Polynesia"},
    {"PG", "Papua New Guinea"},
    {"PH", "Philippines"},
    {"PK", "Pakistan"},
    {"PL", "Poland"},
    {"PM", "Saint Pierre and Miquelon"},
    {"PN", "Pitcairn"},
    {"PR", "Puerto Rico"},
    {"PS", "Palestine"},
    {"PT", "Portugal"},
    {"PW", "Palau"},
    {"PY", "Paraguay"},
    {"QA", "Qatar"},
    {"RE", "Réunion"},
    {"RO", "Romania"},
    {"RS", "Serbia"},
    {"RU", "Russia"},
    {"RW", "Rwanda"},
    {"SA", "Saudi Arabia"},
    {"SB", "Solomon Islands"},
    {"SC", "Seychelles"},
    {"SD", "Sudan"},
    {"SE", "Sweden"},
    {"SG", "Singapore"},
    {"SH", "Saint Helena, Ascension and Tristan da Cunha"},
    {"SI", "Slovenia"},
    {"SJ", "Svalbard and Jan Mayen"},
    {"SK", "Slovakia"},
    {"SL", "Sierra Leone"},
    {"SM", "San Marino"},
    {"SN", "Senegal"},
    {"SO", "Somalia"},
    {"SR", "Suriname"},
    {"SS", "South Sudan"},
    {"ST", "Sao Tome and Principe"},
    {"SV", "El Salvador"},
    {"SX", "Sint Maarten"},
    {"SY", "Syria"},
    {"SZ", "Eswatini"},
    {"TC", "Turks and Caicos Islands"},
    {"TD", "Chad"},
    {"TF", "French Southern Territories"},
    {"TG", "Togo"},
    {"TH", "Thailand"},
    {"TJ", "Tajikistan"},
    {"TK", "Tokelau"},
    {"TL", "Timor-Leste"},
    {"TM", "Turkmenistan"},
    {"TN", "Tunisia"},
    {"TO", "Tonga"},
    {"TR", "Türkiye"},
    {"TT", "Trinidad and Tobago"},
    {"TV", "Tuvalu"},
    {"TW", "Taiwan"},
    {"TZ", "Tanzania"},
    {"UA", "Ukraine"},
    {"UG", "Uganda"},
    {"UM", "United States Minor Outlying Islands"},
    {"US", "United States"},
    {"UY", "Uruguay"},
    {"UZ", "Uzbekistan"},
    {"VA", "Vatican City"},
    {"VC", "Saint Vincent and the Grenadines"},
    {"VE", "Venezuela"},
    {"VG", "Virgin Islands (British)"},
    {"VI", "Virgin Islands (U.S.)"},
    {"VN", "Vietnam"},
    {"VU", "Vanuatu"},
    {"WF", "Wallis and Futuna"},
    {"WS", "Samoa"},
    {"XK", "Kosovo"},
    {"YE", "Yemen"},
    {"YT", "Mayotte"},
    {"ZA", "South Africa"},
    {"ZM", "Zambia"},
    {"ZW", "Zimbabwe"},
});

// A CDN name comes from a server's headers: control and direction characters become spaces and a long one
// is cut, so it can neither reorder the hover text nor fill the screen.
constexpr std::size_t kMaxCdnBytes = 80;

// Walks the text one UTF-8 character at a time, so the cut never falls inside a well-formed
// character. The limit is tested before a character is added, so the result can pass it slightly:
// 79 bytes followed by a four-byte character give 83, and the dots come on top.
std::string plain_outside_text(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size() && out.size() < kMaxCdnBytes) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: below 0x80 one byte, from 0xf0 four, from 0xe0 three,
        // otherwise two.
        std::size_t n = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
        // A character broken off at the end of the text is shortened to the bytes that are there.
        // The tests below read text[i + 1] and text[i + 2] only after checking n, so this also
        // keeps them in range.
        n = std::min(n, text.size() - i);
        const std::string_view ch = text.substr(i, n);
        // Covers the ASCII controls, DEL, and U+0080 to U+009F, which UTF-8 writes as 0xc2
        // followed by 0x80 to 0x9f.
        const bool control = (n == 1 && (c < 0x20 || c == 0x7f)) ||
                             (n == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0);
        // Covers the three direction marks, then U+202A to U+202E (embeddings and overrides, e2 80
        // aa to ae), then U+2066 to U+2069 (isolates, e2 81 a6 to a9).
        const bool direction = ch == "\u200e" || ch == "\u200f" || ch == "\u061c" ||
                               (n == 3 && c == 0xe2 && text[i + 1] == '\x80' &&
                                static_cast<unsigned char>(text[i + 2]) >= 0xaa &&
                                static_cast<unsigned char>(text[i + 2]) <= 0xae) ||
                               (n == 3 && c == 0xe2 && text[i + 1] == '\x81' &&
                                static_cast<unsigned char>(text[i + 2]) >= 0xa6 &&
                                static_cast<unsigned char>(text[i + 2]) <= 0xa9);
        // One space replaces the whole character, however many bytes it had, so the words on
        // either side stay apart.
        if (control || direction)
            out += ' ';
        else
            out += ch;
        i += n;
    }
    // Input left over means the limit ended the loop. 80 plain letters pass unchanged, while 81
    // become the first 80 and the dots.
    if (i < text.size()) out += "...";
    return out;
}

// At most one mark is meant per line: paint_mark looks at the flag first and at the icon only when
// the flag is 0. With neither, the text starts at the line's own x.
struct PlaceLine {
    std::string text;
    std::size_t flag = 0;   // the table's index when a flag is drawn
    std::string_view icon;  // a theme icon, or empty
};

// Chooses the words and the mark. A country returns from inside the switch because its proxy
// wording names the country; the other kinds share the proxy wording after the switch.
PlaceLine place_line(const model::ServerFacts& facts, const geo::GeoDatabase* table) {
    // Without an address there is nothing to look up, so this returns before the table is touched,
    // and the text stays "unknown" even for a proxied download.
    if (!facts.ip) return {std::string(i18n::translate("unknown")), 0, {}};
    const geo::AddressPlace place = geo::place_of(*facts.ip, table);
    PlaceLine line;
    switch (place.kind) {
        case geo::PlaceKind::Country: {
            // A code that kCountries lacks is shown as the bare code, so the line is not left
            // empty.
            line.text = std::string(country_name(place.code).value_or(place.code));
            line.flag = place.country;
            if (facts.proxied)
                line.text = i18n::format_named(i18n::translate("through a proxy in {country}"),
                                               {{"country", line.text}});
            return line;
        }
        case geo::PlaceKind::ThisComputer:
            line = {std::string(i18n::translate("this computer")), 0, "computer"};
            break;
        case geo::PlaceKind::LocalNetwork:
            line = {std::string(i18n::translate("the local network")), 0, "network-workgroup"};
            break;
        case geo::PlaceKind::Unknown:
            line = {std::string(i18n::translate("unknown")), 0, {}};
            break;
    }
    // Replaces the words but keeps the icon: a proxy on the local network reads "through a proxy"
    // beside the network icon.
    if (facts.proxied) line.text = std::string(i18n::translate("through a proxy"));
    return line;
}

struct TimeText {
    std::string text;
    theme::Role role = theme::Role::ReachNear;
};

// Below 60 ms is near, 60 to 149 is medium, and 150 or more is far. The word and the colour come
// from the same choice, so they cannot disagree: 42 gives "about 42 ms (near)" in the ReachNear
// colour.
TimeText time_text(std::uint32_t rtt_ms) {
    // A round trip that was rounded down to 0 is shown as 1 ms.
    const std::uint32_t ms = std::max<std::uint32_t>(rtt_ms, 1);
    // std::pair turns each literal into a const char*, which gives the three branches one type
    // although the words differ in length. The words are translation keys and are translated
    // below.
    const auto [reach, role] = ms < 60    ? std::pair{"near", theme::Role::ReachNear}
                               : ms < 150 ? std::pair{"medium", theme::Role::ReachMedium}
                                          : std::pair{"far", theme::Role::ReachFar};
    const std::string number = std::to_string(ms);
    return {i18n::format_named(i18n::translate("about {ms} ms ({reach})"),
                               {{"ms", number}, {"reach", i18n::translate(reach)}}),
            role};
}

// The flag or the icon before the text; the text's start.
float paint_mark(Ui& ui, float x, float y, const PlaceLine& line) {
    Painter p = ui.painter();
    if (line.flag != 0) {
        const auto sheet = country_flags(ui.ctx());
        // Without the sheet or a picture for this country nothing is painted, and returning x
        // unchanged leaves no gap before the text.
        if (!sheet || !flag_cell_drawn(line.flag)) return x;
        const Rect r = mirror(Rect{{x, y - 10}, {x + 16, y + 2}});
        p.image(*sheet, r, flag_cell_uv(line.flag), Rgba8{255, 255, 255, 255});
        p.rect_stroke(r, {}, Stroke{1, theme::theme_colour(theme::Role::FlagEdge)}, StrokeKind::Outside);
        // 16 points of picture and 5 of space. The value is unmirrored, as the caller goes on
        // adding to it.
        return x + 21;
    }
    if (line.icon.empty()) return x;
    const Rect r = mirror(Rect{{x, y - 11}, {x + 16, y + 5}});
    // The theme's icon comes first; the built-in picture is painted only when this call reports
    // that it drew nothing.
    if (!paint_theme_icon(ui, p, line.icon, r, theme::theme_colour(theme::Role::Text))) {
        // The built-in picture at the screen's pixel size.
        const float px = std::round(r.width() * ui.ctx().ppp(ui.viewport()));
        // The size follows the screen's scale: 16 points at 1.25 pixels per point ask for a
        // 20-pixel picture. The clamp comes before the cast, so the conversion to an unsigned
        // number stays in range.
        paint_image_source(
            ui, p, tango_icon_source(line.icon, static_cast<std::uint32_t>(std::clamp(px, 1.0f, 512.0f))), r);
    }
    return x + 21;
}

void placeholder(Ui& ui, float x, float y) {
    caption_at(ui, x, y, "...", theme::theme_colour(theme::Role::TextMuted));
}

}  // namespace

// A binary search, so kCountries must stay sorted by code: a row out of order could make existing
// codes unfindable. The returned view points into the constant table and stays valid for the
// program's life.
std::optional<std::string_view> country_name(std::string_view code) {
    const auto it = std::lower_bound(kCountries.begin(), kCountries.end(), code,
                                     [](const CountryRow& row, std::string_view c) { return row.code < c; });
    // lower_bound gives the first row not below the code, which need not match: "AB" stops at
    // "AD", and "ZZ" runs to the end. Both give none.
    if (it == kCountries.end() || it->code != code) return std::nullopt;
    return it->name;
}

std::string server_tooltip_text(const model::ServerFacts& facts) {
    std::string out;
    // Puts the line break between paragraphs, not after them, so the text has no empty first or
    // last line.
    const auto add = [&out](std::string_view paragraph) {
        if (!out.empty()) out += '\n';
        out += paragraph;
    };
    // The isolate keeps the address in left-to-right order inside a right-to-left sentence.
    if (facts.ip)
        add(i18n::format_named(i18n::translate("Address: {address}"),
                               {{"address", i18n::isolate_text(i18n::kLri, *facts.ip)}}));
    if (facts.cdn)
        add(i18n::format_named(
            i18n::translate(
                "{cdn} serves this file: the place is its server's, often near you, not the site owner's."),
            {{"cdn", plain_outside_text(*facts.cdn)}}));
    if (facts.proxied)
        add(i18n::translate(
            "A proxy carries this download: the place and the time are the proxy's, not the server's."));
    if (facts.rtt_ms)
        add(i18n::translate("The time is a round trip, measured as this download's own connections opened."));
    add(kGeoCredit);
    return out;
}

void server_location_panel(Ui& ui, float x, float y, float right,
                           const std::optional<model::ServerFacts>& facts, std::string_view window_id,
                           geo::GeoLoader& loader) {
    geo::GeoView view;
    // Without an address the view stays as default-made, which does no harm: the other overload
    // checks `loading` only with an address, and place_line returns before it uses the table.
    if (facts && facts->ip) view = loader.view();
    server_location_panel(ui, x, y, right, facts, window_id, view);
}

void server_location_panel(Ui& ui, float x, float y, float right,
                           const std::optional<model::ServerFacts>& facts, std::string_view window_id,
                           geo::GeoView geo) {
    if (!facts) return placeholder(ui, x, y);
    // Only an address needs the table, so a server without one is shown as "unknown" at once, even
    // while the table loads.
    if (facts->ip && geo.loading) {
        placeholder(ui, x, y);
        // The finished load is noticed by looking again: each pass that still finds it loading
        // asks for another in 100 ms, and the first one after it paints the line.
        ui.ctx().request_repaint_after(std::chrono::milliseconds(100));
        return;
    }
    Context& ctx = ui.ctx();
    const PlaceLine line = place_line(*facts, geo.table);
    const float text_x = paint_mark(ui, x, y, line);
    std::optional<TimeText> time;
    float time_w = 0;
    if (facts->rtt_ms) {
        time = time_text(*facts->rtt_ms);
        time_w = text_width(ctx, ui_font(), time->text);
    }
    // The time is measured before the place is laid out, so a long place name is shortened and the
    // time stays whole. With right at 300 and a time 110 wide, the name may reach 178. The floor
    // leaves the name at least 30 points.
    const float place_right = std::max(right - time_w - 12, text_x + 30);
    const FittedLabel place =
        short_label(ui, text_x, y, line.text, theme::theme_colour(theme::Role::Text), place_right);
    // From here `end` is the unmirrored right edge of what has been painted; it moves on past the
    // time and then closes the hover area.
    float end = text_x + place.rect.width();
    if (time) {
        // The dot is 2 points wide, with 6 before it and 5 after: a name ending at 100 puts the
        // dot's centre at 107 and the time's start at 113.
        const float dot = end + 6;
        ui.painter().circle(Vec2{mirror_x(dot + 1), y - 4}, 1.0f,
                            theme::theme_colour(theme::Role::TextMuted));
        const Rect t = caption_at(ui, dot + 2 + 5, y, time->text, theme::theme_colour(time->role));
        end = dot + 2 + 5 + t.width();
    }
    std::string tip = server_tooltip_text(*facts);
    // A shortened name is given in full as the first line of the hover text, as the painted line
    // no longer shows it.
    if (place.cut) tip = line.text + "\n" + tip;
    // Reaches from the mark to the end of the last text, so hovering works over the whole line,
    // gaps included.
    const Rect area = mirror(Rect{{x, y - 12}, {end, y + 5}});
    const Id id = Id::of("server-line", window_id);
    ui.interact(area, id, Sense::hover_only()).hover_text(tip);
    // Screen readers read no paint: the whole place, and the time as its value.
    AccessNode& node = ctx.access().node(id.with("access"));
    // The label takes line.text, not the fitted label, so a name cut on screen is still read
    // whole.
    node.role = Role::Label;
    node.label = line.text;
    if (time) node.value = time->text;
    node.bounds = area;
}

}  // namespace kzo::window

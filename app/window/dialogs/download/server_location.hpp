#pragma once
// The server line of the download windows: a flag or an icon, where the server is (a country, this
// computer, the local network, unknown, or the proxy's versions of these) and, when the connect time is
// known, how far it is ("about 42 ms (near)"). Hovering shows the address, the CDN, the proxy note, how the
// time was measured and the credit of the country data. The country comes from the process's one country
// table (app/core/view/geo): while it loads the line shows "..." and asks for a repaint, it never waits.

#include <optional>
#include <string>
#include <string_view>

#include "app/core/view/geo.hpp"
#include "app/window/base/window_namespace.hpp"
#include "model/item.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kGeoCredit = "IP location data by the IPFire Project (location.ipfire.org)";

// The English name of a two-letter code of the country table; none for a code it does not know.
std::optional<std::string_view> country_name(std::string_view code);

// The hover text: the paragraphs that apply, one a line, the credit always last.
std::string server_tooltip_text(const model::ServerFacts& facts);

// Paints the line from x on the row whose text position is y, never past `right`; `window_id` (the
// window's id) makes its hover area's id, ("server-line", window_id), unique per window. No facts: "...".
// The loader is asked for its table only when there is an address to place.
void server_location_panel(Ui& ui, float x, float y, float right,
                           const std::optional<model::ServerFacts>& facts, std::string_view window_id,
                           geo::GeoLoader& loader);
// The same over a given view of the table (the core's, or a test's).
void server_location_panel(Ui& ui, float x, float y, float right,
                           const std::optional<model::ServerFacts>& facts, std::string_view window_id,
                           geo::GeoView geo);

}  // namespace kzo::window

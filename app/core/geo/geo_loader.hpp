#pragma once
// The process's one country table, made from the database built into the program. The first ask starts one
// thread, "geo-ip", that decompresses and checks it; windows never wait for it: they read the state, show a
// placeholder while it loads and ask for a repaint. The table, once made, never changes, and a refused or
// missing database stays absent for the run (its reason logged once), so windows then show no country.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "app/core/geo/geo_database.hpp"

namespace kzo::geo {

// The XZ-compressed database the build embedded; empty in a build without one.
std::span<const std::uint8_t> embedded_geo_database();

// Decompresses and checks one database; the error says why it was refused.
std::expected<GeoDatabase, std::string> load_geo_database(std::span<const std::uint8_t> xz);
// The same as the loader thread runs it: a refusal, or a build without a database, is logged and gives none.
std::optional<GeoDatabase> load_or_log(std::span<const std::uint8_t> xz);

enum class GeoLoad : std::uint8_t { NotStarted, Loading, Ready, Absent };

// What a window reads in one frame: whether the table is still on its way, and the table when made.
struct GeoView {
    bool loading = false;
    const GeoDatabase* table = nullptr;
};

// Starts the loader thread on the first call; never waits.
void start_geo_loader();
GeoLoad geo_load_state();
// start_geo_loader, then the state as a window reads it.
GeoView geo_view();
// Waits for the load (starting it when needed); null when the database is absent.
const GeoDatabase* geo_database();

}  // namespace kzo::geo

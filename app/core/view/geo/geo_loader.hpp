#pragma once
// The country table, made from the database built into the program, loaded once for every window and
// request of its owner (the core). The first ask starts one thread, "geo-ip", that decompresses and checks
// it; windows never wait for it: they read the state, show a placeholder while it loads and ask for a
// repaint. The table, once made, never changes, and a refused or missing database stays absent for the run
// (its reason logged once), so windows then show no country. The owner joins the load as it goes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "app/core/view/geo/geo_database.hpp"

namespace kzo::geo {

// The XZ-compressed database the build embedded; empty in a build without one.
std::span<const std::uint8_t> embedded_geo_database();

// Decompresses and checks one database; the error says why it was refused.
std::expected<GeoDatabase, GeoRefusal> load_geo_database(std::span<const std::uint8_t> xz);
// The same as the loader thread runs it: a refusal, or a build without a database, is logged and gives none.
std::optional<GeoDatabase> load_or_log(std::span<const std::uint8_t> xz);

enum class GeoLoad : std::uint8_t { NotStarted, Loading, Ready, Absent };

// What a window reads in one frame: whether the table is still on its way, and the table when made.
struct GeoView {
    bool loading = false;
    const GeoDatabase* table = nullptr;
};

class GeoLoader {
  public:
    explicit GeoLoader(std::span<const std::uint8_t> xz = embedded_geo_database()) : xz_(xz) {}
    GeoLoader(const GeoLoader&) = delete;
    GeoLoader& operator=(const GeoLoader&) = delete;
    // Joins a load still under way (about 70 ms at most).
    ~GeoLoader();

    // Starts the loader thread on the first call; never waits.
    void start();
    GeoLoad state() const { return load_.load(std::memory_order_acquire); }
    // start(), then the state as a window reads it.
    GeoView view();
    // Waits for the load (starting it when needed); null when the database is absent.
    const GeoDatabase* wait();

  private:
    void finish(std::optional<GeoDatabase> made);

    std::span<const std::uint8_t> xz_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::atomic<GeoLoad> load_{GeoLoad::NotStarted};
    std::optional<GeoDatabase> table_;
    std::thread thread_;  // last: joined before the table goes
};

}  // namespace kzo::geo

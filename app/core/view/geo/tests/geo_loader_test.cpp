// The core's country table, converted from the packaged data while building: it loads on its thread, every
// later ask of the same loader gets the same table, and well-known addresses find their country. A build
// without the data has no table and says so. The loader's owner joins the load as it goes.

#include "app/core/view/geo/geo_loader.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "app/core/view/geo/address_place.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::geo {
namespace {

TEST(ProcessCountryTable, TheBuiltInTableLoadsOnceAndFindsWellKnownServers) {
    // Windows of several threads asking at once share one load and one table.
    GeoLoader loader;
    std::vector<const GeoDatabase*> seen(8);
    {
        std::vector<std::jthread> askers;
        for (auto& slot : seen) askers.emplace_back([&slot, &loader] { slot = loader.wait(); });
    }
    const GeoDatabase* db = loader.wait();
    for (const GeoDatabase* other : seen) EXPECT_EQ(other, db);
    if (embedded_geo_database().empty()) {
        EXPECT_EQ(db, nullptr);
        EXPECT_EQ(loader.state(), GeoLoad::Absent);
        EXPECT_FALSE(loader.view().loading);
        return;
    }
    ASSERT_NE(db, nullptr) << "the built-in table is refused";
    EXPECT_EQ(loader.state(), GeoLoad::Ready);
    EXPECT_EQ(loader.view().table, db);
    EXPECT_EQ(loader.wait(), db) << "loaded once";
    EXPECT_GT(db->code_count(), 240u);
    EXPECT_GT(db->record_count(GeoTable::V4), 100'000u);
    EXPECT_GT(db->record_count(GeoTable::V6), 100'000u);
    EXPECT_EQ(place_of("8.8.8.8", db).code, "US");
    EXPECT_EQ(place_of("2001:4860:4860::8888", db).code, "US");
    EXPECT_EQ(place_of("194.0.0.1", db).kind, PlaceKind::Country);
    EXPECT_EQ(db->lookup(GeoTable::V4, 0), 0) << "0.0.0.0 is in a gap";
    EXPECT_EQ(db->code(1), "AD") << "the codes in ascending order";
}

TEST(ProcessCountryTable, ARefusedTableIsLoggedWithItsReasonAndGivesNone) {
    const struct {
        std::vector<std::uint8_t> xz;
        log::Level level;
        std::string_view message;
    } cases[] = {
        {{1, 2, 3},
         log::Level::Warn,
         "geo-ip: the country database is refused: the XZ data does not decompress"},
        {{}, log::Level::Info, "geo-ip: this build has no country database"},
    };
    for (const auto& c : cases) {
        log::Capture capture;
        EXPECT_FALSE(load_or_log(c.xz));
        const auto records = capture.records();
        ASSERT_EQ(records.size(), 1u) << capture.text();
        EXPECT_EQ(records[0].level, c.level);
        EXPECT_EQ(records[0].target, "kzo_app::geo");
        EXPECT_EQ(records[0].message, c.message);
    }
}

// A loader that goes while its load still runs joins it first (under ASan a load left running would write
// into freed memory); a loader never asked starts nothing, and a refused table is the same for each owner.
TEST(ProcessCountryTable, ALoaderThatGoesJoinsItsLoad) {
    const std::vector<std::uint8_t> junk{1, 2, 3};
    for (int round = 0; round < 3; ++round) {
        GeoLoader loader;  // the built-in table: its load takes a while
        loader.start();
        EXPECT_NE(loader.state(), GeoLoad::NotStarted);
    }
    {
        GeoLoader idle(junk);
        EXPECT_EQ(idle.state(), GeoLoad::NotStarted);
    }
    GeoLoader first(junk);
    GeoLoader second(junk);
    EXPECT_EQ(first.wait(), nullptr);
    EXPECT_EQ(second.state(), GeoLoad::NotStarted) << "each owner loads its own";
    EXPECT_EQ(second.wait(), nullptr);
    EXPECT_EQ(second.state(), GeoLoad::Absent);
}

TEST(ProcessCountryTable, TheProgramEmbedsTheTableTheBuildMade) {
    const std::string path = KZO_GEO_XZ_FILE;
    if (path.empty()) {
        EXPECT_TRUE(embedded_geo_database().empty());
        return;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    ASSERT_FALSE(file.empty()) << path;
    const auto embedded = embedded_geo_database();
    EXPECT_TRUE(std::equal(file.begin(), file.end(), embedded.begin(), embedded.end()));
}

}  // namespace
}  // namespace kzo::geo

// A hold given back while the process ends: a deletion or a download still at work on its own thread
// lets go of its claim after the tables' owner went and the static destructors have run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "engine/paths/busy.hpp"
#include "engine/paths/claims.hpp"
#include "engine/paths/path_tables.hpp"
#include "engine/paths/saving.hpp"

namespace kzo::engine {
namespace {

std::optional<NameClaim> held_claim;
std::optional<BusyPathHold> held_busy;
std::optional<SavingReservation> held_saving;

// Registered before the holds are taken, so it runs after every static destructor.
void give_back_at_exit() {
    held_claim.reset();
    held_busy.reset();
    held_saving.reset();
}

TEST(PathTablesAtExit, AHoldGivenBackAfterMainReturnedFindsItsTable) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path path = "/tmp/kzo-tables-at-exit/movie.mp4";
    struct Case {
        const char* what;
        std::function<void(const PathTables&)> take;
    };
    const Case cases[] = {
        {"name claim", [&](const PathTables& tables) { held_claim = claim_file_name(tables, path); }},
        {"busy path", [&](const PathTables& tables) { held_busy.emplace(hold_busy_path(tables, path)); }},
        {"saving path",
         [&](const PathTables& tables) { held_saving.emplace(reserve_saving_path(tables, path)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                std::atexit(give_back_at_exit);
                {
                    auto owner = std::make_unique<PathTables>();
                    c.take(*owner);
                }  // the owner goes first, as the core does before the process ends
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace kzo::engine

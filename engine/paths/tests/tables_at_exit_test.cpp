// A hold given back while the process ends: a deletion or a download still at work on its own thread
// when the program returns from main lets go of its claim after the static destructors have run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "engine/paths/busy.hpp"
#include "engine/paths/claims.hpp"
#include "engine/paths/saving.hpp"

namespace kzo::engine {
namespace {

std::optional<NameClaim> held_claim;
std::optional<BusyPathHold> held_busy;
std::optional<SavingReservation> held_saving;

// Registered before the tables exist, so it runs after their destructors would have.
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
        std::function<void()> take;
    };
    const Case cases[] = {
        {"name claim", [&] { held_claim = claim_file_name(path); }},
        {"busy path", [&] { held_busy.emplace(hold_busy_path(path)); }},
        {"saving path", [&] { held_saving.emplace(reserve_saving_path(path)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                std::atexit(give_back_at_exit);
                c.take();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace kzo::engine

/*
 * Checks that changed credential references make the tick step save the list a single time, and
 * that queued or busy work makes it ask for a frame 250 ms later. credential_state() is reached
 * without a core, so the marks are not tied to one, and the test is a single sequence in which
 * each part starts from what the last one left.
 */
#include "app/core/tick/credential_state.hpp"

#include <gtest/gtest.h>

#include "app/core/tests/core_fixture.hpp"
#include "app/core/tick/background_tick.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
using testing::CoreFixture;
using testing::empty_store;

TEST(CredentialState, ChangedReferencesSaveTheListOnceAndPendingWorkAsksForFrames) {
    CoreFixture f;
    credential_state().references_changed();  // before the start: the loaded list has them already
    auto core = f.build(empty_store());
    std::uint64_t revision = core->list_revision();
    core->tick.frame_after.reset();
    credential_state_step(*core, core->tick);
    EXPECT_EQ(core->list_revision(), revision);
    EXPECT_FALSE(core->tick.frame_after.has_value());

    credential_state().work_queued();
    credential_state_step(*core, core->tick);
    EXPECT_EQ(core->tick.frame_after, std::chrono::steady_clock::duration(250ms));
    // Busy is set before the queued work is reported done, so the next 250 ms request can come
    // only from busy.
    credential_state().set_busy(true);
    credential_state().work_done();
    core->tick.frame_after.reset();
    credential_state_step(*core, core->tick);
    EXPECT_EQ(core->tick.frame_after, std::chrono::steady_clock::duration(250ms));
    credential_state().set_busy(false);
    credential_state().references_changed();
    core->tick.frame_after.reset();
    credential_state_step(*core, core->tick);
    EXPECT_FALSE(core->tick.frame_after.has_value());
    EXPECT_NE(core->list_revision(), revision);
    revision = core->list_revision();
    credential_state_step(*core, core->tick);
    EXPECT_EQ(core->list_revision(), revision);
    // A report of work done that was never queued leaves nothing pending.
    credential_state().work_done();
    EXPECT_FALSE(credential_state().read().queued);
}

}  // namespace
}  // namespace kzo::app

// The Speed Limiter settings' values: read from the settings, written clamped without touching whether the
// limiter is on, and applied over a real core: the shared limiter takes the new rate at once and the list
// file keeps the values.

#include "app/core/commands/settings/speed_settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/core/tests/core_fixture.hpp"
#include "engine/part/limiter.hpp"

namespace kzo::app {
namespace {

// Each row types one rate into both limits, so both clamps are checked at once: 0 rises to 1,
// 99999999 falls to 9999999, and the ends 1 and 9999999 stay as typed.
TEST(SpeedSettings, WrittenRatesAreClampedAndTheLimiterSwitchStays) {
    struct Case {
        std::uint64_t typed, stored;
    } cases[] = {{0, 1}, {1, 1}, {25, 25}, {9999999, 9999999}, {99999999, 9999999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        model::Settings s;
        // Set before the write because SpeedSettings carries no value for this switch; a write
        // that touched it would fail the check below.
        s.speed_limit_on = true;
        write_speed_settings(s, {c.typed, c.typed, true, true, true});
        EXPECT_EQ(s.speed_limit_kb, c.stored);
        EXPECT_EQ(s.global_limit_kb, c.stored);
        EXPECT_TRUE(s.speed_limit_on);
        EXPECT_TRUE(s.limiter_on_startup && s.global_limit_on && s.global_only_active);
    }
    // The reading direction. The two different rates would show swapped limits, and the single
    // true flag must arrive in the last place.
    model::Settings s;
    s.speed_limit_kb = 40;
    s.global_limit_kb = 700;
    s.global_only_active = true;
    EXPECT_EQ(speed_settings_of(s), (SpeedSettings{40, 700, false, false, true}));
}

// Drops blanks and newlines so that the searches for a key with its value don't depend on the
// file's indentation. A file that can't be opened gives an empty text.
std::string without_spaces(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string out = text.str();
    std::erase_if(out, [](char c) { return c == ' ' || c == '\n'; });
    return out;
}

TEST(SpeedSettings, AppliedTheSharedLimitReachesTheLimiterAndTheListFile) {
    testing::CoreFixture fixture;
    std::unique_ptr<AppCore> core = fixture.build(testing::empty_store());
    ASSERT_EQ(engine::limiter_rate(core->jobs.limiter), std::nullopt) << "no shared limit at first";
    apply_speed_settings(core->command_context().store, core->command_context().settings,
                         {64, 300, true, true, false});
    // The limiter counts in bytes per second, so 300 KB/s arrive as 300 * 1024 = 307200.
    EXPECT_EQ(engine::limiter_rate(core->jobs.limiter), std::optional<std::uint64_t>(300 * 1024));
    EXPECT_FALSE(core->settings->speed_limit_on) << "OK does not switch the limiter on";
    EXPECT_EQ(core->settings->speed_limit_kb, 64u);
    ASSERT_TRUE(core->command_context().saving.save_list());
    // The file is polled, since its new content may appear only after save_list has returned.
    ASSERT_TRUE(testing::eventually([&] {
        return without_spaces(fixture.list_path()).find("\"global_limit_kb\":300") != std::string::npos;
    })) << without_spaces(fixture.list_path());
    const std::string saved = without_spaces(fixture.list_path());
    EXPECT_NE(saved.find("\"global_limit_kb\":300"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"speed_limit_kb\":64"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"limiter_on_startup\":true"), std::string::npos) << saved;
    // The same rates with just the fourth value turned off: the limiter must lose its rate
    // although 300 is still passed.
    apply_speed_settings(core->command_context().store, core->command_context().settings,
                         {64, 300, true, false, false});
    EXPECT_EQ(engine::limiter_rate(core->jobs.limiter), std::nullopt) << "the shared limit switched off";
    drop_app_core(std::move(core));
}

}  // namespace
}  // namespace kzo::app

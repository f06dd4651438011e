/*
 * Follows the options window's values from typed text to running program. Texts are first read as
 * strict unsigned numbers, then settings_from_options turns them into settings with a limit or
 * fallback for each key, and confirm_options merges the result into the live settings. The merge
 * needs the snapshot taken when the window opened, because only keys that differ between it and
 * the edited copy count as the user's changes. Click'n'Load and the startup entry are checked as
 * side effects of that last step.
 */
#include "app/core/settings/settings_apply.hpp"

#include <gtest/gtest.h>

#include "app/core/app_core.hpp"
#include "app/core/setup/startup_entry.hpp"
#include "app/core/tests/core_fixture.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

// The limit itself is accepted, so 255 passes and 256 doesn't. Spaces are refused on either side,
// which means a field that tolerates them has to trim its text first. One plus sign may lead; a
// minus never may.
TEST(ReadUnsigned, OnlyDigitsWithAnOptionalPlusWithinTheWidth) {
    const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
        {"5", 5},
        {"+5", 5},
        {"007", 7},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"1e3", std::nullopt},
        {"255", 255},
        {"256", std::nullopt},
        {"++5", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(read_unsigned(text, 255), value) << text;
    EXPECT_EQ(read_unsigned("18446744073709551615", UINT64_MAX), UINT64_MAX);
    // One more than 64 bits can hold. It must be refused, since wrapping round would read it as 0.
    EXPECT_EQ(read_unsigned("18446744073709551616", UINT64_MAX), std::nullopt);
}

// Gives every text field the value its setting already has, so a test can then spoil just one. The
// values are matched to the fields by position and all of them are strings, so a changed order
// would still compile and put numbers in the wrong fields.
OptionsTexts texts_of(const model::Settings& s) {
    return {std::to_string(s.max_connections), std::to_string(s.limits_mb),
            std::to_string(s.capture_min_kb),  std::to_string(s.limits_hours),
            std::to_string(s.remote_port),     std::to_string(s.test_archives_gb),
            std::to_string(s.grabber_depth)};
}

TEST(SettingsFromOptions, TypedNumbersFallBackAsEachKeySays) {
    // The edited copy and the snapshot hold different marker values, so a result shows where a
    // fallback came from: an unreadable size limit keeps 77 from the edited copy, while a refused
    // port returns to 9000 from the snapshot.
    model::Settings edited = model::default_settings();
    edited.limits_mb = 77;
    edited.grabber_depth = 4;
    edited.test_archives_gb = 9;
    model::Settings snapshot = model::default_settings();
    snapshot.remote_port = 9000;

    struct Case {
        const char* what;
        void (*type)(OptionsTexts&);
        bool many;
        void (*check)(const model::Settings&);
    };
    // Too small or too large is mostly brought to the nearest bound, while unreadable text falls
    // back. Depth shows both: 99 is read and cut to 10, but 300 is too big to be read at all and
    // leaves the edited 4. The port is never cut to a bound: 80 and 70000 both give the snapshot's
    // value. The highest connection count is 32, or 128 with many connections allowed.
    const Case cases[] = {
        {"connections 0", [](OptionsTexts& t) { t.connections = "0"; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.max_connections, 1u); }},
        {"connections empty", [](OptionsTexts& t) { t.connections = ""; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.max_connections, 8u); }},
        {"connections 200", [](OptionsTexts& t) { t.connections = "200"; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.max_connections, 32u); }},
        {"connections 200 many", [](OptionsTexts& t) { t.connections = "200"; }, true,
         [](const model::Settings& s) { EXPECT_EQ(s.max_connections, 128u); }},
        {"connections with a space", [](OptionsTexts& t) { t.connections = " 5"; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.max_connections, 8u); }},
        {"connections +5", [](OptionsTexts& t) { t.connections = "+5"; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.max_connections, 5u); }},
        {"connections -5", [](OptionsTexts& t) { t.connections = "-5"; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.max_connections, 8u); }},
        {"port with spaces", [](OptionsTexts& t) { t.remote_port = " 8080 "; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.remote_port, 8080); }},
        {"port 80", [](OptionsTexts& t) { t.remote_port = "80"; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.remote_port, 9000); }},
        {"port 70000", [](OptionsTexts& t) { t.remote_port = "70000"; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.remote_port, 9000); }},
        {"archive limit 0", [](OptionsTexts& t) { t.test_archives_gb = "0"; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.test_archives_gb, 1u); }},
        {"archive limit 5000", [](OptionsTexts& t) { t.test_archives_gb = "5000"; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.test_archives_gb, 1024u); }},
        {"archive limit letters", [](OptionsTexts& t) { t.test_archives_gb = "x"; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.test_archives_gb, 9u); }},
        {"depth 99", [](OptionsTexts& t) { t.grabber_depth = "99"; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.grabber_depth, 10); }},
        {"depth 300", [](OptionsTexts& t) { t.grabber_depth = "300"; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.grabber_depth, 4); }},
        {"capture letters", [](OptionsTexts& t) { t.capture_min_kb = "12k"; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.capture_min_kb, 0u); }},
        {"limit 0 MB", [](OptionsTexts& t) { t.limit_mb = "0"; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.limits_mb, 1u); }},
        {"limit MB unreadable", [](OptionsTexts& t) { t.limit_mb = "lots"; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.limits_mb, 77u); }},
        {"hours 0", [](OptionsTexts& t) { t.limit_hours = "0"; }, false,
         [](const model::Settings& s) { EXPECT_EQ(s.limits_hours, 1u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps one case's changes from reaching the next.
        model::Settings e = edited;
        e.many_connections = c.many;
        OptionsTexts t = texts_of(e);
        c.type(t);
        c.check(settings_from_options(e, snapshot, t));
    }
    model::Settings spaced = edited;
    spaced.grabber_types = "  zip rar \n";
    // Only the ends are trimmed; the space between the two types stays.
    EXPECT_EQ(settings_from_options(spaced, snapshot, texts_of(spaced)).grabber_types, "zip rar");
}

// Builds a core whose Click'n'Load start is replaced by a recorder. The replacement points back
// into this fixture, so a core mustn't be used after the fixture is gone.
class ConfirmOptions : public ::testing::Test {
  protected:
    std::unique_ptr<AppCore> build(bool portable = false) {
        model::LoadedList store;
        auto core = f.build(std::move(store), f.options(portable));
        testing::fake_cnl(core->ports).on.start_click_n_load =
            [this](bool on, PendingCnl&) -> std::optional<cnl::CnlFailure> {
            // Recorded before the failure is decided, so a start that fails appears in the list as
            // well. Only turning on can fail; turning off succeeds even with cnl_fails set.
            cnl_calls.push_back(on);
            if (on && cnl_fails)
                return cnl::CnlFailure{cnl::CnlFailure::Kind::CannotListen, 9666, "port 9666 is in use"};
            return std::nullopt;
        };
        return core;
    }
    testing::CoreFixture f;
    std::vector<bool> cnl_calls;
    bool cnl_fails = false;
};

TEST_F(ConfirmOptions, OnlyTheKeysChangedInTheWindowReachTheLiveSettings) {
    auto core = build();
    const model::Settings snapshot = *core->settings;
    model::Settings edited = snapshot;
    // Meanwhile another part of the program changed two keys.
    change_settings(*core, [&](model::Settings& s) {
        s.speed_limit_on = !snapshot.speed_limit_on;
        s.grabber_types = "changed elsewhere";
    });
    // The user edits one key, and edits another one back to its value at opening.
    edited.ignore_mtime = !snapshot.ignore_mtime;
    edited.grabber_types = "typed";
    // Back at the snapshot's value, the key no longer counts as changed, so the text written
    // elsewhere in the meantime must survive the confirm.
    edited.grabber_types = snapshot.grabber_types;
    edited.cnl_on = true;
    edited.cnl_sites = {{"site.example", true}};
    // Taken after the outside change, so a different number afterwards can come only from the
    // confirm.
    const std::uint64_t revision = core->list_revision();
    confirm_options(core->settings_targets(), snapshot, edited, texts_of(edited));
    EXPECT_EQ(core->settings->ignore_mtime, edited.ignore_mtime);
    EXPECT_EQ(core->settings->speed_limit_on, !snapshot.speed_limit_on);
    EXPECT_EQ(core->settings->grabber_types, "changed elsewhere");
    ASSERT_EQ(core->settings->cnl_sites.size(), 1u);
    EXPECT_NE(core->list_revision(), revision);
    // Exactly one call: a single confirm mustn't start the listener twice.
    EXPECT_EQ(cnl_calls, (std::vector<bool>{true}));
}

TEST_F(ConfirmOptions, ClickNLoadOffEmptiesItsSitesAndAFailureBecomesANotice) {
    auto core = build();
    change_settings(*core, [&](model::Settings& s) {
        s.cnl_on = true;
        s.cnl_sites = {{"a.example", true}, {"b.example", false}};
    });
    // Read again after the change above, so that turning Click'n'Load off is the one difference
    // between snapshot and edit.
    model::Settings snapshot = *core->settings;
    model::Settings off = snapshot;
    off.cnl_on = false;
    confirm_options(core->settings_targets(), snapshot, off, texts_of(off));
    // The edited copy still lists both sites, so it is the switch going off that empties them, not
    // an edit of the list.
    EXPECT_TRUE(core->settings->cnl_sites.empty());
    EXPECT_EQ(cnl_calls.back(), false);

    cnl_fails = true;
    // The live value is off by now. With the earlier snapshot, where it was on, turning it on
    // would look like no change.
    snapshot = *core->settings;
    model::Settings on = snapshot;
    on.cnl_on = true;
    confirm_options(core->settings_targets(), snapshot, on, texts_of(on));
    ASSERT_TRUE(core->tick.pending_notice);
    EXPECT_EQ(core->tick.pending_notice->title, "Click'n'Load");
    EXPECT_EQ(core->tick.pending_notice->text.shown(), "Click'n'Load can't start: port 9666 is in use");
    EXPECT_TRUE(core->settings->cnl_on);  // the settings are replaced all the same

    // The setting stays on and nothing was edited, yet the confirm must still pass on an "off"
    // while the hold is set. The last recorded call was the failed start, an "on", so finding
    // "off" at the end proves a new call.
    core->cnl_hold_off = true;
    confirm_options(core->settings_targets(), *core->settings, *core->settings, texts_of(*core->settings));
    EXPECT_EQ(cnl_calls.back(), false);
}

TEST_F(ConfirmOptions, TheStartupEntryFollowsOnlyAChangeAndNeverInAPortableCopy) {
    for (const bool portable : {false, true}) {
        SCOPED_TRACE(portable ? "portable" : "installed");
        auto core = build(portable);
        const auto file = *startup_file(f.place());
        // Both rounds share one fixture, so an entry left by the first round or by the build would
        // spoil the checks below.
        fs::remove(file);
        model::Settings snapshot = *core->settings;
        // Snapshot and live settings are both set to off, which makes the first confirm a true
        // no-change and the second a clear switch to on.
        snapshot.launch_on_startup = false;
        change_settings(*core, [&](model::Settings& s) { s.launch_on_startup = false; });
        // Unchanged: the entry is left alone.
        confirm_options(core->settings_targets(), snapshot, snapshot, texts_of(snapshot));
        EXPECT_FALSE(fs::exists(file));
        model::Settings on = snapshot;
        on.launch_on_startup = true;
        confirm_options(core->settings_targets(), snapshot, on, texts_of(on));
        EXPECT_TRUE(core->settings->launch_on_startup);
        // The setting itself is saved in both kinds of copy; only the file on disk is withheld
        // from a portable one.
        EXPECT_EQ(fs::exists(file), !portable);
    }
}

}  // namespace
}  // namespace kzo::app

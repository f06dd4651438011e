/*
 * Checks how an edited copy of the settings is merged back into the settings in force. Each test
 * starts from base(), lets the copy, the edit and the record in force drift apart, and passes all
 * three to merge_edited_settings. A key counts as edited where the edit differs from the copy, and
 * then replaces the value in force. The fixture gives every test a seal key path in a temporary
 * directory of its own.
 */
#include "model/settings_file/settings_merge.hpp"

#include <gtest/gtest.h>

#include "model/secrets.hpp"
#include "platform/runtime/log.hpp"
#include "platform/secrets/seal.hpp"
#include "testing/temp_dir.hpp"

using namespace kzo;
using model::Settings;

namespace {

class SettingsMerge : public ::testing::Test {
  protected:
    void SetUp() override { platform::set_seal_key_path(dir_.path() / "seal.key"); }
    // The path is set through a free function and outlives the fixture, so it is cleared while
    // dir_ still exists; later tests would otherwise be pointed at a removed directory.
    void TearDown() override { platform::set_seal_key_path(std::nullopt); }

    static Settings base() {
        Settings s = model::default_settings();
        s.proxy_pass = "old-proxy";
        s.debrid_accounts = {
            model::DebridAccount{7, model::DebridService::AllDebrid, true, "me", "", "old-token"}};
        s.site_rules = {model::SiteRule{"a", "", false, {}, std::nullopt, "u", "rule-pw"}};
        return s;
    }

    kzo::testing::TempDir dir_;
};

// The window edited one key; meanwhile the settings in force got a refreshed token and a new window size.
TEST_F(SettingsMerge, OnlyTheEditedKeyReplacesTheSettingsInForce) {
    Settings copy = base();
    Settings in_force = base();
    // Only the record in force changes. The copy and the edit both hold "old-token", so the
    // accounts count as unedited and the new token stays.
    in_force.debrid_accounts[0].secret = "new-token";
    in_force.window = model::WindowRect{1, 2, 3, 4};
    Settings edited = copy;
    edited.theme = "metro";

    Settings merged = model::merge_edited_settings(in_force, copy, edited);
    Settings expected = in_force;
    expected.theme = "metro";
    EXPECT_EQ(merged, expected);
    EXPECT_EQ(merged.debrid_accounts[0].secret, "new-token");
    // The merge must not leave the stored-secrets mode switched on behind it.
    EXPECT_FALSE(model::stored_secrets_mode());
}

TEST_F(SettingsMerge, AnEditedSecretIsTaken) {
    Settings copy = base();
    Settings edited = copy;
    edited.proxy_pass = "typed-by-user";
    // Emptying a password is an edit too, not a gap to be filled from the settings in force.
    edited.site_rules[0].proxy_pass = "";
    Settings merged = model::merge_edited_settings(base(), copy, edited);
    EXPECT_EQ(merged.proxy_pass, "typed-by-user");
    EXPECT_EQ(merged.site_rules[0].proxy_pass, "");
    EXPECT_EQ(merged.debrid_accounts[0].secret, "old-token");
}

TEST_F(SettingsMerge, SecretsThatLookLikeStoredFormsStayTheSecrets) {
    Settings copy = base();
    Settings edited = copy;
    // A typed password may happen to begin like a reference or a sealed text; it must come out
    // unchanged.
    edited.proxy_pass = "keychain:Other/df/x";
    edited.archive_passwords = "dpapi:AAAA";
    log::Capture capture;
    Settings merged = model::merge_edited_settings(base(), copy, edited);
    EXPECT_EQ(merged.proxy_pass, "keychain:Other/df/x");
    EXPECT_EQ(merged.archive_passwords, "dpapi:AAAA");
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(SettingsMerge, ClearingAnOptionalKeyIsMerged) {
    Settings copy = base();
    copy.window_system = model::WindowSystem::Wayland;
    Settings in_force = copy;
    Settings edited = copy;
    // An absent value differs from the copy's Wayland, so the absence itself is merged.
    edited.window_system.reset();
    EXPECT_FALSE(model::merge_edited_settings(in_force, copy, edited).window_system);
}

// A font path that is not UTF-8 does not convert. Which record holds it decides: in force, the edit is taken
// whole; in the copy, every edited member is merged; in the edit, the settings in force stay. Nothing is
// logged.
TEST_F(SettingsMerge, ARecordThatDoesNotConvertStandsAsNullAndIsNotLogged) {
    // The byte 0xfe occurs nowhere in valid UTF-8.
    const std::filesystem::path bad(std::string("/f/\xfe.ttf"));
    enum class Holder { InForce, Copy, Edited };
    struct Case {
        Holder holder;
        const char* theme;  // what the merge gives
        // The edit has no window, so wherever its members are all taken, the window 1, 2, 3, 4 in
        // force is lost.
        bool keeps_new_window;
    };
    const Case cases[] = {
        {Holder::InForce, "aqua", false},
        {Holder::Copy, "aqua", false},
        {Holder::Edited, "metro", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.holder));
        Settings copy = base();
        Settings in_force = base();
        in_force.theme = "metro";
        in_force.window = model::WindowRect{1, 2, 3, 4};
        // Copied before the bad path is put in below, so one record alone holds it.
        Settings edited = copy;
        edited.theme = "aqua";
        (c.holder == Holder::InForce ? in_force
         : c.holder == Holder::Copy  ? copy
                                     : edited)
            .interface_font = bad;
        log::Capture capture;
        Settings merged = model::merge_edited_settings(in_force, copy, edited);
        EXPECT_EQ(merged.theme, c.theme);
        EXPECT_EQ(merged.window.has_value(), c.keeps_new_window);
        EXPECT_TRUE(capture.records().empty());
    }
}

}  // namespace

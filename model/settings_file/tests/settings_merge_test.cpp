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
    in_force.debrid_accounts[0].secret = "new-token";
    in_force.window = model::WindowRect{1, 2, 3, 4};
    Settings edited = copy;
    edited.theme = "metro";

    Settings merged = model::merge_edited_settings(in_force, copy, edited);
    Settings expected = in_force;
    expected.theme = "metro";
    EXPECT_EQ(merged, expected);
    EXPECT_EQ(merged.debrid_accounts[0].secret, "new-token");
    EXPECT_FALSE(model::stored_secrets_mode());
}

TEST_F(SettingsMerge, AnEditedSecretIsTaken) {
    Settings copy = base();
    Settings edited = copy;
    edited.proxy_pass = "typed-by-user";
    edited.site_rules[0].proxy_pass = "";
    Settings merged = model::merge_edited_settings(base(), copy, edited);
    EXPECT_EQ(merged.proxy_pass, "typed-by-user");
    EXPECT_EQ(merged.site_rules[0].proxy_pass, "");
    EXPECT_EQ(merged.debrid_accounts[0].secret, "old-token");
}

TEST_F(SettingsMerge, SecretsThatLookLikeStoredFormsStayTheSecrets) {
    Settings copy = base();
    Settings edited = copy;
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
    edited.window_system.reset();
    EXPECT_FALSE(model::merge_edited_settings(in_force, copy, edited).window_system);
}

TEST_F(SettingsMerge, ARecordThatDoesNotConvertIsLoggedAndTheEditWins) {
    Settings in_force = base();
    in_force.interface_font = std::filesystem::path(std::string("/f/\xfe.ttf"));
    Settings copy = base();
    Settings edited = copy;
    edited.theme = "aqua";
    log::Capture capture;
    Settings merged = model::merge_edited_settings(in_force, copy, edited);
    EXPECT_EQ(merged, edited);
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].level, log::Level::Warn);
}

}  // namespace

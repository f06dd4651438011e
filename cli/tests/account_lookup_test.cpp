/*
 * Checks how a debrid account is picked for an address and what the user is told about it. The
 * helper `choose` hands choose_debrid_account a scripted lookup answer and collects the result,
 * both output streams and a record of the lookup call. An answer takes one of three forms: an
 * account, no account, or a failure to get a host list. The last test turns to
 * account_from_settings and the settings under which it finds no account.
 */
#include "cli/account_lookup.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/fake_unlocker.hpp"
#include "testing/in_language.hpp"

namespace kzo::cli {
namespace {

// What one call left behind. `calls` stays 0 and `asked` empty when the lookup was not reached.
struct Printed {
    std::optional<AccountHandle> chosen;
    std::string out;
    std::string err;
    int calls = 0;
    std::string asked;
};

Printed choose(AccountAnswer answer, bool direct, bool json, bool with_lookup = true) {
    Printed p;
    AccountLookup lookup;
    // With `with_lookup` false the lookup stays an empty std::function, which stands for a console
    // that has no accounts to ask.
    if (with_lookup)
        lookup = [&p, answer](std::string_view address, const engine::DownloadOptions&) {
            // The lambda writes to `p` through a reference, so the lookup must not be called after
            // `choose` has returned.
            ++p.calls;
            p.asked = std::string(address);
            return answer;
        };
    std::ostringstream out, err;
    p.chosen = choose_debrid_account(engine::DownloadOptions{}, "https://host.example/f/1", lookup, direct,
                                     json, out, err);
    p.out = out.str();
    p.err = err.str();
    return p;
}

// The tests here look at the service name the fake reports, not at what it unlocks.
AccountAnswer an_account(const char* name) {
    return std::optional<AccountHandle>(std::make_shared<engine::test::FakeUnlocker>(
        std::vector<engine::UnlockOutcome>{engine::NotHandled{}}, name));
}

TEST(ChooseDebridAccount, AnAccountIsAnnouncedAndChosen) {
    Printed plain = choose(an_account("Real-Debrid"), false, false);
    ASSERT_TRUE(plain.chosen.has_value());
    EXPECT_EQ((*plain.chosen)->service_name(), "Real-Debrid");
    EXPECT_EQ(plain.asked, "https://host.example/f/1");
    EXPECT_EQ(plain.out, "through Real-Debrid\n");
    EXPECT_EQ(plain.err, "");

    Printed json = choose(an_account("Real-Debrid"), false, true);
    ASSERT_TRUE(json.chosen.has_value());
    EXPECT_EQ(json.out, "{\"event\":\"through\",\"service\":\"Real-Debrid\"}\n");
    EXPECT_EQ(json.err, "");
}

// Finding no account is an ordinary result: the lookup is asked once, and JSON mode prints no
// event for it either.
TEST(ChooseDebridAccount, NoAccountPrintsNothing) {
    for (bool json : {false, true}) {
        Printed p = choose(std::optional<AccountHandle>{}, false, json);
        EXPECT_EQ(p.calls, 1);
        EXPECT_FALSE(p.chosen.has_value());
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err, "");
    }
}

TEST(ChooseDebridAccount, AFailedLookupIsAWarningInBothModes) {
    const NoHostList failed{debrid::ServiceKind::RealDebrid,
                            debrid::other_error("the accounts can't be read")};
    for (bool json : {false, true}) {
        // The warning goes to standard error in JSON mode too, which keeps plain text out of the
        // JSON lines on standard output. A failed lookup does not end the download; it leaves no
        // account chosen.
        Printed p = choose(std::unexpected(failed), false, json);
        EXPECT_FALSE(p.chosen.has_value());
        EXPECT_EQ(p.out, "") << json;
        EXPECT_EQ(p.err,
                  "warning: Real-Debrid didn't say which file hosts it takes (the accounts can't be read); "
                  "downloading the address itself\n")
            << json;
    }
}

TEST(ChooseDebridAccount, AServiceWithoutAHostListIsWordedInTheConsolesLanguage) {
    const auto worded = [](const NoHostList& failed, const std::string& english, const std::string& german) {
        EXPECT_EQ(no_host_list_text(failed), english);
        EXPECT_EQ(kzo::testing::worded_in("de", [&] { return no_host_list_text(failed); }), german);
    };
    const NoHostList unsupported{debrid::ServiceKind::AllDebrid, debrid::DebridError::unsupported()};
    const std::string german = "AllDebrid hat nicht gesagt, welche Filehoster es annimmt (nicht unterstützt)";
    worded(unsupported, "AllDebrid didn't say which file hosts it takes (unsupported)", german);
    // A reason made by other_error is carried over word for word, so "busy" stays as it is inside
    // the German sentence, whereas the unsupported reason above is translated.
    worded(NoHostList{debrid::ServiceKind::TorBox, debrid::other_error("busy")},
           "TorBox didn't say which file hosts it takes (busy)",
           "TorBox hat nicht gesagt, welche Filehoster es annimmt (busy)");
    // The warning embeds the sentence checked above, so the outer and the inner text both have to
    // come out in the console's language.
    const Printed printed =
        kzo::testing::worded_in("de", [&] { return choose(std::unexpected(unsupported), false, false); });
    EXPECT_EQ(printed.err, "Warnung: " + german + "; die Adresse selbst wird heruntergeladen\n");
}

// Two ways of not asking. With `direct` set, a lookup that would find an account is ready but its
// count must stay 0. Without a lookup, calling the empty function would throw, so it has to be
// tested first.
TEST(ChooseDebridAccount, DirectOrNoLookupNeverAsks) {
    Printed direct = choose(an_account("Real-Debrid"), true, false);
    EXPECT_EQ(direct.calls, 0);
    EXPECT_FALSE(direct.chosen.has_value());
    EXPECT_EQ(direct.out, "");

    Printed none = choose(an_account("Real-Debrid"), false, false, false);
    EXPECT_FALSE(none.chosen.has_value());
    EXPECT_EQ(none.out + none.err, "");
}

// Tells "no account" from a failed lookup: the outer value must be present and the inner one
// absent.
bool is_none(const AccountAnswer& a) {
    return a.has_value() && !a->has_value();
}

// The settings are built up one condition at a time: none at all, an empty account list, a
// disabled account, an enabled one with debrid switched off, and at last both switched on but with
// an unusable secret. The answer has to be "no account" at each step, not a failure.
TEST(AccountFromSettings, NoneUnlessDebridIsOnWithAnEnabledAccount) {
    const std::string_view address = "https://files.example/abc";
    EXPECT_TRUE(is_none(account_from_settings(std::nullopt, address)));

    model::Settings s = model::default_settings();
    s.debrid_accounts.clear();
    EXPECT_TRUE(is_none(account_from_settings(s, address)));

    model::DebridAccount account;
    account.enabled = false;
    s.debrid_accounts.push_back(account);
    EXPECT_TRUE(is_none(account_from_settings(s, address)));

    s.debrid_accounts.back().enabled = true;
    s.debrid_on = false;
    EXPECT_TRUE(is_none(account_from_settings(s, address)));

    // An enabled account whose secret reads as no credential cannot sign in: it takes nothing.
    s.debrid_on = true;
    s.debrid_accounts.back().secret = "not a credential";
    EXPECT_TRUE(is_none(account_from_settings(s, address)));
}

}  // namespace
}  // namespace kzo::cli

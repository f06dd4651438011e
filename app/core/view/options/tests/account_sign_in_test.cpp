// The "Add an account" window's rules without a window: the next id, the count-down of a shown code, the
// status line for each stage, and a change of service that forgets what was typed and signed in.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/view/options/account_sign_in.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
using Stage = AccountSignIn::Stage;

// Fills in the id alone, since nothing else of the earlier accounts matters to the choice of the
// next one.
model::DebridAccount account_with_id(std::uint64_t id) {
    model::DebridAccount a;
    a.id = id;
    return a;
}

// The list {7, 3} shows that the largest id counts and not the last one, {1, 4} that a gap is not
// filled, and the empty list that ids begin at 1.
TEST(AccountSignIn, TheAddedAccountTakesOneMoreThanTheLargestId) {
    struct Case {
        std::vector<std::uint64_t> ids;
        std::uint64_t next;
    } cases[] = {{{}, 1}, {{3, 7}, 8}, {{7, 3}, 8}, {{1, 4}, 5}, {{3}, 4}};
    for (const Case& c : cases) {
        model::Settings s;
        for (std::uint64_t id : c.ids) s.debrid_accounts.push_back(account_with_id(id));
        AccountSignIn in;
        in.stage = Stage::SignedIn;
        in.user = "ann";
        // The time left is in seconds: 2 * 86400 is two days, which the saved state below words as
        // "2 days left".
        in.standing = {true, 2 * 86400};
        in.secret = R"({"kind":"token","token":"t"})";
        add_signed_in_account(s, in, model::DebridService::TorBox);
        ASSERT_EQ(s.debrid_accounts.size(), c.ids.size() + 1);
        const model::DebridAccount& added = s.debrid_accounts.back();
        EXPECT_EQ(added.id, c.next);
        EXPECT_EQ(added.service, model::DebridService::TorBox);
        EXPECT_TRUE(added.enabled);
        EXPECT_EQ(added.user, "ann");
        EXPECT_EQ(added.secret, in.secret);
        EXPECT_EQ(added.state, "premium, 2 days left");
    }
}

// The clock is read once and handed to code_wait_text, so the expected texts don't depend on how
// long the test runs.
TEST(AccountSignIn, TheCodesCountDownShowsMinutesAndTwoDigitSeconds) {
    const auto at = std::chrono::steady_clock::now();
    AccountSignIn code;
    code.stage = Stage::Code;
    code.code = "ABCD";
    code.address = "https://real-debrid.com/device";
    struct Case {
        std::chrono::steady_clock::duration left;
        // 245 seconds are 4 minutes and 5 seconds, with the seconds padded to two digits. 59.9
        // seconds are cut to 0:59, not rounded up, and a deadline already past stays at 0:00.
        std::string shown;
    } cases[] = {{245s, "4:05"}, {600s, "10:00"}, {59s + 900ms, "0:59"}, {0s, "0:00"}, {-30s, "0:00"}};
    for (const Case& c : cases) {
        code.deadline = at + c.left;
        const std::string text = code_wait_text(code, at);
        // The marks around the values are Unicode isolates, which keep them in order inside
        // right-to-left text. The time has a first-strong isolate and the address a left-to-right
        // one, so a plain search without them would not match.
        EXPECT_NE(text.find("(the code expires in \u2068" + c.shown + "\u2069)"), std::string::npos) << text;
        EXPECT_NE(text.find("\u2066https://real-debrid.com/device\u2069"), std::string::npos) << text;
    }
}

// While a code is shown the status line is empty but the sign-in still counts as busy; the code's
// text comes from code_wait_text instead. Only a failure sets the error flag.
TEST(AccountSignIn, EachStageHasItsStatusLine) {
    AccountSignIn now;
    struct Case {
        Stage stage;
        std::string user;
        std::optional<engine::RunError> failure;
        std::string line;
        bool error, busy;
    } cases[] = {
        {Stage::Idle, "", {}, "", false, false},
        {Stage::Asking, "", {}, "Asking the service...", false, true},
        {Stage::Code, "", {}, "", false, true},
        {Stage::Checking, "", {}, "Asking the service...", false, true},
        {Stage::SignedIn, "ann", {}, "Signed in as \u2066ann\u2069 (\u2068premium\u2069)", false, false},
        {Stage::SignedIn, "", {}, "Signed in (premium)", false, false},
        {Stage::Failed, "", engine::RunError::Message{"the code expired: sign in again", {}},
         "the code expired: sign in again", true, false},
    };
    for (const Case& c : cases) {
        // One object serves all cases, so each field a case depends on is set again on every turn.
        now.stage = c.stage;
        now.user = c.user;
        // Set for every stage, which also shows that a standing is not worded before the sign-in
        // is complete.
        now.standing = {true, std::nullopt};
        now.failure = c.failure;
        EXPECT_EQ(account_status_line(now), std::make_pair(c.line, c.error)) << c.line;
        EXPECT_EQ(sign_in_busy(now), c.busy) << c.line;
    }
}

// The sign-in's outcome is kept as what it is and worded as the window draws it, in the language of that
// moment; the added account's saved line reads as it did when OK was pressed.
TEST(AccountSignIn, TheStatusLineIsWordedInTheLanguageItIsDrawnIn) {
    // The failure holds a message pattern and its value apart. The pattern is translated when
    // drawn, while the value "no threads" is put in as it is.
    AccountSignIn failed;
    failed.stage = Stage::Failed;
    failed.failure =
        engine::RunError::Message{"The sign-in could not start: {error}", {{"error", "no threads"}}};
    AccountSignIn in;
    in.stage = Stage::SignedIn;
    in.standing = {true, std::nullopt};
    // The pseudo language is found by its code, as its index depends on the table's contents.
    const std::optional<std::size_t> pseudo = []() -> std::optional<std::size_t> {
        const i18n::LanguageTable& table = i18n::language_table();
        for (std::size_t lang = 0; lang < table.size(); ++lang)
            if (table.code_of(lang) == i18n::kPseudoCode) return lang;
        return std::nullopt;
    }();
    // Must hold before the index is dereferenced below.
    ASSERT_TRUE(pseudo);
    i18n::apply_language_choice("de");
    const std::string german = account_status_line(failed).first;
    // The account has to be added while the pseudo language is active, as that is the language its
    // saved state is expected in.
    i18n::set_active_language(*pseudo);
    const std::string bracketed = account_status_line(in).first;
    model::Settings s;
    add_signed_in_account(s, in, model::DebridService::TorBox);
    // English comes back before the checks, so that a failed one can't leave another language
    // active for later tests.
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(german, "Die Anmeldung konnte nicht starten: no threads");
    EXPECT_NE(bracketed.find(i18n::pseudo_rewrite("premium")), std::string::npos) << bracketed;
    EXPECT_EQ(account_status_line(failed).first, "The sign-in could not start: no threads");
    ASSERT_EQ(s.debrid_accounts.size(), 1u);
    // English is active by now, yet the text is still the pseudo one: the state was stored as
    // finished words, unlike the failure, which is worded anew.
    EXPECT_EQ(s.debrid_accounts[0].state, i18n::pseudo_rewrite("premium"));
}

TEST(AccountSignIn, AnotherServiceForgetsTheTextsAndTheSignIn) {
    AccountDialogState s = new_account_dialog_state();
    EXPECT_EQ(s.service, model::DebridService::TorBox);
    EXPECT_FALSE(s.stop->load());
    s.token = "t";
    s.user = "u";
    s.password = "p";
    AccountSignIn in;
    in.stage = Stage::SignedIn;
    // Posts a finished sign-in first, so that the Idle stage seen after the change of service
    // proves it was forgotten.
    s.slot->post(in);
    choose_account_service(s, model::DebridService::Premiumize);
    EXPECT_EQ(s.service, model::DebridService::Premiumize);
    EXPECT_TRUE(s.token.empty() && s.user.empty() && s.password.empty());
    // Read through the state's own pointer, so this holds whether the slot was cleared or
    // replaced.
    EXPECT_EQ(s.slot->current().stage, Stage::Idle);
    EXPECT_EQ(account_key_caption(model::DebridService::Premiumize),
              "Paste your API key (from the service's Account page):");
    // The first service offered is also the one a new dialog starts with, as checked at the top.
    EXPECT_EQ(account_services().front(), model::DebridService::TorBox);
}

}  // namespace
}  // namespace kzo::app

// Where the Accounts page says sign-ins are kept: a probe of the untried credential store off the asking
// thread, its answers over the in-memory store, the portable copy, and the texts shown.

#include "app/core/view/options/sign_in_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/secrets/keychain.hpp"
#include "testing/eventually.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
using Mode = platform::MemoryKeychain::Mode;

std::shared_ptr<model::KeychainHandle> handle_over(Mode mode) {
    auto store = std::make_shared<platform::MemoryKeychain>();
    store->set_mode(mode);
    return std::make_shared<model::KeychainHandle>(store, "kzo-test", "df-test");
}

TEST(SignInStore, AnUntriedStoreIsProbedOnceAndTheAnswerFollows) {
    struct Case {
        Mode mode;
        SignInStore answer;
    } cases[] = {
        {Mode::Available, SignInStore::Keyring},
        {Mode::Locked, SignInStore::Locked},
        {Mode::NoKeychain, SignInStore::NoAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        const auto handle = handle_over(c.mode);
        OwnedThreads owner;
        EXPECT_EQ(sign_in_store(owner, handle, false), SignInStore::Checking) << "nothing tried yet";
        EXPECT_TRUE(kzo::testing::eventually([&] { return sign_in_store(owner, handle, false) == c.answer; },
                                             30s, 10ms));
        EXPECT_EQ(sign_in_store(owner, handle, false), c.answer) << "the answer stays";
    }
}

TEST(SignInStore, APortableCopyAnswersAtOnceWithoutProbing) {
    const auto handle = handle_over(Mode::Available);
    OwnedThreads owner;
    EXPECT_EQ(sign_in_store(owner, handle, true), SignInStore::Portable);
    EXPECT_EQ(handle->state(), model::KeychainState::Unprobed);
    EXPECT_EQ(sign_in_store_note(SignInStore::Portable),
              "This portable copy keeps sign-ins and passwords in its own settings, encrypted for your user "
              "account.");
    EXPECT_EQ(sign_in_store_note(SignInStore::Checking), "");
}

TEST(SignInStore, AnAccountShowsItsStateOnlyWhileItsSecretIsThere) {
    model::DebridAccount a;
    a.state = "Premium until 2027-01-01";
    a.secret = R"({"kind":"token","token":"t"})";
    EXPECT_EQ(account_state_text(a, SignInStore::Locked, false), "Premium until 2027-01-01");
    a.secret.clear();
    EXPECT_EQ(account_state_text(a, SignInStore::Locked, true), "in the locked keyring");
    EXPECT_EQ(account_state_text(a, SignInStore::Keyring, true), "signed out: sign in again");
    EXPECT_EQ(debrid_service_name(model::DebridService::MegaDebrid), "Mega-Debrid");
    EXPECT_EQ(debrid_service_name(model::DebridService::RealDebrid), "Real-Debrid");
}

// A secret that is there but no credential (a damaged entry, a reference the store did not resolve) is
// no sign-in: the account is shown signed out, not with the state it was saved with.
TEST(SignInStore, AnAccountWhoseSecretIsNoCredentialIsSignedOut) {
    model::DebridAccount a;
    a.state = "Premium until 2027-01-01";
    for (const char* secret : {"token", "kzo-keychain:debrid/1", R"({"kind":"token"})", "  "}) {
        a.secret = secret;
        EXPECT_EQ(account_state_text(a, SignInStore::Keyring, true), "signed out: sign in again") << secret;
        EXPECT_EQ(account_rows({a}, SignInStore::Keyring, [](const auto&) { return true; }).at(0).at(2),
                  "signed out: sign in again")
            << secret;
    }
}

// Loading the settings found the keyring locked, so the accounts' secrets did not read: the page lists the
// locked keyring's entries once and only an account whose entry "debrid/<id>" is there is in the locked
// keyring; one whose entry was never stored or was deleted must sign in again.
TEST(SignInStore, EachRowTellsAnEntryInTheLockedKeyringFromAGoneOne) {
    struct Case {
        const char* name;
        std::optional<Mode> store;  // none: no store at all
        bool entry_kept;
        const char* secret;  // what loading the settings gave the account
        SignInStore answer;
        const char* state;
    } cases[] = {
        {"unlocked and readable", Mode::Available, true, R"({"kind":"token","token":"t"})",
         SignInStore::Keyring, "Premium"},
        {"locked, entry there", Mode::LockedListing, true, "", SignInStore::Locked, "in the locked keyring"},
        {"locked, entry gone", Mode::LockedListing, false, "", SignInStore::Locked,
         "signed out: sign in again"},
        {"no store", std::nullopt, false, "", SignInStore::NoAnswer, "signed out: sign in again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_shared<platform::MemoryKeychain>();
        const auto handle = std::make_shared<model::KeychainHandle>(store, "kzo-test", "df-test");
        model::DebridAccount a;
        a.id = 7;
        a.user = "alice";
        a.state = "Premium";
        a.secret = c.secret;
        // Another entry is kept whatever the case, so the locked store is found while loading.
        store->put("kzo-test", handle->entry_name("proxy"), "pw");
        if (c.entry_kept) store->put("kzo-test", handle->entry_name("debrid/7"), R"({"kind":"token"})");
        store->set_mode(c.store.value_or(Mode::NoKeychain));
        for (const char* label : {"proxy", "debrid/7"}) {
            auto read = store->read("kzo-test", handle->entry_name(label));
            handle->note_store_call(read ? std::nullopt : std::optional(read.error().kind));
        }
        const auto listed = [&](const model::DebridAccount& account) {
            return account_entry_listed(*handle, account);
        };
        OwnedThreads owner;
        EXPECT_TRUE(kzo::testing::eventually([&] { return sign_in_store(owner, handle, false) == c.answer; },
                                             30s, 10ms));
        EXPECT_EQ(account_rows({a}, sign_in_store(owner, handle, false), listed).at(0),
                  (std::vector<std::string>{"Real-Debrid", "alice", c.state}));
    }
}

}  // namespace
}  // namespace kzo::app

/*
 * Tells where sign-ins are kept, and turns that answer into the page's note and the accounts'
 * rows. The answer comes from the keychain handle's state; when that does not settle it, a
 * background thread lists the keyring and the caller gets Checking at once. The thread leaves its
 * result on the shared handle, so the caller has to ask again to see it. The text functions ask
 * the keyring nothing themselves and work from the answer passed in.
 */
#include "app/core/view/options/sign_in_store.hpp"

#include <atomic>

#include "debrid/lib/accounts.hpp"
#include "i18n/translate.hpp"
#include "model/settings_file/settings_secrets.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::app {

namespace {

// Set while a probe runs, so repeated frames of the page start one at a time.
std::atomic<bool> probing{false};

// Clears the flag when the job ends, or when it is dropped because no thread could run it, so the next
// ask tries again.
struct ProbeDone {
    ~ProbeDone() { probing = false; }
};

void start_probe(OwnedThreads& owner, std::shared_ptr<model::KeychainHandle> handle) {
    // The exchange tests and sets the flag in one step, so two callers cannot both start a probe.
    // The flag is shared by the whole process, not kept per handle.
    if (probing.exchange(true)) return;
    // Held by pointer because a plain local ProbeDone would clear the flag as soon as this
    // function returned, with the job still running.
    auto done = std::make_shared<ProbeDone>();
    // The job owns a share of the handle, which therefore outlives the page if need be. `done`
    // goes with the job, after both notes are made, so no new probe starts before the result is
    // recorded.
    platform::spawn_named(owner, "sign-ins", [handle = std::move(handle), done = std::move(done)] {
        auto listed = handle->store().entries(handle->service());
        // Success records the entries and no error; failure records no entries and the error's
        // kind.
        handle->note_listing(listed ? std::optional(*listed) : std::nullopt);
        handle->note_store_call(listed ? std::nullopt : std::optional(listed.error().kind));
    });
}

}  // namespace

SignInStore sign_in_store(OwnedThreads& owner, const std::shared_ptr<model::KeychainHandle>& handle,
                          bool portable) {
    // Tested before the handle, so a portable copy needs none.
    if (portable) return SignInStore::Portable;
    if (handle == nullptr) return SignInStore::NoAnswer;
    switch (handle->state()) {
        case model::KeychainState::Available:
            return SignInStore::Keyring;
        case model::KeychainState::Locked:
            // Reading the settings found it locked: its entries are listed once, so each account can tell
            // a sign-in kept there from one that is gone.
            if (handle->listing_ended()) return SignInStore::Locked;
            break;
        case model::KeychainState::Unavailable:
            return SignInStore::NoAnswer;
        case model::KeychainState::Unprobed:
            break;
    }
    // Reached when the keyring is unprobed, or locked with its listing not ended. Calling this
    // each frame is fine: while a probe runs, start_probe returns without doing anything.
    start_probe(owner, handle);
    return SignInStore::Checking;
}

std::string sign_in_store_note(SignInStore answer) {
    switch (answer) {
        // No note appears until the answer is known, so the page does not show one text and then
        // swap it for another.
        case SignInStore::Checking:
            return {};
        case SignInStore::Keyring:
            return std::string(i18n::translate("Sign-ins and passwords are kept in the desktop keyring."));
        case SignInStore::Portable:
            return std::string(
                i18n::translate("This portable copy keeps sign-ins and passwords in its own "
                                "settings, encrypted for your user account."));
        case SignInStore::Locked:
            return std::string(
                i18n::translate("The system keyring is locked and KZO doesn't unlock it, so "
                                "sign-ins and passwords are kept in KZO's settings, which only "
                                "you can read."));
        case SignInStore::NoAnswer:
            break;
    }
    return std::string(
        i18n::translate("The desktop keyring didn't answer, so sign-ins and passwords are kept "
                        "in KZO's settings, encrypted for your user account."));
}

// The names are not translated. They are views of literals and stay valid for the whole run.
std::string_view debrid_service_name(model::DebridService service) {
    switch (service) {
        case model::DebridService::RealDebrid:
            return "Real-Debrid";
        case model::DebridService::AllDebrid:
            return "AllDebrid";
        case model::DebridService::Premiumize:
            return "Premiumize";
        case model::DebridService::TorBox:
            return "TorBox";
        case model::DebridService::MegaDebrid:
            break;
    }
    return "Mega-Debrid";
}

// With a handle bound to it, this fits the `listed` callback of account_rows.
bool account_entry_listed(const model::KeychainHandle& handle, const model::DebridAccount& account) {
    return handle.listed(model::debrid_secret_label(account));
}

// A secret that parses wins over everything else, and the account's own state is shown. Without
// one, a locked keyring that lists the account explains the gap; otherwise the user has to sign in
// again.
std::string account_state_text(const model::DebridAccount& account, SignInStore answer, bool listed) {
    if (debrid::parse_credential(account.secret)) return account.state;
    if (answer == SignInStore::Locked && listed) return std::string(i18n::translate("in the locked keyring"));
    return std::string(i18n::translate("signed out: sign in again"));
}

std::vector<std::vector<std::string>> account_rows(
    const std::vector<model::DebridAccount>& accounts, SignInStore answer,
    const std::function<bool(const model::DebridAccount&)>& listed) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(accounts.size());
    // `listed` is called only when the answer is Locked, so an empty function is acceptable for
    // the other answers.
    for (const model::DebridAccount& a : accounts)
        rows.push_back({std::string(debrid_service_name(a.service)), a.user,
                        account_state_text(a, answer, answer == SignInStore::Locked && listed(a))});
    return rows;
}

}  // namespace kzo::app

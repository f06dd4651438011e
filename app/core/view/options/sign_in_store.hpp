#pragma once
// Where sign-ins and passwords are kept, as the Accounts page tells it: a portable copy keeps them in its
// own settings; otherwise the credential store's state, found by one store call on the "sign-ins" thread
// the first time the page asks while nothing has been tried yet, so the window never waits on the store.
// Also the page's texts for that answer and for each account's state.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/jobs/owned_threads.hpp"
#include "model/secrets.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// 0 still checking, 1 kept in the desktop keyring, 2 a portable copy's own settings, 3 the keyring is
// locked, 4 the keyring did not answer.
enum class SignInStore : std::uint8_t { Checking = 0, Keyring = 1, Portable = 2, Locked = 3, NoAnswer = 4 };

// The answer now; while the handle is unprobed, or locked and not yet listed, a probe that lists its
// entries is started (at most one runs at a time) and the answer is Checking.
SignInStore sign_in_store(OwnedThreads& owner, const std::shared_ptr<model::KeychainHandle>& handle,
                          bool portable);

// The storage note under the accounts (translated); empty while checking.
std::string sign_in_store_note(SignInStore answer);

// "Real-Debrid", "AllDebrid", ...
std::string_view debrid_service_name(model::DebridService service);
// Whether the store's listing held the account's entry "debrid/<id>".
bool account_entry_listed(const model::KeychainHandle& handle, const model::DebridAccount& account);
// The account's own state while its secret reads as a credential; else "in the locked keyring" when the
// keyring is locked and lists the account's entry, "signed out: sign in again" otherwise (translated).
std::string account_state_text(const model::DebridAccount& account, SignInStore answer, bool listed);
// The accounts list's rows in their order of use: service, user, state; `listed` is asked only while
// the keyring is locked.
std::vector<std::vector<std::string>> account_rows(
    const std::vector<model::DebridAccount>& accounts, SignInStore answer,
    const std::function<bool(const model::DebridAccount&)>& listed);

}  // namespace kzo::app

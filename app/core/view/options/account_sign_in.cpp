/*
 * Holds the logic behind adding a debrid account, from a fresh window state to the account
 * appended to the settings. A sign-in thread posts whole AccountSignIn records into the
 * mutex-guarded slot, and the window takes copies of them to word its status and code lines.
 * new_account_dialog_state has to come first, because begin_sign_in_run uses the stop flag it
 * allocates. Each later sign-in goes through begin_sign_in_run, which lets go of the previous run
 * before handing out a new token.
 */
#include "app/core/view/options/account_sign_in.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

using Service = model::DebridService;
using Stage = AccountSignIn::Stage;

// The copy is finished before the lock is released, so the caller can read it freely while the
// sign-in thread posts the next record.
AccountSignIn AccountSignInSlot::current() const {
    std::lock_guard lock(mutex_);
    return now_;
}

// The record is replaced as a whole, so a reader can't pair one stage with the code or failure of
// another.
void AccountSignInSlot::post(AccountSignIn now) {
    std::lock_guard lock(mutex_);
    now_ = std::move(now);
}

// Copies of the state share this slot and flag. Two states made by separate calls differ under the
// defaulted `==`, which compares the pointers and not what they point to.
AccountDialogState new_account_dialog_state() {
    AccountDialogState s;
    s.slot = std::make_shared<AccountSignInSlot>();
    s.stop = std::make_shared<std::atomic<bool>>(false);
    return s;
}

platform::CancelToken begin_sign_in_run(AccountDialogState& s) {
    // If the state is the last holder, this runs ~SignInRun, which cancels the earlier token
    // before the stop flag is cleared for the new sign-in.
    s.run.reset();
    s.stop->store(false);
    platform::CancelToken cancel;
    s.run = std::make_shared<SignInRun>(cancel);
    return cancel;
}

const std::vector<model::DebridService>& account_services() {
    static const std::vector<Service> order{Service::TorBox, Service::RealDebrid, Service::AllDebrid,
                                            Service::Premiumize, Service::MegaDebrid};
    return order;
}

// Leaves `run` and `stop` alone, so it doesn't end a started sign-in. Call it only while
// sign_in_busy is false: a thread still at work could post over the emptied slot.
void choose_account_service(AccountDialogState& s, model::DebridService service) {
    s.service = service;
    s.token.clear();
    s.user.clear();
    s.password.clear();
    if (s.slot) s.slot->post({});
}

bool sign_in_busy(const AccountSignIn& now) {
    return now.stage == Stage::Asking || now.stage == Stage::Code || now.stage == Stage::Checking;
}

std::string_view account_key_caption(model::DebridService service) {
    switch (service) {
        case Service::Premiumize:
            return "Paste your API key (from the service's Account page):";
        case Service::MegaDebrid:
            return "Or paste an application's API key:";
        default:
            return "Or paste your API token:";
    }
}

std::string_view account_token_page(model::DebridService service) {
    // There is no `default`, so a compiler that checks switches over enums can point out a service
    // added later. The return below serves TorBox and also gives any other value a page.
    switch (service) {
        case Service::RealDebrid:
            return "https://real-debrid.com/apitoken";
        case Service::AllDebrid:
            return "https://alldebrid.com/apikeys/";
        case Service::Premiumize:
            return "https://www.premiumize.me/account";
        case Service::MegaDebrid:
            return "https://www.mega-debrid.eu/index.php?page=profil";
        case Service::TorBox:
            break;
    }
    return "https://torbox.app/settings";
}

std::string code_wait_text(const AccountSignIn& now, std::chrono::steady_clock::time_point at) {
    const auto left =
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(now.deadline - at).count());
    char time[32];
    std::snprintf(time, sizeof time, "%lld:%02lld", left / 60, left % 60);
    return i18n::format_named(
        i18n::translate(
            "Type this code at {page} and allow KZO; waiting for you (the code expires in {time})."),
        {{"page", i18n::isolate_text(i18n::kLri, now.address)}, {"time", time}});
}

namespace {

std::string sign_in_failure_text(const SignInFailure& failure) {
    if (const auto* thread = std::get_if<platform::ThreadStartFailure>(&failure))
        return i18n::format_named(i18n::translate("The sign-in could not start: {error}"),
                                  {{"error", platform::thread_start_failure_text(*thread)}});
    return engine::run_error_text(std::get<engine::RunError>(failure));
}

}  // namespace

std::pair<std::string, bool> account_status_line(const AccountSignIn& now) {
    // Idle and Code fall to the empty default; while a code is shown, code_wait_text supplies the
    // wording instead. Failed sets the error flag even when no failure is stored, and the text is
    // then empty.
    switch (now.stage) {
        case Stage::Asking:
        case Stage::Checking:
            return {std::string(i18n::translate("Asking the service...")), false};
        case Stage::SignedIn: {
            const std::string state = model::account_standing_text(now.standing);
            if (now.user.empty())
                return {i18n::format_named(i18n::translate("Signed in ({state})"), {{"state", state}}),
                        false};
            return {
                i18n::format_named(i18n::translate("Signed in as {user} ({state})"),
                                   {{"user", i18n::isolate_text(i18n::kLri, now.user)}, {"state", state}}),
                false};
        }
        case Stage::Failed:
            return {now.failure ? sign_in_failure_text(*now.failure) : std::string(), true};
        default:
            return {"", false};
    }
}

// Works from the largest id and not the count, so a gap left by a removed account can't lead to a
// duplicate: ids 2 and 7 give 8.
std::uint64_t next_account_id(const std::vector<model::DebridAccount>& accounts) {
    std::uint64_t most = 0;
    for (const model::DebridAccount& a : accounts) most = std::max(most, a.id);
    return most + 1;
}

// Expects a record in the SignedIn stage and doesn't check it. The service comes separately
// because AccountSignIn doesn't carry one.
void add_signed_in_account(model::Settings& settings, const AccountSignIn& signed_in,
                           model::DebridService service) {
    model::DebridAccount account;
    account.id = next_account_id(settings.debrid_accounts);
    account.service = service;
    account.enabled = true;
    account.user = signed_in.user;
    // The settings keep the line as it reads now.
    account.state = model::account_standing_text(signed_in.standing);
    account.secret = signed_in.secret;
    settings.debrid_accounts.push_back(std::move(account));
}

}  // namespace kzo::app

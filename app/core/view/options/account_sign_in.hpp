#pragma once
// The "Add an account" window's state and rules: the service and the typed texts, the sign-in's progress
// that a sign-in thread posts into a slot shared with the window, the texts the window shows for it, and the
// OK that appends the signed-in account under a new id. The sign-in itself runs through the door, off the
// window thread; closing the window sets the stop flag, which ends a browser sign-in waiting for its code.
// Whatever way the window state goes (closed, replaced by another request, the Options window gone) the
// started sign-in's token is cancelled with it, so its wait for the code ends at once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/request/running.hpp"
#include "model/account_standing.hpp"
#include "model/settings.hpp"
#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/thread_start_failure.hpp"

namespace kzo::app {

// Why a sign-in failed: the service's or the engine's failure, or no thread to run it on.
using SignInFailure = std::variant<engine::RunError, platform::ThreadStartFailure>;

// Where a sign-in stands, replaced whole by its thread.
struct AccountSignIn {
    enum class Stage : std::uint8_t { Idle, Asking, Code, Checking, SignedIn, Failed };
    Stage stage = Stage::Idle;
    std::string code, address;                       // Code: what to type, and where
    std::chrono::steady_clock::time_point deadline;  // Code: when the code expires
    std::string user, secret;                        // SignedIn; the secret is the credential's text
    model::AccountStanding standing;                 // SignedIn: worded where it is shown
    std::optional<SignInFailure> failure;            // Failed: worded where it is shown
    bool operator==(const AccountSignIn&) const = default;
};

class AccountSignInSlot {
  public:
    AccountSignIn current() const;
    void post(AccountSignIn now);

  private:
    mutable std::mutex mutex_;
    AccountSignIn now_;
};

enum class AccountSignInWay : std::uint8_t { Browser, Token, Login };

// A started sign-in as the window holds it: its token is cancelled when the last holder lets go.
class SignInRun {
  public:
    explicit SignInRun(platform::CancelToken cancel) : cancel_(std::move(cancel)) {}
    ~SignInRun() { cancel_.cancel(); }
    SignInRun(const SignInRun&) = delete;
    SignInRun& operator=(const SignInRun&) = delete;

  private:
    platform::CancelToken cancel_;
};

// What the door starts: the way, the service, the texts it needs, where it posts, its stop and cancel and
// how it asks the window to draw again.
struct AccountSignInRequest {
    AccountSignInWay way = AccountSignInWay::Browser;
    model::DebridService service = model::DebridService::TorBox;
    std::string token, user, password;
    std::shared_ptr<AccountSignInSlot> slot;
    std::shared_ptr<std::atomic<bool>> stop;
    platform::CancelToken cancel;  // cancelled once the window lets go of the sign-in
    std::function<void()> repaint;
};

struct AccountDialogState {
    std::string token, user, password;
    std::shared_ptr<AccountSignInSlot> slot;
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<SignInRun> run;  // the sign-in started last, none before the first
    model::DebridService service = model::DebridService::TorBox;
    bool operator==(const AccountDialogState&) const = default;
};

// TorBox, empty texts, nothing signed in, the stop flag clear.
AccountDialogState new_account_dialog_state();
// A new sign-in about to start: the stop flag cleared and a fresh token held by the state (the last one's
// run let go first); the token for the request.
platform::CancelToken begin_sign_in_run(AccountDialogState& s);
// The combo box's order: TorBox, Real-Debrid, AllDebrid, Premiumize, Mega-Debrid.
const std::vector<model::DebridService>& account_services();
// A new service: the texts emptied, the sign-in back to Idle.
void choose_account_service(AccountDialogState& s, model::DebridService service);

// Asking, a code shown or checking: nothing else may start and the service is fixed.
bool sign_in_busy(const AccountSignIn& now);
// The caption over the key box for the service (English, translated when drawn).
std::string_view account_key_caption(model::DebridService service);
// The service's own page that shows its API key or token.
std::string_view account_token_page(model::DebridService service);
// The code's instruction with the page isolated and the time left as m:ss (0:00 once passed); translated.
std::string code_wait_text(const AccountSignIn& now, std::chrono::steady_clock::time_point at);
// The status line (translated) and whether it is an error.
std::pair<std::string, bool> account_status_line(const AccountSignIn& now);

// One more than the largest id; 1 for none.
std::uint64_t next_account_id(const std::vector<model::DebridAccount>& accounts);
// OK: the signed-in account appended under the next id, enabled.
void add_signed_in_account(model::Settings& settings, const AccountSignIn& signed_in,
                           model::DebridService service);

}  // namespace kzo::app

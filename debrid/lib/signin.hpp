#pragma once
// Signing in without a password in the program: the service gives a code, the user allows the program on
// the service's page, and the program polls until the credential arrives (Real-Debrid's device grant,
// AllDebrid's PIN, TorBox's device code).

#include <asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "debrid/lib/accounts.hpp"
#include "debrid/lib/frame.hpp"
#include "engine/request/running.hpp"
#include "model/account_standing.hpp"
#include "platform/desktop/open_address.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::debrid {

struct SignInIdle {
    bool operator==(const SignInIdle&) const = default;
};
struct SignInStarting {
    bool operator==(const SignInStarting&) const = default;
};
struct CodeShown {
    std::string code;
    std::string address;
    std::chrono::steady_clock::time_point deadline;
    bool operator==(const CodeShown&) const = default;
};
struct CheckingAccount {
    bool operator==(const CheckingAccount&) const = default;
};
struct SignedIn {
    std::string user;
    model::AccountStanding standing;  // worded where it is shown
    std::string credential;           // the credential's JSON text: a secret
    bool operator==(const SignedIn&) const = default;
};
struct SignInFailed {
    engine::RunError error;  // worded where it is shown or logged
    bool operator==(const SignInFailed&) const = default;
};
using SignInState =
    std::variant<SignInIdle, SignInStarting, CodeShown, CheckingAccount, SignedIn, SignInFailed>;

// The account sub-window's slot: the window reads it every frame; `repaint` asks it to draw again.
struct SignInSlot {
    mutable std::mutex mutex;
    SignInState state;
    std::function<void()> repaint;

    SignInState current() const {
        std::lock_guard lock(mutex);
        return state;
    }
};

void post_sign_in_state(SignInSlot& slot, SignInState state);

// Opens the sign-in page in the browser, its handler kept by `launches`, unless the off-screen test mode or
// KZO_DEBRID_LAB says not to.
void open_sign_in_page(platform::Launches& launches, const std::string& address);

struct SignInJob {
    ServiceKind service = ServiceKind::RealDebrid;
    std::shared_ptr<DebridClient> client;
    std::shared_ptr<SignInSlot> slot;
    std::shared_ptr<std::atomic<bool>> stop;
    // Opens the page with the code; none: the page is not opened.
    std::function<void(const std::string&)> open_page = {};
    // Cancelled: the wait between two looks ends at once and the job stops as for `stop`.
    platform::CancelToken cancel = {};
};

// Why a sign-in ended without an account; none: the stop flag or the cancel ended it.
using SignInEnd = std::optional<engine::RunError>;
// The signed-in account, or why not.
using SignInResult = std::expected<SignedIn, SignInEnd>;
asio::awaitable<SignInResult> sign_in_device(SignInJob job);

}  // namespace kzo::debrid

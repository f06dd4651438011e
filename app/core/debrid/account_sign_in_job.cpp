/*
 * Runs one account sign-in on a thread of its own and passes its progress to the window. The
 * debrid job posts into an inner slot, whose repaint hook translates the state with shown(), posts
 * it to the request's slot and asks for a redraw. start_account_sign_in posts a first stage, ties
 * the request's token to the closing one and starts the thread, where run() picks the job by the
 * way of signing in.
 */
#include "app/core/debrid/account_sign_in_job.hpp"

#include <utility>
#include <variant>

#include "app/core/debrid/debrid_jobs.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

using Stage = AccountSignIn::Stage;

// A state that matches none of these, such as the SignInIdle a cancelled job posts, leaves the
// default AccountSignIn.
AccountSignIn shown(const debrid::SignInState& state) {
    AccountSignIn out;
    if (std::holds_alternative<debrid::SignInStarting>(state)) out.stage = Stage::Asking;
    if (std::holds_alternative<debrid::CheckingAccount>(state)) out.stage = Stage::Checking;
    if (const auto* code = std::get_if<debrid::CodeShown>(&state)) {
        out.stage = Stage::Code;
        out.code = code->code;
        out.address = code->address;
        out.deadline = code->deadline;
    }
    if (const auto* in = std::get_if<debrid::SignedIn>(&state)) {
        out.stage = Stage::SignedIn;
        out.user = in->user;
        out.standing = in->standing;
        out.secret = in->credential;
    }
    if (const auto* failed = std::get_if<debrid::SignInFailed>(&state)) {
        out.stage = Stage::Failed;
        out.failure = failed->error;
    }
    return out;
}

// Returns when the chosen job has ended, so the calling thread is held until then.
void run(const AccountSignInRequest& r, const engine::DownloadOptions& own,
         const std::shared_ptr<debrid::SignInSlot>& inner) {
    const auto service = static_cast<debrid::ServiceKind>(r.service);
    switch (r.way) {
        case AccountSignInWay::Browser:
            sign_in_debrid(service, own, inner, r.stop, r.cancel);
            break;
        case AccountSignInWay::Token:
            refresh_debrid_account(r.token, service, own, inner, r.cancel);
            break;
        case AccountSignInWay::Login:
            test_debrid_account(r.user, r.password, service, own, inner, r.cancel);
            break;
    }
}

}  // namespace

void start_account_sign_in(OwnedThreads& threads, const platform::CancelToken& closing,
                           AccountSignInRequest request, engine::DownloadOptions own) {
    // Copied before the request is moved into the thread, as the hook and the failure path still
    // need both.
    const std::shared_ptr<AccountSignInSlot> out = request.slot;
    const std::function<void()> repaint = request.repaint;
    AccountSignIn first;
    first.stage = request.way == AccountSignInWay::Browser ? Stage::Asking : Stage::Checking;
    // Posted before the thread starts, so it cannot overwrite a state from the job.
    out->post(first);
    auto inner = std::make_shared<debrid::SignInSlot>();
    // The inner slot calls this only while it lives, so a plain pointer to it is safe.
    inner->repaint = [self = inner.get(), out, repaint] {
        out->post(shown(self->current()));
        if (repaint) repaint();
    };
    // Held while the thread runs: the core's shutdown cancels the sign-in as its window would.
    auto linked = std::make_shared<platform::CancelRegistration>(
        closing.on_cancel([cancel = request.cancel] { cancel.cancel(); }));
    const auto started =
        threads.start("options: sign-in", [r = std::move(request), own = std::move(own), inner, linked] {
            run(r, own, inner);
            // This resets the registration itself and not the shared pointer, so the closing token
            // lets go of the ended sign-in.
            linked->reset();
        });
    if (started) return;
    log::warn("options", "options: the sign-in could not start: " +
                             platform::thread_start_failure_text(started.error()));
    AccountSignIn failed;
    failed.stage = Stage::Failed;
    failed.failure = started.error();
    out->post(failed);
    if (repaint) repaint();
}

}  // namespace kzo::app

/*
 * Checks debrid credentials, signs in through the browser and removes a link from a service's
 * list. Each sign-in entry point gives run_sign_in_job a callable that builds the coroutine; it
 * runs on a runtime of its own, on the calling thread, raced against the cancel token. Progress
 * and outcome leave through the shared slot, not through a return value. A SignInResult has three
 * outcomes: a signed-in account, an error, or an empty error for a cancel, which puts the slot
 * back to idle.
 */
#include "app/core/debrid/debrid_jobs.hpp"

#include <asio/experimental/awaitable_operators.hpp>

#include <utility>
#include <variant>

#include "app/core/debrid/debrid_run.hpp"
#include "debrid/lib/facts.hpp"
#include "debrid/lib/torbox.hpp"
#include "engine/task/network_options.hpp"
#include "platform/desktop/open_address.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::app";

// The parameters are taken by value, since a coroutine can run on after its caller's arguments are
// gone.
asio::awaitable<debrid::SignInResult> check_credential(debrid::Credential credential,
                                                       debrid::ServiceKind service,
                                                       std::shared_ptr<debrid::DebridClient> client,
                                                       std::shared_ptr<debrid::SignInSlot> slot) {
    debrid::post_sign_in_state(*slot, debrid::CheckingAccount{});
    auto asking = debrid::fetch_account_info(credential, service, std::move(client));
    auto facts = co_await std::move(asking);
    if (!facts) co_return std::unexpected(debrid::debrid_failure(service, facts.error()));
    // The credential goes back as text beside the account's name and standing, so the receiver
    // gets the very one that was checked.
    co_return debrid::SignedIn{facts->name, debrid::account_standing(*facts),
                               debrid::credential_to_text(credential)};
}

// A request the service never answers would hold the thread (and the exit joining it) until its time
// limit: the cancel ends the race instead, the request with it.
asio::awaitable<debrid::SignInResult> until_cancelled(asio::awaitable<debrid::SignInResult> job,
                                                      platform::CancelToken cancel) {
    using namespace asio::experimental::awaitable_operators;
    // An awaitable does nothing until awaited, so with a token cancelled beforehand the request is
    // never sent.
    if (cancel.is_cancelled()) co_return std::unexpected(std::nullopt);
    auto cancelled = cancel.wait();
    // The || operator cancels the side that loses and waits for it to end before the outcome is
    // given.
    auto race = std::move(job) || std::move(cancelled);
    auto outcome = co_await std::move(race);
    // Index 0 is the job; the other outcome is the cancel, reported as an empty error.
    if (outcome.index() == 0) co_return std::move(std::get<0>(outcome));
    co_return std::unexpected(std::nullopt);
}

std::shared_ptr<debrid::DebridClient> window_client(const engine::DownloadOptions& own) {
    return debrid::build_debrid_client(debrid::debrid_endpoints(), own);
}

}  // namespace

asio::awaitable<debrid::SignInResult> check_login(std::string user, std::string password,
                                                  debrid::ServiceKind service,
                                                  std::shared_ptr<debrid::DebridClient> client,
                                                  std::shared_ptr<debrid::SignInSlot> slot) {
    auto checking = check_credential(debrid::LoginCredential{std::move(user), std::move(password)}, service,
                                     std::move(client), std::move(slot));
    co_return co_await std::move(checking);
}

asio::awaitable<debrid::SignInResult> check_api_key(std::string key, debrid::ServiceKind service,
                                                    std::shared_ptr<debrid::DebridClient> client,
                                                    std::shared_ptr<debrid::SignInSlot> slot) {
    // Whitespace around the key is cut before the check, so the credential text in the result is
    // the trimmed key too.
    auto checking = check_credential(debrid::TokenCredential{std::string(platform::trim_unicode_space(key))},
                                     service, std::move(client), std::move(slot));
    co_return co_await std::move(checking);
}

void run_sign_in_job(const std::shared_ptr<debrid::SignInSlot>& slot, const SignInTask& task,
                     const platform::CancelToken& cancel) {
    std::expected<debrid::SignInResult, std::exception_ptr> result;
    // task() is called inside the try, so an exception while the client or the coroutine is built
    // is posted as SignInFailed too.
    try {
        platform::Runtime runtime("debrid-check", 0);
        result = runtime.run_on_this_thread(until_cancelled(task(), cancel));
    } catch (...) {
        result = std::unexpected(std::current_exception());
    }
    // The outer layer holds an exception, the inner one the job's own answer, so **result reaches
    // the SignedIn value; the empty inner error has to be tested before it is dereferenced.
    if (!result) {
        debrid::post_sign_in_state(
            *slot,
            debrid::SignInFailed{engine::RunError::Words{platform::describe_exception(result.error())}});
    } else if (*result) {
        debrid::post_sign_in_state(*slot, std::move(**result));
    } else if (!result->error()) {
        debrid::post_sign_in_state(*slot, debrid::SignInIdle{});
    } else {
        debrid::post_sign_in_state(*slot, debrid::SignInFailed{std::move(*result->error())});
    }
}

void test_debrid_account(std::string user, std::string password, debrid::ServiceKind service,
                         const engine::DownloadOptions& own, std::shared_ptr<debrid::SignInSlot> slot,
                         platform::CancelToken cancel) {
    // Capturing by reference works because run_sign_in_job returns only after the job has ended.
    run_sign_in_job(
        slot, [&] { return check_login(user, password, service, window_client(own), slot); }, cancel);
}

void refresh_debrid_account(std::string key, debrid::ServiceKind service, const engine::DownloadOptions& own,
                            std::shared_ptr<debrid::SignInSlot> slot, platform::CancelToken cancel) {
    run_sign_in_job(
        slot, [&] { return check_api_key(key, service, window_client(own), slot); }, cancel);
}

void sign_in_debrid(debrid::ServiceKind service, const engine::DownloadOptions& own,
                    std::shared_ptr<debrid::SignInSlot> slot, std::shared_ptr<std::atomic<bool>> stop,
                    platform::CancelToken cancel) {
    // The page's handler is ended, if still running, as the sign-in ends.
    platform::Launches launches;
    // The job's open_page hook keeps a reference to launches, which outlives it because this call
    // blocks until the sign-in ends.
    run_sign_in_job(
        slot,
        [&] {
            debrid::SignInJob job{service, window_client(own), slot, stop};
            job.open_page = [&launches](const std::string& address) {
                debrid::open_sign_in_page(launches, address);
            };
            job.cancel = cancel;
            return debrid::sign_in_device(std::move(job));
        },
        cancel);
}

asio::awaitable<void> remove_from_service_list(net::Url link, debrid::DebridAccounts accounts) {
    auto match = debrid::match_service_host(accounts, link);
    // Only links matched to a TorBox account go on; for others nothing is asked of a service.
    if (!match || match->service != debrid::ServiceKind::TorBox) co_return;
    auto account = debrid::account_by_id(accounts, match->id);
    if (!account) co_return;
    auto removing = debrid::torbox_remove_web_downloads(std::move(account), std::move(link));
    // The awaited value is set on failure. It is only logged, so the caller cannot tell whether
    // the link was removed.
    auto failed = co_await std::move(removing);
    if (failed)
        log::warn(kLogTarget, "debrid: the link stays in the service's list: " + debrid::debug_text(*failed));
}

}  // namespace kzo::app

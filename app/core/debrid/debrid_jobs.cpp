#include "app/core/debrid/debrid_jobs.hpp"

#include <utility>

#include "app/core/debrid/debrid_run.hpp"
#include "debrid/lib/facts.hpp"
#include "debrid/lib/torbox.hpp"
#include "engine/task/network_options.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::app";

asio::awaitable<debrid::SignInResult> check_credential(debrid::Credential credential,
                                                       debrid::ServiceKind service,
                                                       std::shared_ptr<debrid::DebridClient> client,
                                                       std::shared_ptr<debrid::SignInSlot> slot) {
    debrid::post_sign_in_state(*slot, debrid::CheckingAccount{});
    auto asking = debrid::fetch_account_info(credential, service, std::move(client));
    auto facts = co_await std::move(asking);
    if (!facts) co_return std::unexpected(debrid::debrid_error_text(service, facts.error()));
    co_return debrid::SignedIn{facts->name, debrid::describe_premium(*facts),
                               debrid::credential_to_text(credential)};
}

std::shared_ptr<debrid::DebridClient> window_client() {
    return debrid::build_debrid_client(debrid::debrid_endpoints(), engine::network_options());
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
    auto checking = check_credential(debrid::TokenCredential{std::string(platform::trim_unicode_space(key))},
                                     service, std::move(client), std::move(slot));
    co_return co_await std::move(checking);
}

void run_sign_in_job(const std::shared_ptr<debrid::SignInSlot>& slot, const SignInTask& task) {
    std::expected<debrid::SignInResult, std::exception_ptr> result;
    try {
        platform::Runtime runtime("debrid-check", 0);
        result = runtime.run_on_this_thread(task());
    } catch (...) {
        result = std::unexpected(std::current_exception());
    }
    if (!result) {
        debrid::post_sign_in_state(*slot, debrid::SignInFailed{platform::describe_exception(result.error())});
    } else if (*result) {
        debrid::post_sign_in_state(*slot, std::move(**result));
    } else if (result->error().empty()) {
        debrid::post_sign_in_state(*slot, debrid::SignInIdle{});
    } else {
        debrid::post_sign_in_state(*slot, debrid::SignInFailed{std::move(result->error())});
    }
}

void test_debrid_account(std::string user, std::string password, debrid::ServiceKind service,
                         std::shared_ptr<debrid::SignInSlot> slot) {
    run_sign_in_job(slot, [&] { return check_login(user, password, service, window_client(), slot); });
}

void refresh_debrid_account(std::string key, debrid::ServiceKind service,
                            std::shared_ptr<debrid::SignInSlot> slot) {
    run_sign_in_job(slot, [&] { return check_api_key(key, service, window_client(), slot); });
}

void sign_in_debrid(debrid::ServiceKind service, std::shared_ptr<debrid::SignInSlot> slot,
                    std::shared_ptr<std::atomic<bool>> stop, platform::CancelToken cancel) {
    run_sign_in_job(slot, [&] {
        debrid::SignInJob job{service, window_client(), slot, stop};
        job.cancel = std::move(cancel);
        return debrid::sign_in_device(std::move(job));
    });
}

asio::awaitable<void> remove_from_service_list(net::Url link, debrid::DebridAccounts accounts) {
    auto match = debrid::match_service_host(accounts, link);
    if (!match || match->service != debrid::ServiceKind::TorBox) co_return;
    auto account = debrid::account_by_id(accounts, match->id);
    if (!account) co_return;
    auto removing = debrid::torbox_remove_web_downloads(std::move(account), std::move(link));
    auto failed = co_await std::move(removing);
    if (failed)
        log::warn(kLogTarget, "debrid: the link stays in the service's list: " + debrid::debug_text(*failed));
}

}  // namespace kzo::app

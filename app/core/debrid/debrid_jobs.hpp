#pragma once
// The options window's account checks (user name and password, a pasted key, the browser sign-in), each a
// job on a thread of its own that reports through the account sub-window's slot, and the removal of a
// finished link from TorBox's list.

#include <asio/awaitable.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "debrid/lib/accounts.hpp"
#include "debrid/lib/frame.hpp"
#include "debrid/lib/signin.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/request/options.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::app {

asio::awaitable<debrid::SignInResult> check_login(std::string user, std::string password,
                                                  debrid::ServiceKind service,
                                                  std::shared_ptr<debrid::DebridClient> client,
                                                  std::shared_ptr<debrid::SignInSlot> slot);
// The key with Unicode white space taken off both ends.
asio::awaitable<debrid::SignInResult> check_api_key(std::string key, debrid::ServiceKind service,
                                                    std::shared_ptr<debrid::DebridClient> client,
                                                    std::shared_ptr<debrid::SignInSlot> slot);

using SignInTask = std::function<asio::awaitable<debrid::SignInResult>()>;
// Runs the job on a one-thread runtime of its own on this thread, then posts SignedIn, SignInFailed with
// why, or Idle for a stopped sign-in. `cancel` ends it at once, a request waiting for
// its answer too, as a stopped sign-in.
void run_sign_in_job(const std::shared_ptr<debrid::SignInSlot>& slot, const SignInTask& task,
                     const platform::CancelToken& cancel = {});

// The runners the account sub-window starts on a thread each; their client goes out with `own`, the
// program's own network options.
// Each ends at once when `cancel` fires, whatever it waits for.
void test_debrid_account(std::string user, std::string password, debrid::ServiceKind service,
                         const engine::DownloadOptions& own, std::shared_ptr<debrid::SignInSlot> slot,
                         platform::CancelToken cancel = {});
void refresh_debrid_account(std::string key, debrid::ServiceKind service, const engine::DownloadOptions& own,
                            std::shared_ptr<debrid::SignInSlot> slot, platform::CancelToken cancel = {});
// The browser sign-in ends at its next look when `stop` is set.
void sign_in_debrid(debrid::ServiceKind service, const engine::DownloadOptions& own,
                    std::shared_ptr<debrid::SignInSlot> slot, std::shared_ptr<std::atomic<bool>> stop,
                    platform::CancelToken cancel = {});

// A TorBox account that serves the link's host deletes the web downloads this run made for the link; a
// failure leaves one warning in the log.
asio::awaitable<void> remove_from_service_list(net::Url link, debrid::DebridAccounts accounts);

}  // namespace kzo::app

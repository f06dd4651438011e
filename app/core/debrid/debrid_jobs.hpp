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
// the text, or Idle for an empty text (a stopped sign-in).
void run_sign_in_job(const std::shared_ptr<debrid::SignInSlot>& slot, const SignInTask& task);

// The runners the account sub-window starts on a thread each; their client comes from the program's
// network options.
void test_debrid_account(std::string user, std::string password, debrid::ServiceKind service,
                         std::shared_ptr<debrid::SignInSlot> slot);
void refresh_debrid_account(std::string key, debrid::ServiceKind service,
                            std::shared_ptr<debrid::SignInSlot> slot);
// The browser sign-in ends at its next look when `stop` is set, and its wait for the code at once when
// `cancel` fires.
void sign_in_debrid(debrid::ServiceKind service, std::shared_ptr<debrid::SignInSlot> slot,
                    std::shared_ptr<std::atomic<bool>> stop, platform::CancelToken cancel = {});

// A TorBox account that serves the link's host deletes the web downloads this run made for the link; a
// failure leaves one warning in the log.
asio::awaitable<void> remove_from_service_list(net::Url link, debrid::DebridAccounts accounts);

}  // namespace kzo::app

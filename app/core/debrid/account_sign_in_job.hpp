#pragma once
// The "Add an account" window's sign-in started on a thread the core owns: the browser sign-in with its
// code, a pasted key or a user name and password, each through the debrid jobs; every state they post is
// copied into the window's slot as the window reads it, and the window asked to draw again.

#include "app/core/view/jobs/owned_threads.hpp"
#include "app/core/view/options/account_sign_in.hpp"
#include "engine/request/options.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::app {

// The slot shows Asking (the browser) or Checking at once; a thread that cannot start posts Failed.
// `closing` (the core's, cancelled at shutdown) cancels the request's token too, so a code wait ends then.
// The service is asked with `own`, the program's own network options.
void start_account_sign_in(OwnedThreads& threads, const platform::CancelToken& closing,
                           AccountSignInRequest request, engine::DownloadOptions own);

}  // namespace kzo::app

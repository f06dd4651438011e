#pragma once
// The "Add an account" window: the service, then its ways of signing in (in the browser with a code shown
// here, a pasted key or token, or Mega-Debrid's user name and password), each run through the door off the
// window thread; the status line tells how it went, and OK, offered once the service confirmed the account,
// answers with it. The window asks to grow while a long code instruction needs more lines.

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "ui/core/context.hpp"
#include "ui/kit/dialog_row.hpp"

namespace kzo::window {

inline constexpr Vec2 kAccountDialogSize{420, 300};
inline constexpr std::string_view kAccountGrowKey = "opt-account";

// OK only while the slot holds a signed-in account.
DialogAnswer debrid_account_dialog(Ui& ui, app::AccountDialogState& s, Vec2 o, WindowModel& door);

}  // namespace kzo::window

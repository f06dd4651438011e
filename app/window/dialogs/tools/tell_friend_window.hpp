#pragma once
// The Tell a friend window (id "tell-a-friend", 420 x (168 + grown) points): a recommendation message to
// copy or to send with the mail program. Copy and Enter put it on the clipboard; Email opens a mail draft
// with it, and when no mail program takes the draft the message is copied instead and the window says so.
// Close, Escape and the close box close it. The Tell a friend command's request opens it.

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/mail_draft.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kTellFriendId = "tell-a-friend";
inline constexpr float kTellFriendWidth = 420;   // pt
inline constexpr float kTellFriendHeight = 168;  // pt, before the grown height

// The window's status line and the mail draft it waits on.
struct TellFriendState {
    enum class Kind : std::uint8_t { None, Confirmation, Failure } kind = Kind::None;
    std::string_view text;  // an English source text
    std::optional<std::shared_future<bool>> mail;
};

enum class TellFriendOutcome : std::uint8_t { KeepOpen, Close };

TellFriendOutcome tell_friend_dialog(Ui& ui, WindowModel& door, TellFriendState& s, std::string_view message,
                                     Vec2 origin, float grown);

void tell_friend_window_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window

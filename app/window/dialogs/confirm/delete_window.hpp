#pragma once
// The window "Confirm deletion of downloads" (id "confirm-delete"): asked before downloads leave the list.
// It names the download (or counts them), offers to delete their files as well, warns in the error colour
// how many finished files that deletes, and can switch the question off. It is 374 pt wide and 146 pt high
// plus what its texts asked for: the question's lines beyond three (under "confirm-delete") and the
// warning while it shows (under "confirm-delete-finished"). Yes is the default: Enter answers Yes, Escape,
// No and the close box answer No. The ticks are the question's own, kept behind the door.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/question_door.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kDeleteWindowId = "confirm-delete";
inline constexpr std::string_view kDeleteWarningId = "confirm-delete-finished";
inline constexpr float kDeleteWidth = 374;   // pt
inline constexpr float kDeleteHeight = 146;  // pt, before what the texts asked for

// The window's texts for a question, in the user's language; the warning is empty when no finished file
// would go.
struct DeleteTexts {
    std::string question;
    std::string tick;  // the "Also delete" check box
    std::string warning;
};
DeleteTexts delete_texts(const app::DeleteConfirmation& asked);

struct DeleteTicks {
    bool with_files = false;
    bool dont_show = false;
    bool operator==(const DeleteTicks&) const = default;
};

enum class DeleteAnswer : std::uint8_t { StillOpen = 0, Confirm = 1, Cancelled = 2 };

// The body for a content `content`, editing the ticks in place; `grown` is the question's recorded extra
// height the window was opened with.
DeleteAnswer confirm_delete_dialog(Ui& ui, const DeleteTexts& texts, DeleteTicks& ticks, float grown,
                                   Rect content);

// The window's inner size from what its texts recorded.
Vec2 delete_window_size(Context& ctx);

// The window's step: shown while the door holds a question, the ticks handed back as the user leaves them
// and the answer given once.
void delete_confirmation_step(QuestionDoor& door, WindowsState& state, Ui& root);

}  // namespace kzo::window

#pragma once
// The "Files already there" window ("existing-files", 460 x 206 pt, above the other windows): some of a
// torrent's files are already in the folder chosen for it, and the user answers whether to use them (Yes) or
// to go back and choose another folder (No, the default: Enter, Escape and the close box answer No). Its
// caller keeps the request (the first file found and how many) and calls it every pass while it wants an
// answer; the body keeps nothing between passes.

#include <cstddef>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/confirm/confirm_window.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kExistingFilesId = "existing-files";
inline constexpr Vec2 kExistingFilesSize{460, 206};  // pt

struct ExistingFilesRequest {
    std::string first_path;  // the first of the torrent's files found in the folder
    std::size_t count = 0;   // how many of them were found
    bool operator==(const ExistingFilesRequest&) const = default;
};

// What the body shows: the first file, the same isolated left to right, and "and {n} other files" for two
// or more.
struct FilesExistQuestion {
    std::string first_file;
    std::string first_file_shown;
    std::optional<std::string> others;
};
FilesExistQuestion files_exist_question(const ExistingFilesRequest& request);

// The body laid out for 460 pt from the content's top left corner.
ConfirmAnswer files_exist_dialog(Ui& ui, const FilesExistQuestion& question, Rect content);

// One pass of the window; Keep while no answer was given.
ConfirmAnswer files_exist_window(Ui& root, WindowsState& state, const ExistingFilesRequest& request);

}  // namespace kzo::window

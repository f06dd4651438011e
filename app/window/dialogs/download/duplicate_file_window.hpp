#pragma once
// The duplicate window's file form ("duplicate-file", "File already exists"): a file is already at the
// destination of a download being added; the user adds it with a numbered name or overwrites the file. The
// caller (the Download File Info window's step) keeps the question and calls the window once a frame while
// it wants it, and takes the answer itself.

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/duplicate_window.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr Vec2 kDuplicateFileSize{460, 136};  // pt

struct DuplicateFileQuestion {
    std::filesystem::path existing;  // the file in the way
    std::uint8_t choice = 1;         // 1 a numbered name, 2 overwrite
    std::uint32_t number = 1;        // the window's number among its kind
};

// "duplicate-file", or "duplicate-file-<n>"; the title "File already exists", numbered past the first.
std::string duplicate_file_id(std::uint32_t number);
std::string duplicate_file_title(std::uint32_t number);

// One pass of the window: Chosen with the question's choice, Cancelled (Cancel, Escape, the close box), or
// StillOpen.
DuplicateAnswer duplicate_file_window(Ui& root, WindowsState& windows, DuplicateFileQuestion& question);

}  // namespace kzo::window

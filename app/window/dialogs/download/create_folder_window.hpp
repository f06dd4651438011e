#pragma once
// The create-folder question ("create-folder", "Create folder"): a download's save folder is missing; the
// window shows it, asks "Do you want to create it?", has the door make it (with its missing parents, on an
// "asked" thread) when the user says Yes, shows why it failed when it fails, and answers once the folder
// exists. The caller (the Download File Info window's step) keeps the request and calls the window once a
// frame while it wants it; the window keeps nothing of its own.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr Vec2 kCreateFolderSize{420, 128};  // pt

struct CreateFolderRequest {
    std::filesystem::path folder;                       // the folder that does not exist
    std::optional<platform::IoError> error;             // the system's failure of the last attempt
    std::shared_ptr<FileInfoDoor::FolderSlot> pending;  // a creation under way
    std::uint32_t number = 1;                           // the window's number among its kind
};

enum class CreateFolderOutcome : std::uint8_t { Keep = 0, Created = 1, No = 2 };

// "create-folder", or "create-folder-<n>".
std::string create_folder_id(std::uint32_t number);
// "Create folder", with " (<n>)" for the window of a File Info window numbered 2 or more.
std::string create_folder_title(std::uint32_t number);
// The body at (x, y); `shown` is the folder as displayed.
CreateFolderOutcome create_folder_dialog(Ui& ui, WindowModel& door, CreateFolderRequest& request,
                                         std::string_view shown, float x, float y);
// One pass of the window; its close box answers No.
CreateFolderOutcome create_folder_window(WindowModel& door, Ui& root, WindowsState& windows,
                                         CreateFolderRequest& request);

}  // namespace kzo::window

#pragma once
// What the main window's file dialogs bring back, taken once a frame under their keys, and the list
// imports read on threads of their own ("asked") whose answers are taken in a later frame: the links go to
// the link grabber as one package named after the file, the rest becomes a notice titled "Import".
//
// The frame calls take_file_dialog_results and take_import_results once a frame, before the layout.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/drops/list_files.hpp"
#include "platform/runtime/owned_threads.hpp"
#include "ui/core/ui.hpp"
#include "ui/host/file_dialogs.hpp"

namespace kzo::window {

struct MainWindow;

// The keys of the main window's file-pick slots.
inline constexpr std::string_view kExportEf2Key = "app-export-ef2";
inline constexpr std::string_view kExportTextKey = "app-export-txt";
inline constexpr std::string_view kImportKey = "app-import";
inline constexpr std::string_view kInterfaceFontKey = "app-interface-font";
inline constexpr std::string_view kMoveRenameKey = "app-move-rename";
inline constexpr std::string_view kMoveManyKey = "app-move-many";

using ImportSlot = app::ImportResultSlot<ListReadAnswer>;
struct PendingImport {
    std::filesystem::path path;
    std::shared_ptr<ImportSlot> slot = std::make_shared<ImportSlot>();
    bool started = false;  // false: no thread could be had yet; tried again next frame
    // Last: the reader's thread, joined as the import goes.
    std::shared_ptr<platform::OwnedThreads> reader = std::make_shared<platform::OwnedThreads>();
};

// The save dialog "Export" (downloads.ef2 or downloads.txt) and the open dialog "Import", offering .ef2
// exports alone for `ef2`, else every list of addresses.
void start_export(Ui& ui, bool ef2);
void start_import(Ui& ui, bool ef2, host::ChooserRunner runner = host::desktop_chooser());

// Move/Rename, as the core asked for it: one download's save dialog in its folder under its name, or the
// folder dialog for several, in the folder of the first that may move. A download no longer listed asks
// nothing.
void start_move_dialog(WindowModel& door, Ui& ui, const app::WindowRequest& request);

// Exports the list; a failure becomes the notice "Export".
void export_list(WindowModel& door, const std::filesystem::path& path, bool ef2);
// Reads the list on its own thread; the answer is taken by take_import_results.
void start_list_import(WindowModel& door, std::vector<PendingImport>& imports, std::filesystem::path path);
void take_import_results(WindowModel& door, std::vector<PendingImport>& imports);

void take_file_dialog_results(WindowModel& door, MainWindow& window, Ui& ui);

// Test hook: thread starts for imports fail as if the system had none.
void fail_import_thread_starts(bool fail);

}  // namespace kzo::window

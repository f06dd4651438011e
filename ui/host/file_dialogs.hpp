#pragma once
// File choosers asked for by dialog bodies, answered off the window thread. A body asks under a key (one
// per field, unique among the windows open at once); the job waits in the pending queue, the system
// dialogs plug-in starts it on its own thread after the pass, and the answer comes back through the key's
// PickSlot, which the body polls every pass with take_pick_answer. The windows keep drawing meanwhile.
//
// One field never opens two choosers: while a key's slot exists, more requests for it are dropped. A slot
// remembers its window and that window's "dialog-opening" count: when the window has closed, or the dialog
// closed and opened again meanwhile, the old answer is dropped and a new request replaces the old slot, so
// a reopened dialog never receives the answer of its previous opening and is never blocked by it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/file_chooser.hpp"
#include "ui/core/context.hpp"

namespace kzo::ui::host {

struct PickAnswer {
    enum class State : std::uint8_t { NoAnswerYet, ClosedWithoutChoice, Chosen };
    State state = State::NoAnswerYet;
    std::filesystem::path path;  // Chosen
};

struct PickSlot {
    std::mutex mutex;
    PickAnswer answer;  // under the mutex
    // Set when the slot is made; read on the window thread only.
    ViewportId window;
    std::uint64_t opening = 0;
};

// The window's "dialog-opening" count (0 when absent).
std::uint64_t dialog_opening_count(const Context& ctx, ViewportId window);

// What runs on the chooser thread: the request, the slot and the context handle are its own.
using ChooserRunner = std::function<platform::ChooserAnswer(const platform::ChooserRequest&)>;
// platform::run_file_chooser with the default options.
ChooserRunner desktop_chooser();

// What a chosen file name becomes before it is used (a program's own rule of safe names); none keeps it.
using NameRule = std::function<std::string(std::string_view)>;

struct FileDialogRequest {
    platform::ChooserRequest chooser;
    // Save As only: the rewrite of the chosen name (save_as_answer) with this default name and rule.
    std::optional<std::string> save_as_default;
    NameRule save_as_rule;
    // Save As only: set when the answer names an existing file the user agreed to replace.
    std::shared_ptr<std::atomic<bool>> replace_confirmed;
};

// Queues a chooser for `key` unless one is open or unanswered for it (then nothing happens and false is
// returned). Registers the plug-in and asks for a pass.
bool start_file_dialog(Ui& ui, std::string_view key, FileDialogRequest request,
                       ChooserRunner runner = desktop_chooser());
// The chosen path, once; nothing while the chooser is open, after a cancel (the slot is then gone), for a
// key never asked for, and for an answer meant for an earlier opening of the window.
std::optional<std::filesystem::path> take_pick_answer(Ui& ui, std::string_view key);

// Save As from the current file's folder and name (`title` already translated). Filters: the default
// name's extension (named by its upper-case form), then "All files" translated ("*"); the folder only when
// it is an existing folder.
FileDialogRequest save_as_request(std::string title, const std::filesystem::path& current_folder,
                                  const std::string& default_name, NameRule rule = {});

// The program's other set-ups (titles and filter names already translated; `extension` without its dot).
// Open one file: a torrent file ("Torrent files", "torrent"), an imported site list ("TXT", "txt").
FileDialogRequest open_file_request(std::string title, std::string filter_name, const std::string& extension);
// Save one file with a default name: an exported site list ("sites.txt", "TXT", "txt").
FileDialogRequest save_file_request(std::string title, std::string default_name, std::string filter_name,
                                    const std::string& extension);
// A folder starting at `folder` only when it is an existing folder (the category editor).
FileDialogRequest existing_folder_request(std::string title, const std::filesystem::path& folder);
// A folder starting where the download's file lies, or at "." when the path names no folder.
FileDialogRequest move_to_folder_request(std::string title, const std::filesystem::path& file);
// A folder field's chooser: no title; it starts at the field's text, at the system's place when empty.
FileDialogRequest folder_field_request(const std::string& field_text);

struct SaveAsAnswer {
    std::filesystem::path path;
    bool replace_confirmed = false;
};
// The chosen path with its last component made safe (safe_file_name) and given the default name's
// extension when it has none; replace_confirmed when nothing was rewritten and a file exists there.
SaveAsAnswer save_as_answer(const std::filesystem::path& chosen, std::string_view default_name,
                            const NameRule& rule = {});

}  // namespace kzo::ui::host

#pragma once
// The body of a Download File Info window ("file-info", "file-info-2", ...): one new download described
// before it is added: its address, category, Save As path (with the folders used before and a Save As
// chooser), whether its category keeps that folder, a description, whether a debrid service unlocks it, and
// what the server told of the file so far (its size, its failure). Each frame it edits its state and answers
// still open, Start Download, Download Later or Cancel; it changes nothing outside its state. What it must
// not compute on the window thread (whether Save As names a folder, the free name in the folder) comes from
// "asked" threads through the state's questions.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/view/jobs.hpp"
#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/create_folder_window.hpp"
#include "app/window/dialogs/download/duplicate_file_window.hpp"
#include "app/window/dialogs/download/zip_preview_dialog.hpp"
#include "app/window/door/window_model.hpp"
#include "engine/net/dns/server_memory.hpp"
#include "ipc/request.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kFileInfoBase = "file-info";
inline constexpr Vec2 kFileInfoSize{570, 234};
inline constexpr float kServiceRowHeight = 26;

// Zero is what a pass that did not run the window (another window's own pass) gives: nothing asked.
enum class FileInfoOutcome : std::uint8_t { StillOpen = 0, StartNow = 1, DownloadLater = 2, Cancelled = 4 };

enum class ProbeState : std::uint8_t { Running, Sized, Unsized, Failed };

using DestinationQuestion = app::Question<app::DestinationRequest, app::DestinationChoice>;
using FolderQuestion = app::Question<std::filesystem::path, bool>;

// The file check's question: an existing file, once no delete or move in `paths` works on it.
inline std::function<bool(const std::filesystem::path&)> file_question(engine::SharedPathTables paths) {
    return [paths = std::move(paths)](const std::filesystem::path& p) {
        return app::file_exists_answer(*paths, p);
    };
}

struct FileInfoState {
    explicit FileInfoState(engine::SharedPathTables tables) : paths(std::move(tables)) {}
    std::uint32_t number = 1;
    std::uint32_t front_asks = 0;  // the core's count when last brought forward
    ipc::IpcRequest request;       // what the link came with; the old address's facts leave it
    std::string address;           // the address in force
    std::string address_text;      // the box
    std::string save_as;           // as shown: under the user's folder relative to it, else a full path
    std::string description;
    model::CategoryKind category;
    std::vector<std::string> folder_history;  // newest first
    std::filesystem::path home;               // the user's folder, for Save As texts that are not full paths
    std::optional<std::string> service;       // the debrid service that would unlock the address
    bool skip_service = false;                // "Download through ..." unticked
    bool remember_folder = true;
    bool one_folder = false;
    bool address_invalid = false;
    bool focus_given = false;
    bool name_chosen = false;  // typed, picked or browsed: the name no longer follows the address
    bool typed_after_browse = false;
    bool history_open = false;
    bool add_category = false;  // "+" pressed, taken by the window's step
    // The file the Save As chooser gave after the user agreed there to replace it: overwritten while Save As
    // still names it. The chooser's thread sets the flag of the opening in flight.
    std::optional<std::filesystem::path> confirmed_replace;
    std::shared_ptr<std::atomic<bool>> pick_replaces;
    // The whole path behind the Save As text the window wrote itself, while the text is still that one: a
    // shown text can lose bytes that are no UTF-8, so the path is never read back from it.
    std::string shown_save_as;
    std::filesystem::path shown_path;

    // The probe.
    ProbeState probe = ProbeState::Running;
    std::uint64_t size = 0;
    std::optional<app::JobFailure> probe_failure;  // Failed: why, a text where it is drawn
    std::optional<net::ServerDetails> server;
    std::shared_ptr<app::FileProbeSlot> probe_slot;
    bool probe_taken = false;   // its outcome was read into the fields above
    bool cert_refused = false;  // the probe's certificate was refused (also after the prompt's Cancel)

    // The core's path tables the questions below look at (the door's).
    engine::SharedPathTables paths;
    // The "asked" threads: the free name for Save As, and whether Save As names a folder.
    std::shared_ptr<DestinationQuestion> destination = std::make_shared<DestinationQuestion>();
    std::optional<app::DestinationRequest> destination_asked;
    std::string destination_shown;  // the Save As text the ask went with
    std::shared_ptr<FolderQuestion> folder_question = std::make_shared<FolderQuestion>();
    std::string last_checked;  // the Save As text of the last frame, for the one bounded wait

    // Start Download or Download Later waiting for the checks and their questions: the folder check (and
    // "Create folder"), then for a typed Save As the file check (and "File already exists").
    std::optional<FileInfoOutcome> pending;
    app::FolderCheck folder_check;
    bool folder_started = false;
    bool folder_done = false;                          // the folder is there (or was made)
    std::optional<CreateFolderRequest> create_folder;  // "Create folder" is asked
    std::optional<app::JobFailure> folder_error;       // worded in the server row as it draws
    // Whether a typed Save As names an existing file: the same check with the file question.
    app::FolderCheck file_check{.question = file_question(paths)};
    bool file_started = false;
    std::optional<DuplicateFileQuestion> duplicate;  // "File already exists" is asked
    bool file_done = false;
    std::optional<std::filesystem::path> replace_target;  // the file chosen to be overwritten
    bool cancel_asked = false;                            // the cancel-waiting question is open

    // Security Alert for the probe's refused certificate, and the certificates its answers let through.
    std::optional<app::CertQuestion> cert_prompt;
    std::vector<app::CertAllowance> certificates;

    // Started at once (`start_immediately`): what the download was started with, and the blocked state
    // and folder question that let it start.
    std::string started_address;
    bool started_direct = false;
    std::optional<std::filesystem::path> started_save_as;
    // The path the window's download has while it is in the list: its own file is no clash for Save As.
    std::optional<std::filesystem::path> own_path;
    bool blocked = true;  // as the last pass found
    std::shared_ptr<FolderQuestion> parent_question = std::make_shared<FolderQuestion>();

    // Inside a remote ZIP: the look and the address it runs for, the status line the body shows, Preview
    // pressed (taken by the window's step), the files picked and the preview window.
    std::optional<std::string> zip_look_address;
    std::shared_ptr<app::ZipLookSlot> zip_look;
    app::ZipLookStatus zip_status;
    bool preview_pressed = false;
    std::optional<app::ZipPickChoice> zip_pick;
    std::optional<ZipPreviewState> zip_preview;
    // Last: the questions' "asked" threads, joined as the window's state goes.
    std::shared_ptr<platform::OwnedThreads> asked = std::make_shared<platform::OwnedThreads>();
};

// The starting state of window `link.number`: the name (the request's, made safe, else the address's),
// its category and the category's folder, the history and ticks of the settings.
FileInfoState new_file_info_state(const WindowModel& door, const app::WaitingLink& link,
                                  const std::filesystem::path& home);

// The file-information probe started again for the address in force, with the certificates let through.
void restart_probe(WindowModel& door, FileInfoState& state);

// Save As shows `path` (relative to the user's folder inside it) and keeps the path whole behind the text.
void show_save_as(FileInfoState& state, const std::filesystem::path& path);
// The whole path Save As names: the one behind the text while the window's own text stands, else the
// typed text made absolute under the user's folder.
std::filesystem::path save_as_path(const FileInfoState& state);
// A folder as the window shows it: relative to the user's folder inside it, "~" for that folder itself.
std::string shown_folder(const std::filesystem::path& folder, const std::filesystem::path& home);

// Save As for `folder` and `name`, shown as a path, with the free name asked for on an "asked" thread.
void set_destination(FileInfoState& state, const std::filesystem::path& folder, std::string_view name,
                     const app::Repaint& repaint);
// The category chosen (from the list, or made with "+"): Save As moves to its folder, keeping the name.
void choose_category(const WindowModel& door, FileInfoState& state, model::CategoryKind kind);
// The folder a category saves to here (General's under one_folder).
std::filesystem::path effective_folder(const WindowModel& door, const FileInfoState& state);

// The type the file icon shows for Save As: the lower-cased text after the last dot of its file name; none
// for a name without one, a name whose only dot starts it, and "..".
std::string save_as_file_type(std::string_view save_as);

// The right column's room for the translated "Preview" caption: a caption that needs more than 92 pt on a
// button widens the window by the rest (extra_width) and moves the column right by half of it; the button
// is as wide as its caption needs, centred under the icon and kept inside the window.
struct PreviewColumn {
    float extra_width = 0;
    float half_extra = 0;
    float button_left = 480;
    float button_width = 73;
    bool operator==(const PreviewColumn&) const = default;
};
// From the width the caption needs on a button (at least 73 pt as the button's own rule gives it).
PreviewColumn preview_column(float caption_width);
// For the caption in the language shown now.
PreviewColumn preview_column(Context& ctx);

// The window's size: 26 pt taller with the service row, wider by the Preview caption's extra width.
Vec2 file_info_size(Context& ctx, const FileInfoState& state);
// Its title for the user: "Download File Info", with " (n)" from the second window on.
std::string file_info_title(std::uint32_t number);

// Why Start Download cannot go yet (translated), none when it can.
std::optional<std::string> file_info_blocked(Context& ctx, FileInfoState& state);

// One frame of the body at content origin (x, y) of a window `width` wide.
FileInfoOutcome file_info_dialog(Ui& ui, WindowModel& door, FileInfoState& state, float x, float y,
                                 float width);

}  // namespace kzo::window

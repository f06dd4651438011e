#pragma once
// The door of the main window's names, files, menus and list: what they read of the core and ask of it, on
// the window thread. WindowModel hands it out (window_model.hpp); app/windowed/core_main_door.hpp implements
// it over the core.

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/door_names.hpp"

namespace kzo::window {

struct MainDoor {
    virtual ~MainDoor() = default;

    // -- names: the windows opened by name and their samples --
    // The folder a category's downloads are saved to.
    virtual std::filesystem::path category_folder(model::CategoryKind kind) const = 0;
    // Downloads removed (their files too when asked) as the Remove command removes them, asking first.
    virtual void remove_downloads(std::vector<std::uint64_t> ids, bool with_files) = 0;
    // A plain download fetched again from its first byte, without asking.
    virtual void restart_from_start(std::uint64_t id) = 0;
    // The samples' states of windows the core keeps: a progress window on a download (once), the
    // "Download later" question on downloads over every queue, a finished group's report.
    virtual void sample_progress_window(std::uint64_t id) = 0;
    virtual void sample_queue_pick(std::vector<std::uint64_t> ids) = 0;
    virtual void sample_group_report(const std::vector<std::uint64_t>& complete,
                                     const std::vector<std::uint64_t>& failed) = 0;

    // -- files: files, drops, the clipboard and fonts --
    // A link dropped on a window (a web address, a magnet link, a .torrent file's path), taken in as a link
    // handed over is.
    virtual void add_dropped_link(std::string text) = 0;
    // A link copied on the desktop, handed in as a browser hand-off without details.
    virtual void offer_copied_link(std::string link) = 0;
    // The list written to `path` (.ef2 with its details, else the addresses); why it was not.
    virtual std::optional<platform::IoError> export_list(const std::filesystem::path& path, bool ef2) = 0;
    // The Move/rename dialogs' answers: the new path of one download, the new folder of several.
    virtual void answer_move_rename(const std::filesystem::path& path) = 0;
    virtual void answer_move_many(const std::filesystem::path& folder) = 0;

    // -- menus: the menus and the desktop commands --
    // What the desktop is asked to do with a download's file.
    using FileAction = app::FileAction;
    // Whether the extraction queue is extracting the download's archive now.
    virtual bool extracting(std::uint64_t id) const = 0;
    // A folder made when missing, then opened by the desktop.
    virtual void open_folder(const std::filesystem::path& folder) = 0;
    // A download's file handed to the desktop: opened (a finished one only), offered to another program or
    // shown in its folder.
    virtual void open_download_file(std::uint64_t id, FileAction action) = 0;
    // Unless it runs or is finished, the download waits for a new address from the browser, said in its log.
    virtual void wait_for_new_address(std::uint64_t id) = 0;
    // A download's progress window made, or shown again when hidden; true when it was showing already.
    virtual bool show_progress_window(std::uint64_t id) = 0;

    // -- list: the list, the tree and the layout --
    // The ids of the downloads that run now, in id order.
    virtual std::vector<std::uint64_t> running_ids() const = 0;

    // -- la: loose ends --
    // A web address opened in the browser without waiting; when the desktop cannot open it a notice says why.
    virtual void open_web_address(const std::string& address) = 0;
    // An installed help page handed to the desktop without waiting, at its section `fragment` when one is
    // named; when it cannot open it a notice says why.
    virtual void open_help_file(const std::filesystem::path& file, const std::string& fragment) = 0;
};

}  // namespace kzo::window

#pragma once
// A stand-in for the window's door: a list and settings a test sets, running figures by id, and every ask
// recorded, so a window's code runs without the application object.

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/window/door/window_model.hpp"

namespace kzo::ui::testing {

class FakeWindowModel final : public WindowModel {
  public:
    struct Ran {
        app::Command command;
        std::optional<std::uint64_t> target;
    };

    app::ListState state;
    std::shared_ptr<const model::Settings> live =
        std::make_shared<const model::Settings>(model::default_settings());
    std::map<std::uint64_t, RunningFigures> figures;  // the running downloads
    app::ListView view = app::default_list_view();

    std::vector<Ran> ran;
    std::vector<std::uint64_t> cancelled;
    std::vector<app::WindowRequest> windows;
    std::vector<app::Notice> notices;
    std::vector<app::WindowRequest> core_asks;  // what the core asked for, handed to the next frame
    std::optional<app::Notice> core_notice;
    int layouts_stored = 0;
    int settings_changes = 0;
    std::optional<std::pair<model::RendererKind, bool>> next_renderer;
    int shown = 0;
    bool quitting = false;
    std::shared_ptr<std::atomic<int>> repaints = std::make_shared<std::atomic<int>>(0);

    model::Item& add(std::uint64_t id, model::DownloadStatus status, std::string name) {
        model::Item item;
        item.id = id;
        item.status = status;
        item.file_name = std::move(name);
        state.add_item(std::move(item));
        return state.items.back();
    }

    const app::ListState& list() const override { return state; }
    app::Selection& selection() override { return state.selection; }
    const app::ListView& list_view() const override { return view; }
    app::ListView& list_view() override { return view; }
    void store_layout() override { ++layouts_stored; }
    std::shared_ptr<const model::Settings> settings() const override { return live; }
    bool is_running(std::uint64_t id) const override { return figures.contains(id); }
    std::optional<RunningFigures> running(std::uint64_t id) const override {
        const auto it = figures.find(id);
        if (it == figures.end()) return std::nullopt;
        return it->second;
    }
    bool anything_running() const override { return !figures.empty(); }
    void run(const app::Command& command, std::optional<std::uint64_t> target) override {
        ran.push_back({command, target});
    }
    void cancel(std::uint64_t id) override { cancelled.push_back(id); }
    void change_settings(const std::function<void(model::Settings&)>& edit) override {
        model::Settings next = *live;
        edit(next);
        live = std::make_shared<const model::Settings>(std::move(next));
        ++settings_changes;
        state.mark_list_changed();
    }
    void draw_next_start_with(model::RendererKind kind, bool software) override {
        next_renderer = std::pair{kind, software};
    }
    void notify(app::Notice notice) override { notices.push_back(std::move(notice)); }
    std::vector<app::WindowRequest> take_window_requests() override { return std::exchange(core_asks, {}); }
    std::optional<app::Notice> take_notice() override { return std::exchange(core_notice, std::nullopt); }
    void request_window(const app::WindowRequest& request) override { windows.push_back(request); }
    void window_shown() override { ++shown; }
    void quit() override { quitting = true; }
    app::Repaint repaint() const override {
        return [r = repaints] { ++*r; };
    }

    // -- names: the windows opened by name and their samples --

    // -- tray: the tray, the secondary windows and the start --

    // -- files: files, drops, the clipboard and fonts --

    // -- menus: the menus and the desktop commands --
    std::set<std::uint64_t> torrents_in_use, extractions;
    std::vector<std::pair<model::CategoryKind, std::filesystem::path>> category_folders;  // else /downloads
    std::vector<std::filesystem::path> folders_opened;
    std::vector<std::pair<std::uint64_t, FileAction>> files_handed;
    std::vector<std::uint64_t> address_waits;
    std::vector<std::uint64_t> progress_shown;  // each ask, in order
    std::set<std::uint64_t> progress_showing;   // the progress windows open and showing

    bool torrent_in_use(std::uint64_t id) const override { return torrents_in_use.contains(id); }
    bool extracting(std::uint64_t id) const override { return extractions.contains(id); }
    std::filesystem::path category_folder(model::CategoryKind kind) const override {
        for (const auto& [k, folder] : category_folders)
            if (k == kind) return folder;
        return "/downloads";
    }
    void open_folder(const std::filesystem::path& folder) override { folders_opened.push_back(folder); }
    void open_download_file(std::uint64_t id, FileAction action) override {
        files_handed.emplace_back(id, action);
    }
    void wait_for_new_address(std::uint64_t id) override { address_waits.push_back(id); }
    bool show_progress_window(std::uint64_t id) override {
        progress_shown.push_back(id);
        return !progress_showing.insert(id).second;
    }

    // -- list: the list, the tree and the layout --
    std::vector<std::uint64_t> running_ids() const override {
        std::vector<std::uint64_t> ids;
        for (const auto& entry : figures) ids.push_back(entry.first);
        return ids;
    }

    // -- confirm: the confirmations --

    // -- addurl: adding a download --
};

}  // namespace kzo::ui::testing

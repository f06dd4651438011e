#pragma once
// What every stand-in door of the tests shares: the list, the settings, the running figures, the view
// and the window-wide asks, kept once for the fake door and each family's fake.

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/helpers/helpers_window_jobs.hpp"
#include "app/core/intake/handoffs/new_address.hpp"
#include "app/core/intake/handoffs/properties_change.hpp"
#include "app/core/intake/handoffs/zip_look.hpp"
#include "app/core/intake/upkeep/checksum_check.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/options/options_opening.hpp"
#include "app/core/options/seven_zip_check.hpp"
#include "app/core/options/tool_survey.hpp"
#include "app/core/renderer/software.hpp"
#include "app/core/settings/category_save.hpp"
#include "app/core/settings/settings_apply.hpp"
#include "app/core/setup/extension_page_state.hpp"
#include "app/core/setup/first_start.hpp"
#include "app/core/update/program_update.hpp"
#include "app/core/view/categories.hpp"
#include "app/core/view/commands.hpp"
#include "app/core/view/desktop.hpp"
#include "app/core/view/face.hpp"
#include "app/core/view/geo.hpp"
#include "app/core/view/jobs.hpp"
#include "app/core/view/links.hpp"
#include "app/core/view/links/entered_address.hpp"
#include "app/core/view/list.hpp"
#include "app/core/view/options.hpp"
#include "app/core/view/options/remote_options.hpp"
#include "app/core/view/scheduler.hpp"
#include "app/core/view/setup/browser_test.hpp"
#include "app/core/view/torrents.hpp"
#include "app/core/view/video.hpp"
#include "app/core/view/video/gallery_page.hpp"
#include "app/core/view/video/video_page.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/running_figures.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "model/download_info.hpp"
#include "model/rss_store.hpp"
#include "model/settings.hpp"
#include "model/settings_file/settings_merge.hpp"
#include "platform/desktop/power.hpp"

namespace kzo::window::testing {

struct FakeDoorState {
    // Copied, never moved: the fakes share it as a virtual base, which a move could empty before a second
    // assignment reads it.
    // Made, copied and ended in fake_window_model.cpp: the members are many and large, and inline every
    // test unit would compile their making and ending again.
    FakeDoorState();
    FakeDoorState(const FakeDoorState&);
    FakeDoorState& operator=(const FakeDoorState&);
    virtual ~FakeDoorState();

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
    // Adds a download through the list's door; `shape` finishes the record before it joins the list.
    const model::Item& add(std::uint64_t id, model::DownloadStatus status, std::string name,
                           const std::function<void(model::Item&)>& shape = {}) {
        model::Item item;
        item.id = id;
        item.status = status;
        item.file_name = std::move(name);
        if (shape) shape(item);
        state.add_item(std::move(item));
        return state.items().back();
    }
    // A settings change as the door's change_settings makes it, for every family's fake.
    void edit_settings(const std::function<void(model::Settings&)>& edit) {
        model::Settings next = *live;
        edit(next);
        live = std::make_shared<const model::Settings>(std::move(next));
        ++settings_changes;
        state.settings_swapped();
    }
    std::filesystem::path download_folder = "/downloads";  // the general category's; others in sub-folders
    std::vector<std::pair<model::CategoryKind, std::filesystem::path>>
        category_folders;  // before the sub-folders
    // The folder a category's downloads go to, as the main door's category_folder answers.
    std::filesystem::path folder_of(model::CategoryKind kind) const {
        for (const auto& [k, folder] : category_folders)
            if (k == kind) return folder;
        if (kind == model::CategoryKind{}) return download_folder;
        return download_folder / model::category_key(kind, *live);
    }
    bool socks5_set = false;
    // Shared so that the fake stays assignable; the last copy joins the tests' threads.
    std::shared_ptr<app::OwnedThreads> dns_threads = std::make_shared<app::OwnedThreads>();
    std::shared_ptr<geo::GeoLoader> countries = std::make_shared<geo::GeoLoader>();
    std::shared_ptr<engine::PathTables> tables = std::make_shared<engine::PathTables>();
};

}  // namespace kzo::window::testing

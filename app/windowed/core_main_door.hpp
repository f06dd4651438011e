/*
 * Declares the main window's implementation of the MainDoor interface, so window code can work
 * through the base class while the overrides reach the core. Nothing is cached between calls: each
 * answer is taken from the core at the time of the call.
 */
#pragma once
// The door of the main window's names, files, menus and list over the running program's core.

#include "app/window/base/window_namespace.hpp"
#include "app/windowed/window_model_records.hpp"

namespace kzo::app {
// A forward declaration is enough, because the class holds just a reference; the source file
// includes the full definition.
struct AppCore;
}

namespace kzo::window {

class CoreMainDoor final : public MainDoor {
  public:
    // Stores the reference and copies nothing, so the core has to outlive the door.
    explicit CoreMainDoor(app::AppCore& core) : core_(core) {}

    std::filesystem::path category_folder(model::CategoryKind kind) const override;
    void remove_downloads(std::vector<std::uint64_t> ids, bool with_files) override;
    void restart_from_start(std::uint64_t id) override;
    void sample_progress_window(std::uint64_t id) override;
    void sample_queue_pick(std::vector<std::uint64_t> ids) override;
    void sample_group_report(const std::vector<std::uint64_t>& complete,
                             const std::vector<std::uint64_t>& failed) override;
    void add_dropped_link(std::string text) override;
    void offer_copied_link(std::string link) override;
    std::optional<platform::IoError> export_list(const std::filesystem::path& path, bool ef2) override;
    void answer_move_rename(const std::filesystem::path& path) override;
    void answer_move_many(const std::filesystem::path& folder) override;
    bool extracting(std::uint64_t id) const override;
    void open_folder(const std::filesystem::path& folder) override;
    void open_download_file(std::uint64_t id, FileAction action) override;
    void wait_for_new_address(std::uint64_t id) override;
    bool show_progress_window(std::uint64_t id) override;
    std::vector<std::uint64_t> running_ids() const override;
    void open_web_address(const std::string& address) override;
    void open_help_file(const std::filesystem::path& file, const std::string& fragment) override;

  private:
    // A const method can still reach and change the core through this reference, since const
    // covers the door and not the object referred to.
    app::AppCore& core_;
};

}  // namespace kzo::window

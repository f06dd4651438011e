/*
 * Records what the main window's code asks for and answers from values a test has set. Most asks
 * only append to a vector and leave the list and the running figures as they were, so a test that
 * needs the effect of a removal or restart must make it itself. The answers come from the
 * FakeDoorState shared with the other families, or from fields here such as export_error and
 * extractions. Only show_progress_window changes what its own later calls answer.
 */
#pragma once
// A stand-in for the door of the main window's names, files, menus and list: what a test sets is answered,
// every ask recorded (app/window/tests/fake_window_model.hpp gathers the families' stand-ins).

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fakes/fake_door_state.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::testing {

// The virtual base lets the gathered fake hold one FakeDoorState, so figures and folders set
// through one family are seen here.
struct FakeMainDoor : MainDoor, virtual FakeDoorState {
    FakeMainDoor();
    ~FakeMainDoor() override;

    // Compared whole, and the ids in order: {1, 2} and {2, 1} are different removals.
    struct Removal {
        std::vector<std::uint64_t> ids;
        bool with_files = false;
        bool operator==(const Removal&) const = default;
    };
    struct GroupReport {
        std::vector<std::uint64_t> complete, failed;
        bool operator==(const GroupReport&) const = default;
    };
    std::vector<Removal> removals;
    std::vector<std::uint64_t> restarted;
    std::vector<std::uint64_t> progress_samples;
    // Holds the latest ask alone. Empty means never asked, which differs from an ask with no ids.
    std::optional<std::vector<std::uint64_t>> queue_pick_sample;
    std::vector<GroupReport> group_reports;
    // A folder set in category_folders wins; otherwise the general category gets download_folder
    // and the others a sub-folder named by their key.
    std::filesystem::path category_folder(model::CategoryKind kind) const override { return folder_of(kind); }
    void remove_downloads(std::vector<std::uint64_t> ids, bool with_files) override {
        removals.push_back({std::move(ids), with_files});
    }
    void restart_from_start(std::uint64_t id) override { restarted.push_back(id); }
    void sample_progress_window(std::uint64_t id) override { progress_samples.push_back(id); }
    void sample_queue_pick(std::vector<std::uint64_t> ids) override { queue_pick_sample = std::move(ids); }
    void sample_group_report(const std::vector<std::uint64_t>& complete,
                             const std::vector<std::uint64_t>& failed) override {
        group_reports.push_back({complete, failed});
    }

    std::vector<std::string> dropped_links;  // in the order they were dropped
    std::vector<std::string> copied_links;
    struct Export {
        std::filesystem::path path;
        bool ef2 = false;
    };
    std::vector<Export> exports;
    // Stays set after an export, so it answers each one until a test changes it.
    std::optional<platform::IoError> export_error;  // what the next export answers
    std::vector<std::filesystem::path> move_renames, move_manys;
    void add_dropped_link(std::string text) override { dropped_links.push_back(std::move(text)); }
    void offer_copied_link(std::string link) override { copied_links.push_back(std::move(link)); }
    std::optional<platform::IoError> export_list(const std::filesystem::path& path, bool ef2) override {
        // Recorded before the answer, so a failing export is listed too.
        exports.push_back({path, ef2});
        return export_error;
    }
    void answer_move_rename(const std::filesystem::path& path) override { move_renames.push_back(path); }
    void answer_move_many(const std::filesystem::path& folder) override { move_manys.push_back(folder); }

    // Filled by the test; nothing here adds to it.
    std::set<std::uint64_t> extractions;
    std::vector<std::filesystem::path> folders_opened;
    std::vector<std::pair<std::uint64_t, FileAction>> files_handed;
    std::vector<std::uint64_t> address_waits;
    std::vector<std::uint64_t> progress_shown;  // each ask, in order
    std::set<std::uint64_t> progress_showing;   // the progress windows open and showing
    bool extracting(std::uint64_t id) const override { return extractions.contains(id); }
    void open_folder(const std::filesystem::path& folder) override { folders_opened.push_back(folder); }
    void open_download_file(std::uint64_t id, FileAction action) override {
        files_handed.emplace_back(id, action);
    }
    void wait_for_new_address(std::uint64_t id) override { address_waits.push_back(id); }
    bool show_progress_window(std::uint64_t id) override {
        progress_shown.push_back(id);
        // True when the window was already showing. For id 7 the first call inserts it and answers
        // false, the second finds it and answers true, and progress_shown holds 7 twice. Erasing
        // the id from progress_showing makes the next ask answer false again.
        return !progress_showing.insert(id).second;
    }

    // Ascending by id, since figures is an ordered map, and not in the order the downloads were
    // added.
    std::vector<std::uint64_t> running_ids() const override {
        std::vector<std::uint64_t> ids;
        for (const auto& entry : figures) ids.push_back(entry.first);
        return ids;
    }

    std::vector<std::string> web_addresses;  // opened in the browser, in order
    void open_web_address(const std::string& address) override { web_addresses.push_back(address); }
    std::vector<std::filesystem::path> help_files;  // installed help pages opened, in order
    std::vector<std::string> help_fragments;        // their sections, in the same order
    // Both vectors grow on each call, even for an empty fragment, so the same index in each
    // belongs to one ask.
    void open_help_file(const std::filesystem::path& file, const std::string& fragment) override {
        help_files.push_back(file);
        help_fragments.push_back(fragment);
    }
};

}  // namespace kzo::window::testing

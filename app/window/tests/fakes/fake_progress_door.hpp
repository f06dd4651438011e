#pragma once
// A stand-in for the door of the progress, properties and "Download complete" windows: what a test sets is
// answered, every ask recorded (app/window/tests/fake_window_model.hpp gathers the families' stand-ins).

#include "app/core/commands/progress_actions.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fakes/fake_door_state.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/request/running.hpp"
#include "engine/request/send_request.hpp"

namespace kzo::window::testing {

// A download's live figures while one connection receives: `done` of `size` bytes (none: not known yet).
inline engine::Snapshot receiving(std::optional<std::uint64_t> size, std::uint64_t done) {
    engine::Snapshot s;
    s.state = engine::RunState::Downloading;
    s.size = size;
    s.bytes_done = done;
    engine::ConnectionRow row;
    row.state = net::ConnectionState::Receiving;
    s.rows.push_back(row);
    return s;
}

struct FakeProgressDoor : ProgressDoor, virtual FakeDoorState {
    FakeProgressDoor();
    ~FakeProgressDoor() override;

    app::RunFacts run_facts(std::uint64_t id) const override {
        const auto it = facts.find(id);
        return it == facts.end() ? app::RunFacts{} : it->second;
    }
    std::map<std::uint64_t, app::RunFacts> facts;  // a download's run as the status texts read it

    // The changes handed over, applied to the fake's list as the core applies them (a move only recorded).
    std::vector<app::PropertiesChange> properties_changes;
    std::map<std::uint64_t, app::ItemMemory> memory;  // the downloads' logins
    std::vector<std::pair<std::uint64_t, std::filesystem::path>> moves;
    void apply_properties(app::PropertiesChange change) override {
        properties_changes.push_back(change);
        const app::PropertiesContext ctx{state,
                                         memory,
                                         platform::default_clock(),
                                         *tables,
                                         [this](std::uint64_t id, std::filesystem::path target) {
                                             moves.emplace_back(id, std::move(target));
                                         },
                                         [](const std::filesystem::path& save_path, std::string url) {
                                             app::update_resume_address(save_path, url);
                                         }};
        app::apply_properties(ctx, std::move(change));
    }
    std::optional<app::Login> download_login(std::uint64_t id) const override {
        const auto it = memory.find(id);
        return it == memory.end() ? std::nullopt : it->second.login;
    }

    std::map<std::uint64_t, app::TorrentTabData> torrent_tabs;  // what torrent_tab_data answers, by id
    std::vector<std::uint64_t> torrent_tabs_asked;              // the ids asked for, in order
    std::vector<std::pair<std::uint64_t, app::TorrentFileChoice>> file_choices;
    std::optional<app::TorrentTabData> torrent_tab_data(std::uint64_t id) override {
        torrent_tabs_asked.push_back(id);
        const auto it = torrent_tabs.find(id);
        if (it == torrent_tabs.end()) return std::nullopt;
        return it->second;
    }
    // Recorded, and taken into the fake's own figures as the session would take it.
    void choose_torrent_files(std::uint64_t id, app::TorrentFileChoice choice) override {
        file_choices.emplace_back(id, choice);
        const auto it = torrent_tabs.find(id);
        if (it == torrent_tabs.end()) return;
        auto rows = *it->second.files;
        for (app::TorrentFileRow& row : rows)
            row.wanted = choice.all || std::ranges::find(choice.files, row.index) != choice.files.end();
        it->second.files = std::make_shared<const std::vector<app::TorrentFileRow>>(std::move(rows));
    }

    std::vector<app::ProgressWindowState> progress_states;  // what progress_windows hands out
    std::vector<app::ProgressWindowState>& progress_windows() override { return progress_states; }
    std::map<std::uint64_t, app::ProgressFacts> progress_by_id;  // what progress_facts reads, by id
    app::ProgressFacts progress_facts(std::uint64_t id) const override {
        const auto it = progress_by_id.find(id);
        return it == progress_by_id.end() ? app::ProgressFacts{} : it->second;
    }
    // Every action asked for, None left out; closing and hiding act on the records as the core's do.
    std::vector<std::pair<std::uint64_t, app::ProgressAction>> progress_actions;
    void apply_progress_actions(std::vector<std::pair<std::uint64_t, app::ProgressAction>> actions) override {
        using K = app::ProgressActionKind;
        for (auto& [id, a] : actions) {
            if (a.kind == K::None) continue;
            if (a.kind == K::Closed || a.kind == K::Cancel || a.kind == K::Hidden) {
                auto w = std::ranges::find(progress_states, id, &app::ProgressWindowState::id);
                if (w != progress_states.end() && w->rename_request) {
                    app::ProgressAction stored;
                    stored.kind = K::SetRenameOnComplete;
                    stored.rename = *w->rename_request;
                    progress_actions.emplace_back(id, stored);
                }
                if (a.kind == K::Hidden && w != progress_states.end()) w->hidden = true;
                if (a.kind != K::Hidden)
                    std::erase_if(progress_states, [id](const auto& s) { return s.id == id; });
            }
            // The core stores a name at once; the next frame reads it back from the list.
            if (a.kind == K::SetRenameOnComplete)
                state.edit(id, [&](model::Item& item) { item.rename_on_complete = a.rename; });
            progress_actions.emplace_back(id, a);
        }
    }
    std::vector<std::uint64_t> restored;  // progress windows restored after a minimized start
    void progress_window_restored(std::uint64_t id) override {
        restored.push_back(id);
        if (auto it = progress_by_id.find(id); it != progress_by_id.end()) it->second.start_minimized = false;
    }
    std::map<std::uint64_t, std::optional<std::string>> rename_blockers;  // answered at once; absent: none
    std::optional<std::optional<std::string>> rename_blocker(std::uint64_t id,
                                                             std::function<void()>) override {
        const auto it = rename_blockers.find(id);
        return it == rename_blockers.end() ? std::optional<std::string>() : it->second;
    }

    // The groups' windows and the records of those that closed, with their ticks and choices.
    std::vector<app::CompleteSummaryState> groups;
    std::vector<app::CompleteSummaryState> groups_closed;
    std::vector<app::CompleteSummaryState>& finished_groups() override { return groups; }
    void close_finished_group(std::uint64_t group) override {
        const auto it = std::ranges::find(groups, group, &app::CompleteSummaryState::group);
        if (it == groups.end()) return;
        groups_closed.push_back(*it);
        groups.erase(it);
        if (groups_closed.back().dont_show_again)
            edit_settings([](model::Settings& s) { s.show_complete = false; });
    }

    // The Download complete windows' records and those that closed, with their ticks and choices.
    std::vector<app::CompleteWindowState> completes;
    std::vector<app::CompleteWindowState> completes_closed;
    std::vector<app::CompleteWindowState>& complete_windows() override { return completes; }
    void close_complete_window(std::uint64_t id) override {
        const auto it = std::ranges::find(completes, id, &app::CompleteWindowState::id);
        if (it == completes.end()) return;
        completes_closed.push_back(*it);
        completes.erase(it);
        if (completes_closed.back().dont_show_again)
            edit_settings([](model::Settings& s) { s.show_complete = false; });
    }
    // The opens asked for; the test answers them in their slots (answer_open).
    struct OpenAsk {
        std::shared_ptr<OpenSlot> slot;
        std::filesystem::path file;
        bool moved_away = false;
        std::function<void()> redraw;
    };
    std::vector<OpenAsk> open_asks;
    void open_file_asked(const std::shared_ptr<OpenSlot>& slot, const std::filesystem::path& file,
                         bool moved_away, std::function<void()> redraw) override {
        open_asks.push_back({slot, file, moved_away, std::move(redraw)});
    }
    void answer_open(std::size_t ask, bool opened) {
        OpenAsk& a = open_asks.at(ask);
        {
            std::lock_guard lock(a.slot->mutex);
            a.slot->key = a.file;
            a.slot->answer = opened;
        }
        if (a.redraw) a.redraw();
    }
    std::vector<std::pair<std::filesystem::path, bool>> opened_with;  // path, moved away
    void open_file_with(const std::filesystem::path& file, bool moved_away) override {
        opened_with.emplace_back(file, moved_away);
    }
};

}  // namespace kzo::window::testing

#pragma once
// A stand-in for the door of the Download File Info, Add URL, ZIP and Batch download windows: what a test
// sets is answered, every ask recorded (app/window/tests/fake_window_model.hpp gathers the families'
// stand-ins).

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fakes/fake_door_state.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::testing {

struct FakeFileInfoDoor : FileInfoDoor, virtual FakeDoorState {
    FakeFileInfoDoor();
    ~FakeFileInfoDoor() override;

    std::vector<std::string> entered;  // the confirmed addresses, in order, with their logins
    std::vector<std::optional<app::EnteredLogin>> logins;
    void add_entered_address(const std::string& address,
                             const std::optional<app::EnteredLogin>& login) override {
        entered.push_back(address);
        logins.push_back(login);
    }

    std::vector<std::pair<std::filesystem::path, bool>> shown_in_folder;  // path, moved away
    void show_path_in_folder(const std::filesystem::path& path, bool moved_away) override {
        shown_in_folder.emplace_back(path, moved_away);
    }
    std::optional<app::PendingQueuePick> queue_pick;  // the open queue choice
    std::vector<std::optional<app::QueueChoice>> queue_answers;
    const app::PendingQueuePick* queue_pick_question() const override {
        return queue_pick ? &*queue_pick : nullptr;
    }
    void answer_queue_pick(std::optional<app::QueueChoice> choice) override {
        queue_answers.push_back(choice);
        queue_pick.reset();
    }
    std::deque<app::CertQuestion> cert_questions;  // oldest first
    std::vector<app::CertAnswer> cert_answers;
    const app::CertQuestion* cert_question() const override {
        return cert_questions.empty() ? nullptr : &cert_questions.front();
    }
    void answer_cert_question(app::CertAnswer answer) override {
        cert_answers.push_back(answer);
        if (!cert_questions.empty()) cert_questions.pop_front();
    }
    // The folders asked to be made, in order; a test stores the answer in the slot itself.
    std::vector<std::pair<std::shared_ptr<FolderSlot>, std::filesystem::path>> folders_asked;
    void make_folder(const std::shared_ptr<FolderSlot>& slot, const std::filesystem::path& folder,
                     std::function<void()>) override {
        folders_asked.emplace_back(slot, folder);
    }

    // The label every address's account goes by: `debrid_service`, as a window shows it.
    std::optional<std::string> debrid_label_for(const std::string&) const override { return debrid_service; }
    std::vector<app::WaitingLink> info_links;  // the open windows, as the core would list them
    std::size_t info_waiting = 0;
    struct Probe {
        std::string address;
        bool no_debrid = false;
        std::shared_ptr<app::FileProbeSlot> slot;
        std::vector<app::CertAllowance> allowed;
    };
    std::vector<Probe> probes;                  // every probe started, in order; a test fills the slots
    std::optional<std::string> debrid_service;  // the service every address goes through, none: none
    std::map<std::string, model::CategoryKind> categories;  // by extension with its dot; else General
    std::vector<app::FileInfoDecision> decisions;
    std::vector<std::pair<std::uint32_t, bool>> closed_info;  // (number, waiting too)
    // Opens the record of window `number` for `url`, as the intake would.
    app::WaitingLink& open_info(std::uint32_t number, std::string url, ipc::IpcRequest request = {}) {
        app::WaitingLink link;
        link.url = std::move(url);
        link.number = number;
        if (request.name) link.file_name = request.name;
        link.request = std::move(request);
        info_links.push_back(std::move(link));
        return info_links.back();
    }
    const std::vector<app::WaitingLink>& file_info_links() const override { return info_links; }
    std::size_t file_info_waiting() const override { return info_waiting; }
    std::shared_ptr<app::FileProbeSlot> probe_file(const std::string& address, const ipc::IpcRequest&,
                                                   bool no_debrid,
                                                   const std::vector<app::CertAllowance>& allowed) override {
        probes.push_back({address, no_debrid, std::make_shared<app::FileProbeSlot>(), allowed});
        return probes.back().slot;
    }
    std::optional<std::string> debrid_service_for(const std::string&) const override {
        return debrid_service;
    }
    model::CategoryKind category_of_file(std::string_view name) const override {
        const std::size_t dot = name.rfind('.');
        if (dot == std::string_view::npos) return {};
        const auto it = categories.find(std::string(name.substr(dot)));
        return it == categories.end() ? model::CategoryKind{} : it->second;
    }
    std::optional<std::uint64_t> add_file_info_download(app::FileInfoDecision decision) override {
        const std::uint32_t number = decision.number;
        decisions.push_back(std::move(decision));
        std::erase_if(info_links, [&](const app::WaitingLink& l) { return l.number == number; });
        return 100 + decisions.size();
    }
    void close_file_info(std::uint32_t number, bool waiting_too) override {
        closed_info.emplace_back(number, waiting_too);
        std::erase_if(info_links, [&](const app::WaitingLink& l) { return l.number == number; });
    }
    std::vector<app::FileInfoDecision> started_at_once;
    std::vector<std::uint32_t> dropped_started;  // windows whose started download was dropped
    int retarget_passes = 0;
    std::optional<std::uint64_t> start_file_info_now(const app::FileInfoDecision& decision) override {
        for (app::WaitingLink& l : info_links)
            if (l.number == decision.number && !l.item_id) {
                started_at_once.push_back(decision);
                l.item_id = 200 + started_at_once.size();
                return l.item_id;
            }
        return std::nullopt;
    }
    void drop_file_info_download(std::uint32_t number) override {
        dropped_started.push_back(number);
        for (app::WaitingLink& l : info_links)
            if (l.number == number) l.item_id.reset();
    }
    void carry_out_file_info_retargets() override { ++retarget_passes; }

    // Every look and preview read asked for, in order, with its slot; a test fills the slots.
    std::vector<std::pair<app::ZipReadAsk, std::shared_ptr<app::ZipLookSlot>>> zip_looks;
    std::vector<std::pair<app::ZipReadAsk, std::shared_ptr<app::ZipListingSlot>>> zip_reads;
    std::shared_ptr<app::ZipLookSlot> look_inside_zip(const app::ZipReadAsk& ask) override {
        zip_looks.emplace_back(ask, std::make_shared<app::ZipLookSlot>());
        return zip_looks.back().second;
    }
    std::shared_ptr<app::ZipListingSlot> read_zip_preview(const app::ZipReadAsk& ask) override {
        zip_reads.emplace_back(ask, std::make_shared<app::ZipListingSlot>());
        return zip_reads.back().second;
    }

    struct BatchAdd {
        std::vector<std::string> addresses;
        std::optional<app::Login> login;
        std::string folder;
    };
    std::vector<BatchAdd> batches_added;
    std::vector<std::uint64_t> add_batch_downloads(const std::vector<std::string>& addresses,
                                                   const std::optional<app::Login>& login,
                                                   std::string_view folder) override {
        batches_added.push_back({addresses, login, std::string(folder)});
        return {};
    }
};

}  // namespace kzo::window::testing

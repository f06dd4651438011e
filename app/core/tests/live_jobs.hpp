#pragma once
// A built core whose extraction queue and archive tests are the live ones the tick drives, with every job
// held at a gate until the test lets it go. The downloads are finished ZIP archives in the Downloads folder,
// ids 1, 2, ... in the order named; "name.zip" holds one entry, "name.txt".

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/jobs/tests/archive_fixtures.hpp"
#include "app/core/jobs/tests/job_gate.hpp"
#include "app/core/loop_pass.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/view/list/event_log.hpp"

namespace kzo::app::testing {

struct LiveJobs {
    CoreFixture f;
    std::shared_ptr<fixtures::JobGate> extraction_gate;
    std::shared_ptr<fixtures::JobGate> test_gate = std::make_shared<fixtures::JobGate>();
    std::unique_ptr<AppCore> core;

    explicit LiveJobs(const std::vector<std::string>& names,
                      std::shared_ptr<fixtures::JobGate> extraction = std::make_shared<fixtures::JobGate>())
        : extraction_gate(std::move(extraction)) {
        std::filesystem::create_directories(downloads());
        model::LoadedList store = empty_store();
        std::uint64_t id = 1;
        for (const std::string& name : names) {
            std::filesystem::path dest = downloads() / name;
            fixtures::write_stored_zip(dest, {{std::filesystem::path(name).stem().string() + ".txt", name}});
            model::Item item;
            item.id = id++;
            item.url = "http://127.0.0.1:9/" + name;  // nothing answers: a download started again fails
            item.file_name = name;
            item.dest = dest;
            item.status = model::DownloadStatus::Complete;
            store.items.push_back(std::move(item));
        }
        store.next_id = id;
        core = f.build(std::move(store));
        core->jobs.extraction =
            std::make_unique<ExtractionQueue>(fixtures::gated(archive_runner({}), extraction_gate));
        core->jobs.archive_tests =
            std::make_unique<ArchiveTests>(fixtures::gated(builtin_tester(std::nullopt), test_gate), false,
                                           WorkerStart{}, core->repaint_fn());
    }
    ~LiveJobs() {
        // Nothing of a held job may outlive the folder.
        extraction_gate->open();
        test_gate->open();
        settle();
        end_all_runs(core->jobs);
    }

    std::filesystem::path downloads() const { return f.dir.path() / "Downloads"; }

    // Queues the extractions, then the tests, in order, and ticks until the first of each runs.
    void queue(const std::vector<std::uint64_t>& extractions, const std::vector<std::uint64_t>& tests) {
        for (std::uint64_t id : extractions)
            core->jobs.extraction->queue_extraction(*core->find_item(id), core->items(), *core->settings,
                                                    true);
        core->edit_items([&](std::vector<model::Item>& items) {
            core->jobs.archive_tests->test_command(
                tests, items, [](std::uint64_t) { return false; }, log_time(core->clock->system_now()));
            return true;
        });
        if (!extractions.empty()) {
            run_loop_tick(core->tick_context(), core->power);
            ASSERT_TRUE(extraction_gate->wait_started());
        }
        if (!tests.empty()) {
            run_loop_tick(core->tick_context(), core->power);
            ASSERT_TRUE(test_gate->wait_started());
        }
    }

    // The first download of each waiting job, in queue order.
    std::vector<std::uint64_t> waiting_extractions() const {
        std::vector<std::uint64_t> ids;
        for (const ExtractJob& job : core->jobs.extraction->waiting()) ids.push_back(job.ids.front());
        return ids;
    }
    std::vector<std::uint64_t> waiting_tests() const {
        std::vector<std::uint64_t> ids;
        for (const ArchiveTestJob& job : core->jobs.archive_tests->waiting()) ids.push_back(job.id);
        return ids;
    }

    // Ticks until neither queue has a job left.
    bool settle() {
        return eventually([&] {
            run_loop_tick(core->tick_context(), core->power);
            return !core->jobs.extraction->running() && core->jobs.extraction->waiting().empty() &&
                   !core->jobs.archive_tests->running() && core->jobs.archive_tests->waiting().empty();
        });
    }

    // Whether the entry of "name.zip" came out anywhere under the Downloads folder.
    bool extracted(const std::string& archive) const {
        const std::string entry = std::filesystem::path(archive).stem().string() + ".txt";
        for (const auto& found : std::filesystem::recursive_directory_iterator(downloads()))
            if (found.path().filename() == entry) return true;
        return false;
    }
};

}  // namespace kzo::app::testing

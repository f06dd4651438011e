/*
 * Lets a test answer or record the update checks through functions in `on`, looked up at each
 * call. The tools folder and the program check fall back to the base class when empty; the other
 * two calls then do nothing.
 */
#pragma once
// The update checks' port with the calls a test sets: a call left empty does what the port's default does.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/ports/update_port.hpp"

namespace kzo::app::testing {

class FakeUpdatePort final : public UpdatePort {
  public:
    using Path = std::filesystem::path;
    struct Calls {
        std::function<std::optional<Path>()> helper_tools_folder;
        // The job arrives as a shared pointer that is moved on, so a test may keep it beyond the
        // call and watch or change the same job its caller holds.
        std::function<void(const Path& tools, const model::Settings&, std::shared_ptr<HelperUpdateJob>)>
            start_helper_updates;
        std::function<std::shared_ptr<ProgramCheck>(const model::Settings&)> start_program_check;
        std::function<void()> report_problem;
    };
    Calls on;

    std::optional<Path> helper_tools_folder() override {
        // A set function that returns nullopt stands as the answer; the base class is not asked as
        // well.
        return on.helper_tools_folder ? on.helper_tools_folder() : UpdatePort::helper_tools_folder();
    }
    void start_helper_updates(const Path& tools, const model::Settings& settings,
                              std::shared_ptr<HelperUpdateJob> job) override {
        if (on.start_helper_updates) on.start_helper_updates(tools, settings, std::move(job));
    }
    std::shared_ptr<ProgramCheck> start_program_check(const model::Settings& settings,
                                                      const engine::DownloadOptions& options,
                                                      platform::Runtime* runtime) override {
        // The test's function sees only the settings; the options and the runtime reach the base
        // class alone.
        return on.start_program_check ? on.start_program_check(settings)
                                      : UpdatePort::start_program_check(settings, options, runtime);
    }
    // Empty: nothing is opened.
    void report_problem(platform::OwnedThreads& /*owner*/, platform::Launches& /*launches*/) override {
        if (on.report_problem) on.report_problem();
    }
};

}  // namespace kzo::app::testing

#pragma once
// The update checks as the core calls on them: the helper programs' folder and automatic update task, the
// program's own check and the problem report. Called on the owning thread; the work runs on the runtime.

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/request/options.hpp"
#include "model/settings.hpp"

namespace kzo::platform {
class Launches;
class OwnedThreads;
class Runtime;
}  // namespace kzo::platform

namespace kzo::app {

struct HelperUpdateJob;
struct CheckSlot;
using ProgramCheck = CheckSlot;

class UpdatePort {
  public:
    virtual ~UpdatePort() = default;

    // The helper programs' folder; none when it cannot be named (the check waits).
    virtual std::optional<std::filesystem::path> helper_tools_folder() { return std::nullopt; }
    // Starts the helper auto-update task over the downloads' options of the core's network record (which
    // `settings` gave); it clears the job's running mark when it ends.
    virtual void start_helper_updates(const std::filesystem::path& /*tools*/,
                                      const model::Settings& /*settings*/,
                                      std::shared_ptr<HelperUpdateJob> /*job*/) {}
    // Starts the program's own check; none when it could not start. Default: the check on the runtime
    // over `options` (the downloads' options of the core's network record), when there is a runtime.
    virtual std::shared_ptr<ProgramCheck> start_program_check(const model::Settings& settings,
                                                              const engine::DownloadOptions& options,
                                                              platform::Runtime* runtime);
    // Opens the problem report in the browser, its handler kept by `launches`. Default: the report's
    // address through the desktop's opener (logged only in the off-screen test mode).
    // On a thread of `owner`: `launches` must outlive it.
    virtual void report_problem(platform::OwnedThreads& owner, platform::Launches& launches);
};

}  // namespace kzo::app

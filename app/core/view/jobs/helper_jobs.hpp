#pragma once
// What the windows read of the helper programs' jobs: a job's one result and why it failed, the installs a
// dialog asks for, the download progress of a running install or update, and what the helpers window shows
// of the last scan. The jobs themselves run in the core.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "app/core/view/jobs/install_failure.hpp"
#include "app/core/view/jobs/window_job_failures.hpp"
#include "engine/request/running.hpp"
#include "platform/runtime/thread_start_failure.hpp"
#include "tools/helpers/installers/installers.hpp"
#include "tools/helpers/js_runtime.hpp"
#include "tools/helpers/updates/update_state.hpp"

namespace kzo::app {

// A job's one result, under a lock; the window reads it each frame.
template <class T>
class ResultSlot {
  public:
    explicit ResultSlot(std::function<void()> wake = {}) : wake_(std::move(wake)) {}
    void put(T value) {
        {
            std::lock_guard lock(mutex_);
            result_ = std::move(value);
        }
        this->wake();
    }
    std::optional<T> get() const {
        std::lock_guard lock(mutex_);
        return result_;
    }
    void wake() const {
        if (wake_) wake_();
    }

  private:
    mutable std::mutex mutex_;
    std::optional<T> result_;
    std::function<void()> wake_;
};

// Why a helper job failed, kept as it was until the window shows it: an install step's failure (its name,
// when several helpers were checked, the short name of the one that failed, shown before it as
// "{name}: {error}"), a message, or the thread the job was not given.
struct HelperFailure {
    std::variant<InstallFailure, engine::RunError, platform::ThreadStartFailure> detail;

    HelperFailure(InstallFailure install)  // NOLINT(google-explicit-constructor)
        : detail(std::move(install)) {}
    HelperFailure(engine::RunError error)  // NOLINT(google-explicit-constructor)
        : detail(std::move(error)) {}
    HelperFailure(platform::ThreadStartFailure failure)  // NOLINT(google-explicit-constructor)
        : detail(failure) {}
};
// The text the window shows, in the interface language; a thread not given as "The job couldn't start:
// {error}" with the system's words.
std::string helper_failure_text(const HelperFailure& failure);
// "The job couldn't start: {error}", `why` shown as it is.
engine::RunError helper_job_not_started(std::string why);

using JobDone = std::expected<void, HelperFailure>;

std::string_view helper_short_name(tools::ToolKind kind);    // "yt-dlp", ..., "node"
std::string_view helper_display_name(tools::ToolKind kind);  // ..., "Node.js"

// The video dialog's install: 0 yt-dlp, 1 ffmpeg, 2 Node.js. A chosen program that exists is the result.
// An install a window asked for fails with an InstallFailure named for what was installed, which its advice
// names.
enum class DialogInstall : std::uint8_t { YtDlp = 0, Ffmpeg = 1, Node = 2 };

// The download progress the helper windows show of a running install or update of `kind` (whoever
// started it in this process): done / total as a whole percentage; none while the size is unknown.
std::optional<int> helper_job_percent(const std::optional<std::filesystem::path>& tools,
                                      tools::ToolKind kind);
// The status line while the own copy is installed: "Downloading KZO's own copy... {percent}%".
std::string own_copy_progress(const std::optional<std::filesystem::path>& tools, tools::ToolKind kind);
// The update line of a helper with a running job: "Downloading the update... {percent}%", or
// "Checking for updates..." while the size is unknown; none without a job.
std::optional<std::string> update_progress_line(const std::optional<std::filesystem::path>& tools,
                                                tools::ToolKind kind);
// A job runs for any of the four helpers in the tools folder.
bool any_install_running(const std::optional<std::filesystem::path>& tools);

// What the helpers window shows.
struct OwnCopyState {
    std::optional<tools::Installed> installed;
    std::optional<tools::Installed> previous;  // only when older than installed
    std::optional<tools::Installed> staged;    // only when newer than installed
};
struct HelpersState {
    std::optional<tools::Installed> ytdlp, ffmpeg, gallery_dl;
    std::array<std::optional<tools::Installed>, 3> chosen;  // programs.json's yt-dlp, ffmpeg, gallery-dl
    std::array<OwnCopyState, 4> own;
    std::optional<tools::FoundProgram> runtime;
    tools::UpdateState updates;
};

// The gallery page's check: whether gallery-dl can read the page, or why it gave no answer. A record of its
// own, so that headers can name it before it is whole.
struct GalleryCheckSlot : ResultSlot<std::expected<bool, GalleryCheckFailure>> {
    using ResultSlot::ResultSlot;
};

}  // namespace kzo::app

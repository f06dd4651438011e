#pragma once
// The background savers: one thread per file that writes the newest content handed to it. A job that
// waits is replaced by a newer one, so however fast changes come, at most one more write follows the one
// in progress, always with the newest bytes.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/secrets.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::model {

inline constexpr std::string_view kSaverLogTarget = "kzo_app::savers";

struct SaveJob {
    std::filesystem::path path;
    std::string bytes;
    std::uint64_t number = 0;
    // The credential-store entries this file refers to; a sweep after another job's write keeps them.
    std::vector<KeychainReference> entries_in_use;
};

struct SaveOutcome {
    enum class Kind { NothingNew, Saved, Failed };
    Kind kind = Kind::NothingNew;
    platform::IoError error;  // the failure, worded where it is shown or logged
    bool operator==(const SaveOutcome&) const = default;
};

class FileSaver;
using WriteFunction = std::function<platform::IoResult<void>(const SaveJob& job, const FileSaver& saver)>;

class FileSaver {
  public:
    // Starts the thread under `thread_name`. When it cannot start, the saver writes on the submitting
    // thread instead (and says so in the log).
    // A failed write is logged as `failure_lead` and the error's text; by default "<thread name>: not saved:
    // ".
    static std::shared_ptr<FileSaver> spawn(std::string thread_name, WriteFunction write,
                                            std::string failure_lead = {});
    // A saver without a thread: every submit writes at once. For the fallback and for tests.
    static std::shared_ptr<FileSaver> synchronous(std::string name, WriteFunction write);

    FileSaver(std::string name, WriteFunction write, std::string failure_lead = {});
    ~FileSaver();  // writes what is still pending, then ends the thread
    FileSaver(const FileSaver&) = delete;
    FileSaver& operator=(const FileSaver&) = delete;

    // Hands in new content; never waits for a write and never fails.
    void submit(std::filesystem::path path, std::string bytes,
                std::vector<KeychainReference> entries_in_use = {});
    // True once nothing is pending and nothing is being written; false when the deadline passes first.
    bool wait_saved(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) const;
    // The outcome of the last finished write nobody has taken yet; leaves NothingNew behind.
    SaveOutcome take_outcome();

    // Called on the saver's thread after each write (its outcome readable by then): wakes whoever waits.
    void after_each_write(std::function<void()> wake);

    std::optional<platform::IoError> last_error() const;
    std::uint64_t requested() const;
    std::uint64_t written() const;
    // The job number of the last write that succeeded (0: none yet).
    std::uint64_t saved() const;
    bool has_thread() const;
    // The entries of the job still waiting (empty when none waits).
    std::vector<KeychainReference> pending_entries() const;

  private:
    void loop();
    void run(SaveJob job);

    std::string name_;
    WriteFunction write_;
    std::string failure_lead_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::optional<SaveJob> pending_;
    std::function<void()> wake_;
    std::optional<platform::IoError> last_error_;
    SaveOutcome unreported_;
    std::uint64_t requested_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t saved_ = 0;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// What the window tells of the list saver's outcomes: each new failure text once; a success forgets the
// text, so the same failure after it is told again.
class SaveFailureNotice {
  public:
    // The message to show for this outcome, if any.
    std::optional<std::string> take(const SaveOutcome& outcome);

  private:
    std::optional<std::string> shown_;
};

// "The download list could not be saved: {error}. Changes are kept while KZO runs."
std::string list_not_saved_text(std::string_view error);
inline constexpr std::string_view kListNotSavedText =
    "The download list could not be saved: {error}. Changes are kept while KZO runs.";

}  // namespace kzo::model

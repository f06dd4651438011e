/*
 * Hashes a file on a worker thread, compares the digest with the expected checksum and words the
 * finding for the user and for the log. start_checksum_check hands the job to
 * verify_checksum_thread, which stores an outcome in the shared ChecksumCheck and wakes the
 * window. The window and the worker meet only in that object: its dropped flag stops the hashing
 * and its notify flag asks for a notice. The finding is kept as data and put into words later, so
 * the notice and the log can differ in language.
 */
#include "app/core/intake/upkeep/checksum_check.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <span>
#include <utility>

#include "app/core/intake/upkeep/worker_notices.hpp"
#include "app/core/jobs/worker_start.hpp"
#include "app/core/view/list/event_log.hpp"
#include "engine/part/checksum.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::app {

namespace {

// Closes the descriptor on every way out of the hashing loop, including a drop or a failed read.
struct FileFd {
    int fd = -1;
    ~FileFd() {
        if (fd >= 0) ::close(fd);
    }
};

// Hashes in pieces, giving up (none) once the check is dropped.
std::optional<std::expected<std::vector<std::uint8_t>, platform::IoError>> hash_unless_dropped(
    const std::filesystem::path& path, model::HashAlgo algo, const ChecksumCheck& check) {
    FileFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return platform::last_os_error();
    engine::Hasher hasher(algo);
    std::vector<std::uint8_t> buffer(engine::kHashReadSize);
    for (;;) {
        // Checked before each read, so a drop takes effect after at most one more piece.
        if (check.dropped.load()) return std::nullopt;
        const ssize_t n = ::read(file.fd, buffer.data(), buffer.size());
        if (n < 0) {
            // A read interrupted by a signal is no failure; the loop tries again and looks at the
            // drop flag on the way.
            if (errno == EINTR) continue;
            return platform::last_os_error();
        }
        if (n == 0) break;
        // Only the n bytes just read are hashed, as a read may fill less than the buffer.
        hasher.update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
    }
    return hasher.finish();
}

std::string algorithm_name(model::HashAlgo algo) {
    return std::string(engine::hash_display_name(algo));
}

// The finding's words, each source text taken through `word` (translated, or the English as it is).
template <class Word>
std::string finding_text(const ChecksumFinding& finding, Word word) {
    // The direction isolate keeps a right-to-left file name from reordering the sentence around
    // it.
    const std::string name = i18n::isolate_text(i18n::kFsi, finding.file.filename().string());
    // The finding holds either a match result or a read error; a null pointer here means the
    // error.
    const bool* matched = std::get_if<bool>(&finding.found);
    if (!matched) return i18n::format_named(word("{file} could not be read to check it"), {{"file", name}});
    return i18n::format_named(word(*matched ? "{file}: the file matches its checksum ({algorithm})"
                                            : "{file}: the file does NOT match its checksum ({algorithm})"),
                              {{"file", name}, {"algorithm", algorithm_name(finding.algo)}});
}

}  // namespace

ChecksumFinding checksum_finding(const std::filesystem::path& file, const model::Hash& expected,
                                 const ChecksumCheck::Outcome& outcome) {
    // Starts out holding the outcome's error, which a finished check replaces with true or false.
    // A check that did not finish thus stays a read failure and is never reported as a mismatch.
    ChecksumFinding finding{file, expected.algo, outcome.error};
    if (outcome.state == ChecksumCheck::State::Done)
        finding.found = engine::to_hex(outcome.digest) == engine::to_hex(expected.value);
    return finding;
}

std::string checksum_notice_text(const ChecksumFinding& finding) {
    return finding_text(finding, [](std::string_view source) { return i18n::translate(source); });
}

std::string checksum_notice_log_text(const ChecksumFinding& finding) {
    std::string text = finding_text(finding, [](std::string_view source) { return source; });
    // Only the log gets the system's own words; the user's text just says that the file could not
    // be read.
    if (const auto* failure = std::get_if<platform::IoError>(&finding.found)) text += ": " + failure->text;
    return text;
}

NoticeText checksum_notice(ChecksumFinding finding) {
    // Passes the two wording functions along with the finding, so no text is fixed here.
    return NoticeText::of(std::move(finding), checksum_notice_text, checksum_notice_log_text);
}

void verify_checksum_thread(ChecksumJob job) {
    auto hashed = hash_unless_dropped(job.file, job.expected.algo, *job.check);
    // The outer optional is empty only for a dropped check, which ends with no notice, no outcome
    // and no wake.
    if (!hashed) return;
    ChecksumCheck::Outcome outcome;
    if (*hashed) {
        outcome.state = ChecksumCheck::State::Done;
        outcome.digest = std::move(**hashed);
    } else {
        outcome.state = ChecksumCheck::State::Failed;
        outcome.error = std::move(hashed->error());
    }
    // The notice is built before finish, which takes the outcome by move and would leave nothing
    // to read.
    if (job.check->notify.load() && !job.check->dropped.load())
        post_worker_notice(WorkerNotice{"Verify checksum",
                                        checksum_notice(checksum_finding(job.file, job.expected, outcome))});
    job.check->finish(std::move(outcome));
    if (job.wake) job.wake();
}

void start_checksum_check(OwnedThreads& owner, ChecksumJob job) {
    // Copies of the check and the wake are taken first, because the job is moved into the thread's
    // function and is empty by the time a failed start is handled.
    const std::shared_ptr<ChecksumCheck> check = job.check;
    const Repaint wake = job.wake;
    auto started = start_named_thread(
        owner, "checksum", [job = std::move(job)]() mutable { verify_checksum_thread(std::move(job)); });
    if (started) return;
    log_no_thread("checksum", started.error());
    // No worker will run to finish the check, so it is finished here with the thread error;
    // otherwise the window would keep waiting.
    check->finish({ChecksumCheck::State::Failed, {}, no_thread_io_error(started.error())});
    if (wake) wake();
}

bool apply_checksum_answer(ListState& list, const ChecksumAnswer& answer) {
    // The edit runs on the item with this id, and its result tells the caller whether the download
    // was still there.
    return list.edit(answer.id, [&](model::Item& item) {
        add_log_entry(item, i18n::format_named(i18n::translate("Expected checksum set ({algorithm})"),
                                               {{"algorithm", algorithm_name(answer.checksum.algo)}}));
        // A file that matched clears an earlier warning; an unverified answer leaves the warning
        // as it is.
        if (answer.verified) item.checksum_warning.reset();
        item.checksum = answer.checksum;
    });
}

}  // namespace kzo::app

/*
 * Tests finished archives one at a time and turns each result into log entries, notices, damage
 * marks or repair requests. A look at the disk finds the volume set, judge_volumes compares it
 * with the download list, and a complete set becomes a job in `waiting_`. Workers hand results
 * back through a channel or a locked slot; items, queue and marks are changed on the caller's
 * thread. tick must be called repeatedly: it collects looks, takes in the finished test and starts
 * the next one.
 */
#include "app/core/jobs/archive_tests.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <type_traits>

#include "app/core/jobs/extraction_queue.hpp"
#include "extract/archive_test.hpp"
#include "extract/builtin_extract.hpp"
#include "extract/text_case.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using i18n::format_named;
using i18n::isolate_text;
using i18n::translate;

constexpr std::string_view kTarget = "kzo_app::jobs";
constexpr std::uint64_t kGiB = 1ull << 30;
constexpr std::string_view kTestFailed = "the test failed";

std::string fsi(std::string_view text) {
    return isolate_text(i18n::kFsi, text);
}

// Gives a pointer into the vector, so it holds only until the list is changed in size or order.
// Null means the download is gone, which can happen while a look or a test is running.
model::Item* find_item(std::vector<model::Item>& items, std::uint64_t id) {
    auto it = std::ranges::find(items, id, &model::Item::id);
    return it == items.end() ? nullptr : &*it;
}

std::string archive_name(const fs::path& archive) {
    return extract::file_name_text(archive);
}

}  // namespace

// Reads the disk alone and no download list, which lets it run on a worker. `sizes` runs parallel
// to the volumes: a size that cannot be read still gets an entry, marked not present, so the
// indexes stay matched.
ArchiveLook look_at_archive(const fs::path& path) {
    ArchiveLook look;
    look.set = extract::find_volume_set(path);
    if (look.set) {
        for (const auto& v : look.set->volumes) {
            std::error_code ec;
            auto n = fs::file_size(v, ec);
            look.sizes.push_back(ec ? VolumeSize{} : VolumeSize{true, n});
        }
    }
    return look;
}

std::string volume_check_debug(const VolumeCheck& c) {
    if (const auto* yes = std::get_if<check::Yes>(&c)) {
        std::string out = "Yes { archive: " + yes->archive.string() + ", files: [";
        for (std::size_t i = 0; i < yes->files.size(); ++i) out += (i ? ", " : "") + yes->files[i].string();
        out += "], ids: [";
        for (std::size_t i = 0; i < yes->ids.size(); ++i)
            out += (i ? ", " : "") + std::to_string(yes->ids[i]);
        return out + "] }";
    }
    if (std::holds_alternative<check::Downloading>(c)) return "Downloading";
    // A number of 0 means that a volume is missing but its number is not known.
    if (const auto* m = std::get_if<check::Missing>(&c))
        return m->number ? "volume " + std::to_string(m->number) + " isn't there yet"
                         : "a volume of it isn't there yet";
    return "Unreadable(" + std::get<check::Unreadable>(c).error.text + ")";
}

// Checks in a fixed order: volumes still downloading come before errors of the disk look, because
// a set that is still arriving is expected to have gaps. The group holds the downloads in the same
// folder with the same set id; a name without a set id stands alone.
VolumeCheck judge_volumes(const model::Item& download, const std::vector<model::Item>& items,
                          const extract::VolumeResult<extract::VolumeSet>& set) {
    const fs::path folder = download.dest.parent_path();
    const auto key = extract::volume_set_id(download.file_name);
    std::vector<const model::Item*> group;
    if (!key) {
        group.push_back(&download);
    } else {
        for (const auto& candidate : items)
            if (candidate.dest.parent_path() == folder && extract::volume_set_id(candidate.file_name) == key)
                group.push_back(&candidate);
    }
    // A plain name whose look found exactly one volume is not held up by other downloads that
    // share its set id. A volume name, a failed look or a set of several files is.
    bool checked = extract::volume_names(download.file_name).has_value() || !set || set->volumes.size() != 1;
    if (checked)
        for (const auto* member : group)
            if (member->id != download.id && member->status < model::DownloadStatus::Complete)
                return check::Downloading{};
    if (!set) {
        if (const auto* io = std::get_if<platform::IoError>(&set.error())) return check::Unreadable{*io};
        return check::Missing{std::get<extract::MissingVolumeNumber>(set.error()).number};
    }
    check::Yes yes{set->first, set->volumes, {}};
    for (const auto& volume : set->volumes) {
        for (const auto* member : group) {
            if (member->dest.parent_path() == volume.parent_path() &&
                member->dest.filename() == volume.filename()) {
                // The ids follow the order of the volumes, and each volume takes the first
                // download that matches it. Volumes that no download in the list accounts for are
                // still in `files` but add no id.
                if (std::ranges::find(yes.ids, member->id) == yes.ids.end()) yes.ids.push_back(member->id);
                break;
            }
        }
    }
    // The download that was asked about belongs to the set even when its path matches none of the
    // volumes found, so that the result reaches it.
    if (std::ranges::find(yes.ids, download.id) == yes.ids.end()) yes.ids.push_back(download.id);
    return yes;
}

bool finished_archive(const model::Item& item) {
    return item.status == model::DownloadStatus::Complete && !item.video && !item.torrent && !item.gallery &&
           !item.zip && has_archive_extension(item.file_name);
}

bool testable_archive_name(std::string_view file_name) {
    if (extract::volume_set_id(file_name)) return true;
    std::string lower = extract::lower_text(file_name);
    for (std::string_view ending : {".zip", ".7z", ".rar"})
        if (lower.size() > ending.size() && extract::ends_with(lower, ending)) return true;
    return false;
}

namespace {

// 7-Zip's own account goes to the log once, as the note is made.
void log_seven_zip_account(const ArchiveTestNote& note) {
    std::string logged;
    if (const auto* error = std::get_if<extract::ExtractError>(&note.found);
        error && error->kind == extract::ExtractErrorKind::Damaged)
        logged = error->text;
    else if (const auto* verdict = std::get_if<extract::SevenZipVerdict>(&note.found))
        logged = extract::seven_zip_failure_log_text(*verdict);
    else
        return;
    log::info(kTarget, "archive test: " + note.name + ": 7-Zip didn't test it: " + logged);
}

}  // namespace

// One note can be worded twice, in English for the log and in the interface language for the user,
// so it keeps the finding and not a finished text. `source` passes the English pattern through or
// translates it before the placeholders are filled.
std::string archive_test_note_text(const ArchiveTestNote& note, bool english) {
    auto source = [english](std::string_view text) { return english ? text : translate(text); };
    auto couldnt = [&](const std::string& why) {
        return format_named(source("Couldn't test {name}: {why}"), {{"name", fsi(note.name)}, {"why", why}});
    };
    // 7-Zip's own account, in the words it has for `english`.
    auto seven_zip = [&](const std::string& account) {
        return couldnt(format_named(source("7-Zip couldn't test it ({error})"),
                                    {{"error", isolate_text(i18n::kLri, account)}}));
    };
    return std::visit(
        [&](const auto& found) -> std::string {
            using F = std::decay_t<decltype(found)>;
            if constexpr (std::is_same_v<F, ArchiveTestNote::Passed>) {
                return std::string(source(found.retest ? "Tested again: the archive has no errors now"
                                                       : "The archive test found no errors"));
            } else if constexpr (std::is_same_v<F, VolumeCheck>) {
                // A set that could not be read is worded as a failed test. The other checks say
                // "not tested yet", as the archive may become testable once its volumes are there.
                if (const auto* bad = std::get_if<check::Unreadable>(&found))
                    return couldnt(extract_failure_why(extract::ExtractError::from_io(bad->error), english));
                std::string why;
                if (std::holds_alternative<check::Downloading>(found)) {
                    why = source("some of its volumes are still downloading");
                } else if (const auto* m = std::get_if<check::Missing>(&found); m && m->number != 0) {
                    why = format_named(source("volume {n} isn't there yet"),
                                       {{"n", std::to_string(m->number)}});
                } else {
                    why = source("a volume of it isn't there yet");
                }
                return format_named(source("Not tested yet: {name} isn't complete ({why})"),
                                    {{"name", fsi(note.name)}, {"why", why}});
            } else if constexpr (std::is_same_v<F, extract::ExtractError>) {
                if (found.kind == extract::ExtractErrorKind::Damaged) return seven_zip(found.text);
                return couldnt(extract_failure_why(found, english));
            } else {
                // The last alternative left is a SevenZipVerdict. A new alternative in Found would
                // land in this branch, so it needs a branch of its own above.
                return seven_zip(english ? extract::seven_zip_failure_log_text(found)
                                         : extract::seven_zip_failure_text(found));
            }
        },
        note.found);
}

// The text is made when the notice is worded, not here, so the notice owns the note. With `headed`
// the archive's name stands above the body, separated by an empty line.
NoticeText archive_test_notice(ArchiveTestNote note, bool headed) {
    return NoticeText::of(std::move(note), [headed](const ArchiveTestNote& n, Wording wording) {
        std::string body = archive_test_note_text(n, wording == Wording::Logged);
        return headed ? fsi(n.name) + "\n\n" + body : body;
    });
}

std::string couldnt_test_text(std::string_view name, const extract::ExtractError& error) {
    const ArchiveTestNote note{std::string(name), error};
    // Asking for this text also writes 7-Zip's account to the program log, so call it once for
    // each failure.
    log_seven_zip_account(note);
    return archive_test_note_text(note, false);
}

std::string not_complete_text(std::string_view name, const VolumeCheck& check) {
    return archive_test_note_text(ArchiveTestNote{std::string(name), check}, false);
}

namespace {

using extract::ArchiveKind;
using extract::ExtractError;
using extract::ExtractErrorKind;

// Separates a cancelled test from a failed one, because handle_outcome reports nothing for a
// cancelled test and leaves the download marked as testing.
TestOutcome failed_or_cancelled(const ExtractError& error) {
    if (error.kind == ExtractErrorKind::Cancelled) return outcome::Cancelled{};
    return outcome::TesterFailed{error};
}

// Our own test of a ZIP (one file or a .zip.001 set): its findings with the damaged byte ranges.
TestOutcome builtin_zip_test(const fs::path& archive, const std::atomic<bool>& cancel,
                             std::atomic<std::uint32_t>& progress) {
    auto report = extract::test_archive(archive, &cancel, &progress);
    if (!report) {
        // An error of kind Damaged is a finding about the archive, not a failure of the test, so
        // it is picked out before failed_or_cancelled would report it as one. It has no names and
        // no ranges, so it cannot lead to a repair.
        if (report.error().kind == ExtractErrorKind::Damaged)
            return outcome::Damaged{{}, PlainText{report.error().text}, std::nullopt};
        return failed_or_cancelled(report.error());
    }
    auto made = extract::make_test_report(*report, false);
    if (!made) return outcome::TesterFailed{made.error()};
    // An empty report means that the test ran to its end and found nothing wrong.
    if (!*made) return outcome::NoDamage{};
    std::optional<std::vector<DamagedRange>> ranges;
    if ((*made)->ranges) ranges = std::vector<DamagedRange>((*made)->ranges->begin(), (*made)->ranges->end());
    return outcome::Damaged{
        (*made)->names, engine::RunError::Message{extract::kDamagedMessage, {{"problem", (*made)->listed}}},
        ranges};
}

// 7-Zip names the damaged entries; of a single ZIP our own test places them, when it finds them all too.
TestOutcome seven_zip_test(const fs::path& program, const fs::path& archive, bool single_zip,
                           const std::atomic<bool>& cancel, std::atomic<std::uint32_t>& progress) {
    auto verdict = extract::parse_7zip_output(program, archive, &cancel, &progress);
    if (!verdict) return failed_or_cancelled(verdict.error());
    switch (verdict->kind) {
        case extract::SevenZipVerdictKind::Passed:
            return outcome::NoDamage{};
        case extract::SevenZipVerdictKind::NeedsPassword:
            return outcome::TesterFailed{ExtractError::needs_password()};
        case extract::SevenZipVerdictKind::MissingVolume:
            // No number comes with this verdict, so 0 is passed on and the text speaks of "a
            // volume".
            return outcome::Incomplete{check::Missing{0}};
        case extract::SevenZipVerdictKind::Failed:
            return outcome::SevenZipFailed{*std::move(verdict)};
        case extract::SevenZipVerdictKind::Damaged:
            break;
    }
    outcome::Damaged damaged{verdict->names, PlainText{verdict->message}, std::nullopt};
    if (!single_zip) return damaged;
    auto placed = extract::test_archive(archive, &cancel, &progress);
    // A cancel during the second test ends the whole job. Other errors there do not matter to the
    // verdict: 7-Zip has already found the damage, and it is reported without ranges.
    if (!placed && placed.error().kind == ExtractErrorKind::Cancelled) return outcome::Cancelled{};
    // Ranges are taken over only when our own findings cover the names 7-Zip gave. If 7-Zip names
    // two entries and our test places one, fetching that one again would leave the other damaged,
    // so no ranges are given.
    if (placed && extract::damaged_names_covered(placed->damaged, verdict->names))
        if (auto ranges = extract::damaged_ranges(*placed))
            damaged.ranges = std::vector<DamagedRange>(ranges->begin(), ranges->end());
    return damaged;
}

// Finds the volumes again on the worker, since the disk may have changed while the job waited. It
// then rules out what cannot be tested, and chooses 7-Zip when it is present or our own ZIP test
// when it is not.
TestOutcome test_volume_set(const ArchiveTestJob& job, const std::optional<fs::path>& seven_zip,
                            const std::atomic<bool>& cancel, std::atomic<std::uint32_t>& progress) {
    auto set = extract::find_volume_set(job.archive);
    if (!set) {
        if (const auto* io = std::get_if<platform::IoError>(&set.error()))
            return outcome::TesterFailed{ExtractError::from_io(*io)};
        return outcome::TesterFailed{
            ExtractError::missing_volume(std::get<extract::MissingVolumeNumber>(set.error()).number)};
    }
    const fs::path& first = set->first;
    auto kind = extract::archive_kind(first);
    if (!kind) return outcome::TesterFailed{ExtractError::from_io(kind.error())};
    // TAR and single compressed files have no test of their own: saying they passed would be untrue.
    if (!*kind ||
        (**kind != ArchiveKind::Zip && **kind != ArchiveKind::SevenZip && **kind != ArchiveKind::Rar))
        return outcome::TesterFailed{ExtractError::not_archive()};
    const auto scheme = extract::volume_names(extract::file_name_text(first));
    // A split set is one archive cut into pieces, so the pieces read in order form a whole file.
    // Other schemes, such as .z01, do not count as split here and are left to 7-Zip.
    const bool split = scheme && scheme->scheme == extract::VolumeScheme::Split;
    const bool several = set->volumes.size() > 1 || scheme.has_value();
    if (split)
        if (auto whole = extract::open_split_volumes(first); !whole)
            return outcome::TesterFailed{whole.error()};
    if (**kind != ArchiveKind::Zip || (several && !split)) {
        // 7z, RAR and a ZIP spread over .z01, .z02 ... (its first part alone is no whole ZIP).
        if (!seven_zip) return outcome::TesterFailed{ExtractError::needs_seven_zip()};
        return seven_zip_test(*seven_zip, first, false, cancel, progress);
    }
    // Overlapping entries are judged before the encryption check and before either tester runs.
    // The outcome carries no ranges, so the archive is marked damaged and nothing is fetched
    // again.
    if (extract::zip_test_finds_overlap(first))
        return outcome::Damaged{{}, PlainText{extract::entries_overlap_text()}, std::nullopt};
    // Asked ahead of the test so that an encrypted archive is reported as needing a password and
    // not as damaged.
    auto encrypted = extract::zip_entries_encrypted(first, split);
    if (!encrypted) return outcome::TesterFailed{encrypted.error()};
    if (*encrypted) return outcome::TesterFailed{ExtractError::needs_password()};
    // A ZIP in several parts that is not split has already returned above, so `!split` here means
    // a single file. That is the one case in which seven_zip_test tries to place the damage.
    if (seven_zip) return seven_zip_test(*seven_zip, first, !split, cancel, progress);
    return builtin_zip_test(first, cancel, progress);
}

}  // namespace

// The 7-Zip path is fixed when the tester is made. Without one, single and split ZIPs are still
// tested by our own reader, while 7z, RAR and .z01 sets end with the error that 7-Zip is needed.
ArchiveTester builtin_tester(std::optional<fs::path> seven_zip) {
    return [seven_zip = std::move(seven_zip)](const ArchiveTestJob& job, const std::atomic<bool>& cancel,
                                              std::atomic<std::uint32_t>& progress) -> TestOutcome {
        return test_volume_set(job, seven_zip, cancel, progress);
    };
}

namespace {

// A test that throws (a reader's fault, memory) is the archive's failed test, not the program's end: the
// thread has no one above it to catch.
TestOutcome guarded_test(const ArchiveTester& tester, const ArchiveTestJob& job,
                         const std::atomic<bool>& cancel, std::atomic<std::uint32_t>& progress) {
    std::string why;
    try {
        return tester(job, cancel, progress);
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "not a standard exception";
    }
    log::warn(kTarget, "archive test: " + archive_name(job.archive) + ": the test ended early: " + why);
    // The outcome is Damaged without names or ranges, so the download is marked damaged but no
    // part of it is fetched again.
    return outcome::Damaged{{}, PlainText{std::string(kTestFailed)}, std::nullopt};
}

}  // namespace

// The size is read before and after the test, because damaged ranges are offsets that hold only
// for the file as it was tested. `unchanged` needs both reads to succeed: two failed reads do not
// count as equal. For a volume set this watches the first volume alone.
ArchiveTestOutcome archive_test_worker(const ArchiveTester& tester, const ArchiveTestJob& job,
                                       const std::atomic<bool>& cancel,
                                       std::atomic<std::uint32_t>& progress) {
    std::error_code before_error;
    const std::uint64_t before = fs::file_size(job.archive, before_error);
    ArchiveTestOutcome out{guarded_test(tester, job, cancel, progress), before_error ? 0 : before, false};
    std::error_code after_error;
    const std::uint64_t after = fs::file_size(job.archive, after_error);
    out.unchanged = !before_error && !after_error && before == after;
    return out;
}

// `threads` governs the looks alone: when it is false they run at once on the calling thread,
// while the test itself still goes through `start_`. An empty `start` is replaced by a starter
// that uses `owned_`.
ArchiveTests::ArchiveTests(ArchiveTester tester, bool threads, WorkerStart start, Wake wake)
    : tester_(std::move(tester)),
      threads_(threads),
      start_(start ? std::move(start) : thread_starter(owned_)),
      wake_(std::move(wake)) {}

ArchiveTests::~ArchiveTests() {
    // Asks the running test to end early. The flag is shared with the worker, so it stays valid
    // however long the thread needs to notice it.
    if (running_) running_->cancel->store(true);
}

void ArchiveTests::set_retest(std::uint64_t id, bool on) {
    if (on)
        retests_.insert(id);
    else
        retests_.erase(id);
}

// A job is hit when a removed download is the one tested, the one waiting for its completion
// report or just one volume of the set. Waiting jobs go at once; the running one is marked and
// cancelled, and tick discards its outcome when the worker has delivered it.
void ArchiveTests::drop(std::span<const std::uint64_t> ids) {
    auto named = [&](std::uint64_t id) { return std::ranges::find(ids, id) != ids.end(); };
    auto names_any = [&](const ArchiveTestJob& job) {
        return named(job.id) || (job.completed && named(*job.completed)) ||
               std::ranges::any_of(job.ids, named);
    };
    std::erase_if(waiting_, names_any);
    if (running_ && names_any(running_->job)) {
        running_->dropped = true;
        running_->cancel->store(true);
    }
    for (std::uint64_t id : ids) {
        retests_.erase(id);
        http_states_.erase(id);
    }
}

// Unlike drop, this leaves the items marked as testing, and the cancelled outcome leaves that mark
// too. restart_sweep finds such downloads by it.
void ArchiveTests::stop_all() {
    waiting_.clear();
    if (running_) running_->cancel->store(true);
}

bool ArchiveTests::look_pending(std::uint64_t id) const {
    return std::ranges::any_of(looks_, [&](const PendingLook& l) { return l.id == id; });
}

std::optional<std::uint32_t> ArchiveTests::progress(std::uint64_t id) const {
    // Only the download the job was started for shows progress; the other volumes of the set get
    // none.
    if (!running_ || running_->job.id != id) return std::nullopt;
    return running_->progress->load();
}

// Compares the path of the first volume, which is the same whichever volume the look started from.
// When three parts finish one after another, the set is therefore tested once and not three times.
bool ArchiveTests::test_already_queued(const fs::path& archive) const {
    if (std::ranges::any_of(waiting_, [&](const ArchiveTestJob& j) { return j.archive == archive; }))
        return true;
    return running_ && running_->job.archive == archive;
}

// The mark is set while the job still waits, so the same download is not picked again by
// test_command in the meantime.
void ArchiveTests::queue_archive_test(ArchiveTestJob job, std::vector<model::Item>& items) {
    if (model::Item* item = find_item(items, job.id)) item->testing = true;
    waiting_.push_back(std::move(job));
}

// Gives the look at once when threads are off; otherwise it gives none, and tick delivers it later
// according to `mode`. Callers have to handle both ways.
std::optional<ArchiveLook> ArchiveTests::start_look(std::uint64_t id, const fs::path& path, LookMode mode) {
    if (!threads_) return look_at_archive(path);
    auto [tx, rx] = platform::make_channel<ArchiveLook>();
    auto started = start_("archive look", [path, tx = std::move(tx), wake = wake_] {
        tx.send(look_at_archive(path));
        if (wake) wake();
    });
    if (!started) log_no_thread("archive look", started.error());
    // The look is listed even when its thread did not start. tick treats a receiver that ends
    // without a look as a lost answer and settles the download there, so a held completion report
    // still goes out.
    looks_.push_back({std::move(rx), id, mode});
    return std::nullopt;
}

void ArchiveTests::test_command(const std::vector<std::uint64_t>& ids, std::vector<model::Item>& items,
                                const std::function<bool(std::uint64_t)>& extracting,
                                std::uint64_t log_time) {
    for (std::uint64_t id : ids) {
        if (extracting && extracting(id)) continue;
        model::Item* item = find_item(items, id);
        // look_pending covers the time before `testing` is set: without it a second command during
        // the look would start another look at the same archive.
        if (!item || !finished_archive(*item) || !testable_archive_name(item->file_name) || item->testing ||
            look_pending(id))
            continue;
        if (auto look = start_look(id, item->dest, LookMode::Command))
            finish_command_look(id, items, *look, log_time);
    }
}

void ArchiveTests::finish_command_look(std::uint64_t id, std::vector<model::Item>& items,
                                       const ArchiveLook& look, std::uint64_t log_time) {
    model::Item* item = find_item(items, id);
    if (!item) return;
    VolumeCheck c = judge_volumes(*item, items, look.set);
    if (auto* yes = std::get_if<check::Yes>(&c)) {
        if (test_already_queued(yes->archive)) return;
        // A test by command has no completion to report, hence the empty first field. `manual`
        // makes the result appear as a notice as well as in the log.
        ArchiveTestJob job{std::nullopt, yes->ids, yes->archive, id, std::nullopt, true, retest(id)};
        // A state is attached only for a single file, as the damaged ranges of a set could not be
        // assigned to one download. It comes from an earlier completion; without one, damage is
        // reported but not repaired.
        if (yes->files.size() == 1) {
            auto state = http_states_.find(id);
            if (state != http_states_.end()) job.http_state = state->second;
        }
        queue_archive_test(std::move(job), items);
        return;
    }
    // The name is copied and the check moved into the note. The log entry is worded first because
    // the note itself is then moved into the notice.
    ArchiveTestNote note{item->file_name, std::move(c)};
    model::add_log_entry(*item, log_time, archive_test_note_text(note, false));
    message_ = archive_test_notice(std::move(note), false);
}

// True tells the caller to report the completion now. False means the report is held back, and the
// id comes later in the `completed` list of tick's events, after the look or after the test.
bool ArchiveTests::auto_test_on_completion(std::vector<model::Item>& items, const model::Settings& settings,
                                           std::uint64_t id, std::uint64_t log_time,
                                           const std::optional<engine::ResumeState>& http_state) {
    model::Item* item = find_item(items, id);
    if (!item || !finished_archive(*item)) return true;
    // TAR and single compressed files have no test of their own; saying they passed would be untrue.
    if (!testable_archive_name(item->file_name)) return true;
    // A retest runs even with automatic tests switched off, since a repair is not finished until
    // the archive has been tested again.
    if (!settings.test_archives && !retest(id)) return true;
    if (look_pending(id)) return false;
    // Stored before the look starts, because finish_auto_look reads it, possibly within the call
    // below.
    http_states_[id] = http_state;
    auto look = start_look(id, item->dest, LookMode::AfterCompletion);
    if (!look) return false;
    // The two results are opposites: finish_auto_look returns true when a test was queued, and
    // then the completion has to wait.
    return !finish_auto_look(id, items, settings.test_archives_gb, *look, log_time);
}

bool ArchiveTests::finish_auto_look(std::uint64_t id, std::vector<model::Item>& items, std::uint32_t limit_gb,
                                    const ArchiveLook& look, std::uint64_t log_time) {
    model::Item* item = find_item(items, id);
    if (!item) return false;
    bool again = retest(id);
    VolumeCheck c = judge_volumes(*item, items, look.set);
    auto* yes = std::get_if<check::Yes>(&c);
    if (!yes) {
        log::info(kTarget,
                  "archive test: download " + std::to_string(id) + ": not yet: " + volume_check_debug(c));
        return false;
    }
    // The running or waiting job reports only the completion it was made for, so false is returned
    // here and this download's own completion is reported without waiting for it.
    if (test_already_queued(yes->archive)) return false;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < yes->files.size(); ++i) {
        if (i < look.sizes.size() && look.sizes[i].present) {
            total += look.sizes[i].size;
            continue;
        }
        // A volume whose size could not be read on disk counts with the size from the download
        // list. If neither is known it adds nothing to the total.
        auto known = std::ranges::find(items, yes->files[i], &model::Item::dest);
        if (known != items.end() && known->size) total += *known->size;
    }
    // A limit of 0 is raised to 1 GiB. With a limit of 4, a set of exactly 4 GiB is still tested
    // and one byte more is not. A retest passes whatever the size.
    std::uint64_t limit = std::uint64_t{std::max<std::uint32_t>(limit_gb, 1)} * kGiB;
    if (total > limit && !again) {
        model::add_log_entry(
            *item, log_time,
            format_named(
                translate("Not tested: it is larger than {limit} (Options → Archives). Right-click → Test "
                          "archive tests it"),
                {{"limit", i18n::format_size(limit)}}));
        return false;
    }
    // The first field holds the completion report until the test is over; handle_outcome sends it
    // on.
    ArchiveTestJob job{id, yes->ids, yes->archive, id, std::nullopt, false, again};
    if (yes->files.size() == 1) {
        auto state = http_states_.find(id);
        if (state != http_states_.end()) job.http_state = state->second;
    }
    queue_archive_test(std::move(job), items);
    return true;
}

void ArchiveTests::restart_sweep(std::vector<model::Item>& items, const model::Settings& settings) {
    // Runs its sweep once. A later call would find downloads marked as testing by this run's own
    // jobs and queue them a second time.
    if (swept_) return;
    swept_ = true;
    for (auto& item : items) {
        if (!item.testing) continue;
        if (!settings.test_archives || !finished_archive(item)) {
            item.testing = false;
            continue;
        }
        // Cleared first so that the mark comes back only if a test is really queued. When the
        // volumes are incomplete, or the set is already queued through another volume, it stays
        // off.
        item.testing = false;
        std::uint64_t id = item.id;
        fs::path dest = item.dest;
        if (auto look = start_look(id, dest, LookMode::Restart)) {
            model::Item* again = find_item(items, id);
            VolumeCheck c = judge_volumes(*again, items, look->set);
            if (auto* yes = std::get_if<check::Yes>(&c); yes && !test_already_queued(yes->archive))
                queue_archive_test(
                    {std::nullopt, yes->ids, yes->archive, id, std::nullopt, false, retest(id)}, items);
        } else {
            item.testing = true;  // the look's answer queues the test
        }
    }
}

// Works in three steps: looks that have answered, the outcome of the running test, then the next
// start. In this order a job queued by a look, or one waiting behind a test that has just ended,
// can start in the same call.
ArchiveTestEvents ArchiveTests::tick(std::vector<model::Item>& items, const model::Settings& settings,
                                     std::uint64_t log_time) {
    ArchiveTestEvents events;
    for (auto it = looks_.begin(); it != looks_.end();) {
        // A wait of zero only polls, so a slow disk does not hold up the caller. An unanswered
        // look stays in the list for the next call.
        auto [status, look] = it->receiver.recv_for(0ms);
        if (status == platform::RecvStatus::Timeout) {
            ++it;
            continue;
        }
        // The entry is taken out of the list before its answer is handled, so look_pending no
        // longer counts it.
        PendingLook pending = std::move(*it);
        it = looks_.erase(it);
        if (!look) {
            log::info(kTarget, "archive test: download " + std::to_string(pending.id) +
                                   ": the look at the disk ended without an answer");
            // Its completion report must not be lost with it.
            if (pending.mode == LookMode::AfterCompletion) events.completed.push_back(pending.id);
            // No test will follow, and with the mark left on, test_command would keep skipping
            // this download.
            if (pending.mode == LookMode::Restart)
                if (model::Item* item = find_item(items, pending.id)) item->testing = false;
            continue;
        }
        switch (pending.mode) {
            case LookMode::AfterCompletion:
                // No test was queued, so nothing else will report this completion.
                if (!finish_auto_look(pending.id, items, settings.test_archives_gb, *look, log_time))
                    events.completed.push_back(pending.id);
                break;
            case LookMode::Command:
                finish_command_look(pending.id, items, *look, log_time);
                break;
            case LookMode::Restart: {
                model::Item* item = find_item(items, pending.id);
                if (!item) break;
                VolumeCheck c = judge_volumes(*item, items, look->set);
                auto* yes = std::get_if<check::Yes>(&c);
                if (yes && !test_already_queued(yes->archive))
                    queue_archive_test({std::nullopt, yes->ids, yes->archive, pending.id, std::nullopt, false,
                                        retest(pending.id)},
                                       items);
                else
                    item->testing = false;
                break;
            }
        }
        events.list_changed = true;
    }

    if (running_) {
        std::optional<ArchiveTestOutcome> outcome;
        {
            // The worker writes the slot under the same lock. The swap empties it and keeps the
            // lock short, as the outcome is handled after the lock is released.
            std::lock_guard lock(running_->slot->mutex);
            outcome.swap(running_->slot->outcome);
        }
        // The outcome of a dropped job is thrown away without touching any item, but its worker
        // has to deliver it first. Until then `running_` stays set and no other test starts.
        if (outcome && running_->dropped) {
            running_.reset();
        } else if (outcome) {
            // The job is moved out before the reset, because handle_outcome still needs it.
            ArchiveTestJob job = std::move(running_->job);
            running_.reset();
            events.list_changed = true;
            handle_outcome(job, std::move(*outcome), items, log_time, events);
        }
    }
    if (!running_) start_next(items, log_time);
    return events;
}

void ArchiveTests::start_next(std::vector<model::Item>& items, std::uint64_t log_time) {
    while (!waiting_.empty()) {
        ArchiveTestJob job = std::move(waiting_.front());
        waiting_.pop_front();
        model::Item* item = find_item(items, job.id);
        // The download was removed while its job waited, so the loop goes on to the next one
        // instead of leaving the queue idle until the next call.
        if (!item) continue;
        model::add_log_entry(*item, log_time, std::string(translate("Testing the archive...")));
        // Slot, cancel flag and progress are shared pointers held by both sides, so the worker can
        // finish and write its result even after `running_` has been reset. The job itself is
        // copied into the thread.
        Running run{std::move(job), std::make_shared<Slot>(), std::make_shared<std::atomic<bool>>(false),
                    std::make_shared<std::atomic<std::uint32_t>>(0)};
        auto started = start_("archive-test", [tester = tester_, job = run.job, slot = run.slot,
                                               cancel = run.cancel, progress = run.progress, wake = wake_] {
            ArchiveTestOutcome outcome = archive_test_worker(tester, job, *cancel, *progress);
            {
                std::lock_guard lock(slot->mutex);
                slot->outcome = std::move(outcome);
            }
            if (wake) wake();
        });
        if (!started) {
            log_no_thread("archive-test", started.error());
            std::lock_guard lock(run.slot->mutex);
            // A thread that did not start leaves its error in the slot as if a test had ended with
            // it. The next tick then clears the testing mark and sends the held completion along
            // the usual path.
            run.slot->outcome = ArchiveTestOutcome{
                outcome::TesterFailed{extract::ExtractError::from_io(no_thread_io_error(started.error()))}};
        }
        running_ = std::move(run);
        return;
    }
}

// Words the result for each download of the set, then settles the marks. Two cases return early
// and leave `testing` on: a cancelled test, and damage that is about to be fetched again. The
// remaining ones reach the end, where the marks are cleared and the held completion goes out.
void ArchiveTests::handle_outcome(const ArchiveTestJob& job, ArchiveTestOutcome tested_outcome,
                                  std::vector<model::Item>& items, std::uint64_t log_time,
                                  ArchiveTestEvents& events) {
    TestOutcome& result = tested_outcome.result;
    model::Item* tested = find_item(items, job.id);
    if (!tested) return;
    if (std::holds_alternative<outcome::Cancelled>(result)) return;  // the next run's sweep takes it up again
    std::vector<model::Item*> set;
    // Collected afresh from the list, so volumes removed during the test are left out. The
    // pointers stay good because the list is not resized in this method.
    for (auto& item : items)
        if (std::ranges::find(job.ids, item.id) != job.ids.end()) set.push_back(&item);
    const std::string name = archive_name(job.archive);
    auto write_all = [&](const std::string& text) {
        for (auto* item : set) model::add_log_entry(*item, log_time, text);
    };
    // The downloads' log lines are worded now; the user's notice as it is shown.
    auto tell = [&](ArchiveTestNote::Found found) {
        ArchiveTestNote note{name, std::move(found)};
        log_seven_zip_account(note);
        write_all(archive_test_note_text(note, false));
        if (job.manual) message_ = archive_test_notice(std::move(note), true);
    };

    if (std::holds_alternative<outcome::NoDamage>(result)) {
        tell(ArchiveTestNote::Passed{job.retest});
        // Only a passed test takes the damage mark away. An incomplete set or a failed tester says
        // nothing about the content, so an earlier mark stays.
        for (auto* item : set) item->damaged = false;
    } else if (auto* incomplete = std::get_if<outcome::Incomplete>(&result)) {
        tell(incomplete->check);
    } else if (auto* failed = std::get_if<outcome::TesterFailed>(&result)) {
        tell(failed->error);
    } else if (auto* seven = std::get_if<outcome::SevenZipFailed>(&result)) {
        tell(seven->verdict);
    } else if (auto* damaged = std::get_if<outcome::Damaged>(&result)) {
        log::info(kTarget, damaged_log_line(name, damaged->names.size(), damaged->ranges.has_value(),
                                            job_failure_log_text(damaged->why)));
        std::string text = damaged_archive_text(damaged->names);
        // Ranges found in an archive whose size moved during the test no longer point at the damage.
        const bool placed = damaged->ranges.has_value() && tested_outcome.unchanged;
        if (repairable(job.retest, placed, job.http_state.has_value(), set.size())) {
            std::uint64_t length = 0;
            // Adds up what the user is told: ranges [100,300) and [500,600) give 300 bytes. An
            // empty or reversed range adds 0 instead of wrapping.
            for (auto [start, end] : *damaged->ranges) length += end > start ? end - start : 0;
            write_all(text);
            write_all(format_named(translate("Downloading the damaged parts again ({size})"),
                                   {{"size", i18n::format_size(length)}}));
            // The caller passes this on to the repair. The completion is not reported here, as the
            // resumed download completes once more and comes back through auto_test_on_completion
            // as a retest.
            events.refetches.push_back(RefetchJob{job.id, tested->dest, *damaged->ranges, tested->size,
                                                  std::nullopt, *job.http_state});
            return;  // `testing` stays set until the repair is tested again
        }
        write_all(text);
        for (auto* item : set) item->damaged = true;
        // One request is held at a time: while it waits to be taken, damage in another archive is
        // logged and marked but opens no window of its own.
        if (!damaged_request_) {
            DamagedRequest request{{}, name};
            for (auto* item : set) request.ids.push_back(item->id);
            damaged_request_ = std::move(request);
        }
    }
    tested->testing = false;
    // The retest mark has served its one test. Left on, it would let later tests skip the size
    // limit and would rule out a repair.
    set_retest(job.id, false);
    if (job.completed) events.completed.push_back(*job.completed);
}

}  // namespace kzo::app

#pragma once
// The list's journal "downloads.journal" beside the list file: the downloads added since the list file
// was last written whole, one record a line, appended and flushed to the disk before the add is answered,
// so that an answered add survives a crash while the whole list is written on the saver's own schedule;
// and the downloads a request removed since, or whose add was withdrawn (its caller heard "timeout"), so
// that a crash brings none of them back.
// Each line carries its length and checksum; a torn last line is dropped when the journal is read, and a
// damaged line is passed over (the journal is kept aside as downloads.journal.corrupt-<seconds>.bak when
// it is opened). A record whose id the list file already covers (below its next_id, or present) is
// skipped, so replaying a journal the list has already taken in changes nothing. After a whole write of
// the list the journal is cut by the bytes that write covered.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/error.hpp"
#include "model/item.hpp"
#include "model/load_at_start.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::model {

inline constexpr std::string_view kJournalFileName = "downloads.journal";
// A journal is never read past this: far more adds than a burst between two whole writes brings.
inline constexpr std::uint64_t kMostJournalBytes = std::uint64_t{256} << 20;

// One added download and the queue it joined (by place and by name, which wins when they disagree); or,
// with `removed`, a download taken off the list (its add withdrawn, or removed by a request).
struct JournalRecord {
    Item item;
    std::optional<std::size_t> queue;
    std::string queue_name;
    std::optional<std::uint64_t> removed;
};

struct JournalRead {
    std::vector<JournalRecord> records;
    std::size_t whole_bytes = 0;    // up to the end of the last whole line; a torn line may follow
    std::size_t dropped_bytes = 0;  // the damaged lines and the torn tail
    std::size_t damaged = 0;        // whole lines that do not check, passed over
    // Where each record read lies: its first byte and its length, its line break included.
    std::vector<std::pair<std::size_t, std::size_t>> kept_lines;
};

// The journal beside the list file `list`.
std::filesystem::path journal_path(const std::filesystem::path& list);

// The record's line: "<json bytes> <checksum> <json>\n" (numbers in lower-case hex). Fails only on a path
// that is not UTF-8.
std::expected<std::string, json::Error> journal_line(const JournalRecord& record);
// The whole records. A line that does not check is passed over (the next record starts after its line
// break); reading stops at a torn last line.
JournalRead read_journal(std::string_view bytes);
// Adds the records the list does not cover yet (their queues too) and raises next_id past them, and takes
// the removed downloads off (the list file may have been written between an add and its removal);
// gives how many records changed the list.
std::size_t replay_journal(LoadedList& list, std::vector<JournalRecord> records);
// How many queue entries the replays of this process have read to place their adds: their cost, which the
// tests read.
std::uint64_t queue_entries_read_by_replays();
// Reads the journal beside `list_file` (none or unreadable: nothing). A reader beside a running program
// reads it before the list file: a record cut from it since is in the list file read after.
JournalRead read_journal_file(const std::filesystem::path& list_file);
// Replays what was read; logs what it took or dropped.
std::size_t replay_journal_file(LoadedList& list, JournalRead read);

// The open journal of a running program, written on one thread.
class ListJournal {
  public:
    // Opens (creating) the journal and cuts off a torn tail, so new records follow whole ones. A journal
    // with damaged lines is kept aside and replaced by its records; a link, a pipe, a device or a journal
    // past kMostJournalBytes is moved aside, and a new journal starts.
    static platform::IoResult<std::unique_ptr<ListJournal>> open(
        std::filesystem::path path, const platform::Clock& clock = platform::default_clock());
    ~ListJournal();
    ListJournal(const ListJournal&) = delete;
    ListJournal& operator=(const ListJournal&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t size() const { return size_; }
    // Appends the lines and flushes them to the disk; on failure the journal is cut back to where it was.
    platform::IoResult<void> append(std::string_view lines);

    // Appends the removals of downloads still on the list (they leave it once they stop), flushed as
    // append does: a whole write that still holds one of them does not cover its record.
    platform::IoResult<void> append_removals(std::string_view lines, const std::vector<std::uint64_t>& ids);
    // How much of the journal a whole write holding the downloads for which `holds` is true covers: all of
    // it, but from the first removal of a download it still holds. The removals it does not hold are
    // forgotten: those downloads have left the list, and no later write holds them.
    std::uint64_t covered_by(const std::function<bool(std::uint64_t)>& holds);
    // The list saver's job `job` holds every record up to `length` bytes.
    void note_save(std::uint64_t job, std::uint64_t length);
    // The saver wrote every job up to `saved_job`: the records those covered leave the journal.
    platform::IoResult<void> drop_saved(std::uint64_t saved_job);

  private:
    ListJournal(std::filesystem::path path, int fd, std::uint64_t size);
    platform::IoResult<void> cut_front(std::uint64_t length);

    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    struct Covered {
        std::uint64_t job = 0;
        std::uint64_t length = 0;
    };
    std::deque<Covered> covered_;
    struct PendingRemoval {
        std::uint64_t at = 0;  // where its record starts
        std::uint64_t id = 0;
    };
    std::vector<PendingRemoval> pending_removals_;
};

}  // namespace kzo::model

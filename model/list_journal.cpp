#include "model/list_journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <unordered_set>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "model/list_file.hpp"
#include "model/secrets.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "safesave/rename.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::model {

namespace fs = std::filesystem;

namespace {

// FNV-1a, 64 bits: enough to tell a torn or overwritten line from a whole one.
std::uint64_t checksum_of(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string hex(std::uint64_t n) {
    char buffer[17];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, n, 16).ptr;
    return std::string(buffer, end);
}

// A hex number of at most 16 digits ending at a blank; moves `at` past the blank.
std::optional<std::uint64_t> hex_field(std::string_view bytes, std::size_t& at) {
    // Only the next 17 bytes are looked at: a search for a record in damaged bytes tries every place.
    const std::size_t blank = bytes.substr(0, std::min(bytes.size(), at + 17)).find(' ', at);
    if (blank == std::string_view::npos || blank == at) return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(bytes.data() + at, bytes.data() + blank, n, 16);
    if (ec != std::errc() || end != bytes.data() + blank) return std::nullopt;
    at = blank + 1;
    return n;
}

std::optional<JournalRecord> record_of(std::string_view text) {
    json::ParseOptions options;
    options.max_depth = 64;
    auto value = json::parse(text, options);
    if (!value || !value->is_object()) return std::nullopt;
    if (const json::Value* removed = value->find("removed")) {
        const std::uint64_t* id = removed->if_u64();
        if (!id) return std::nullopt;
        JournalRecord record;
        record.removed = *id;
        return record;
    }
    const json::Value* item = value->find("item");
    if (!item) return std::nullopt;
    auto read = read_item(*item);
    if (!read) return std::nullopt;
    JournalRecord record{std::move(*read), std::nullopt, {}, std::nullopt};
    if (const json::Value* queue = value->find("queue"); queue && !queue->is_null()) {
        const std::uint64_t* n = queue->if_u64();
        if (!n) return std::nullopt;
        record.queue = static_cast<std::size_t>(*n);
    }
    if (const json::Value* name = value->find("queue_name"); name && name->if_string())
        record.queue_name = *name->if_string();
    return record;
}

std::string errno_text(std::string_view what, const fs::path& path) {
    return std::string(what) + " " + path.string() + ": " + platform::IoError::from_errno(errno).text;
}

platform::IoResult<void> failure(std::string_view what, const fs::path& path) {
    const int code = errno;
    return std::unexpected(platform::IoError::from_errno(code).with_text(errno_text(what, path)));
}

// The folder's entry for a new journal reaches the disk with it.
void sync_folder(const fs::path& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    (void)::fsync(dir);
    ::close(dir);
}

platform::IoResult<std::string> read_from(int fd, std::uint64_t from, std::uint64_t to) {
    std::string bytes(static_cast<std::size_t>(to - from), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(from + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return platform::last_os_error();
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

}  // namespace

fs::path journal_path(const fs::path& list) {
    return list.parent_path() / kJournalFileName;
}

namespace {
void write_added(const JournalRecord& record, json::Writer& w) {
    w.key("queue");
    if (record.queue)
        w.unsigned_value(*record.queue);
    else
        w.null_value();
    w.key("queue_name");
    w.string_value(record.queue_name);
    w.key("item");
    json::write(record.item, w);
    w.end_object();
}
}  // namespace

std::expected<std::string, json::Error> journal_line(const JournalRecord& record) {
    json::Writer w;
    {
        // The same forms the list file holds.
        StoredSecretsScope scope;
        w.begin_object();
        if (record.removed) {
            w.key("removed");
            w.unsigned_value(*record.removed);
            w.end_object();
        } else {
            write_added(record, w);
        }
    }
    if (w.failed()) return std::unexpected(*w.failure());
    const std::string text = w.take_text();
    return hex(text.size()) + ' ' + hex(checksum_of(text)) + ' ' + text + '\n';
}

namespace {
// The record of the line at `at` and where the line ends; none when it is torn or does not check.
std::optional<JournalRecord> record_at(std::string_view bytes, std::size_t at, std::size_t& end) {
    std::size_t field = at;
    const auto length = hex_field(bytes, field);
    const auto sum = length ? hex_field(bytes, field) : std::nullopt;
    if (!sum || *length >= bytes.size() - field || bytes[field + *length] != '\n') return std::nullopt;
    const std::string_view text = bytes.substr(field, static_cast<std::size_t>(*length));
    if (checksum_of(text) != *sum) return std::nullopt;
    end = field + static_cast<std::size_t>(*length) + 1;
    return record_of(text);
}
}  // namespace

JournalRead read_journal(std::string_view bytes) {
    JournalRead out;
    std::size_t at = 0;
    std::size_t end = 0;
    while (at < bytes.size()) {
        if (auto record = record_at(bytes, at, end)) {
            out.records.push_back(std::move(*record));
            out.kept_lines.emplace_back(at, end - at);
            at = end;
            out.whole_bytes = at;
            continue;
        }
        // Damaged bytes: the next record starts at the first place past them that holds a whole one.
        std::size_t next = at + 1;
        while (next < bytes.size() &&
               (!std::isxdigit(static_cast<unsigned char>(bytes[next])) || !record_at(bytes, next, end)))
            ++next;
        if (next == bytes.size()) {
            // A torn last line has no line break; a line that has one was written whole and damaged since.
            if (bytes.find('\n', at) != std::string_view::npos) ++out.damaged;
            break;
        }
        ++out.damaged;
        at = next;
    }
    out.dropped_bytes = bytes.size();
    for (const auto& line : out.kept_lines) out.dropped_bytes -= line.second;
    return out;
}

namespace {

// Process-wide: a replay is a free function, and its cost is counted across the replays of the process.
std::atomic<std::uint64_t> queue_entries_read{0};

// Takes the downloads off the list and its queues in one pass.
void take_off(LoadedList& list, std::unordered_set<std::uint64_t>& gone) {
    if (gone.empty()) return;
    std::erase_if(list.items, [&](const Item& item) { return gone.contains(item.id); });
    for (Queue& queue : list.queues)
        std::erase_if(queue.items, [&](std::uint64_t id) { return gone.contains(id); });
    gone.clear();
}

// The queue the record joined: by its name, else (with no name) by its place.
std::optional<std::size_t> queue_of(const LoadedList& list, const JournalRecord& record) {
    if (!record.queue) return std::nullopt;
    auto queue = std::ranges::find(list.queues, record.queue_name, &Queue::name);
    if (queue != list.queues.end()) return static_cast<std::size_t>(queue - list.queues.begin());
    if (record.queue_name.empty() && *record.queue < list.queues.size()) return *record.queue;
    return std::nullopt;
}

// Each queue's downloads as a set, gathered when an add first joins it: a journal of many adds into one
// queue reads it once, not once an add.
class QueueMembers {
  public:
    explicit QueueMembers(LoadedList& list) : list_(list), sets_(list.queues.size()) {}
    // Puts `id` at the end of queue `q`, unless it is there already.
    void join(std::size_t q, std::uint64_t id) {
        std::vector<std::uint64_t>& items = list_.queues[q].items;
        if (!sets_[q]) {
            sets_[q].emplace(items.begin(), items.end());
            queue_entries_read += items.size();
        }
        if (sets_[q]->insert(id).second) items.push_back(id);
    }
    // The queues changed under the sets.
    void forget() {
        for (auto& set : sets_) set.reset();
    }

  private:
    LoadedList& list_;
    std::vector<std::optional<std::unordered_set<std::uint64_t>>> sets_;
};

}  // namespace

std::uint64_t queue_entries_read_by_replays() {
    return queue_entries_read.load();
}

std::size_t replay_journal(LoadedList& list, std::vector<JournalRecord> records) {
    std::unordered_set<std::uint64_t> ids;
    for (const Item& item : list.items) ids.insert(item.id);
    // The removals wait to be taken off together: a journal of many is read in one pass of the list.
    std::unordered_set<std::uint64_t> gone;
    QueueMembers members(list);
    std::size_t taken = 0;
    for (JournalRecord& record : records) {
        if (record.removed) {
            if (ids.erase(*record.removed)) {
                gone.insert(*record.removed);
                ++taken;
            }
            continue;
        }
        const std::uint64_t id = record.item.id;
        // Below next_id the list file was written after this add: it holds the download, or its removal.
        if (id == 0 || (list.next_id != kSpentNextId && id < list.next_id) || !ids.insert(id).second)
            continue;
        // An id given anew after its removal (a spent counter): the old download goes first.
        if (gone.contains(id)) {
            take_off(list, gone);
            members.forget();
        }
        if (record.item.status == DownloadStatus::Downloading) record.item.status = DownloadStatus::Stopped;
        if (auto queue = queue_of(list, record)) members.join(*queue, id);
        if (list.next_id != kSpentNextId && id >= list.next_id) list.next_id = id + 1;
        list.items.push_back(std::move(record.item));
        ++taken;
    }
    take_off(list, gone);
    return taken;
}

JournalRead read_journal_file(const fs::path& list_file) {
    const fs::path path = journal_path(list_file);
    auto bytes = platform::read_regular_file(path, kMostJournalBytes);
    if (!bytes) {
        if (bytes.error().kind != platform::IoErrorKind::NotFound)
            log::warn(kListLogTarget, "list: the journal " + path.string() + " can't be read (" +
                                          bytes.error().text + "); the downloads added in it are not taken");
        return {};
    }
    return read_journal(*bytes);
}

std::size_t replay_journal_file(LoadedList& list, JournalRead read) {
    if (read.damaged > 0)
        log::warn(kListLogTarget,
                  "list: " + std::to_string(read.damaged) +
                      (read.damaged == 1 ? " line of the journal is" : " lines of the journal are") +
                      " damaged; the records after them are taken");
    else if (read.dropped_bytes > 0)
        log::warn(kListLogTarget, "list: the journal's last " + std::to_string(read.dropped_bytes) +
                                      " bytes are not a whole record; they are dropped");
    const std::size_t records = read.records.size();
    const std::size_t taken = replay_journal(list, std::move(read.records));
    if (records > 0)
        log::info(kListLogTarget, "list: " + std::to_string(taken) + " of the journal's " +
                                      std::to_string(records) + " records taken in");
    return taken;
}

ListJournal::ListJournal(fs::path path, int fd, std::uint64_t size)
    : path_(std::move(path)), fd_(fd), size_(size) {}

ListJournal::~ListJournal() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

std::int64_t seconds_now(const platform::Clock& clock) {
    return std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch()).count();
}

// A journal the program cannot take (a link, a pipe, a device, far too long) goes where a damaged list goes,
// and a new one starts.
bool move_odd_journal_aside(const fs::path& path, std::string_view why, const platform::Clock& clock) {
    const std::int64_t seconds = seconds_now(clock);
    auto moved =
        safesave::move_aside(path, [&](int attempt) { return corrupt_copy_path(path, seconds, attempt); });
    if (!moved) {
        log::warn(kListLogTarget, "list: the journal " + path.string() + " (" + std::string(why) +
                                      ") can't be moved aside: " + moved.error().text);
        return false;
    }
    log::warn(kListLogTarget, "list: the journal " + path.string() + " (" + std::string(why) +
                                  ") was kept as " + moved->string() + "; a new journal starts");
    return true;
}

// Opens the journal as a regular file of at most kMostJournalBytes; anything else is moved aside once.
platform::IoResult<int> open_journal_file(const fs::path& path, const platform::Clock& clock,
                                          struct stat& st) {
    for (int round = 0;; ++round) {
        // Without following a link, and without waiting on a pipe.
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0 && (errno != ELOOP || round > 0)) {
            auto failed = failure("cannot open the journal", path);
            return std::unexpected(failed.error());
        }
        std::string why = "a link";
        if (fd >= 0) {
            if (::fstat(fd, &st) != 0) {
                auto failed = failure("cannot use the journal", path);
                ::close(fd);
                return std::unexpected(failed.error());
            }
            if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kMostJournalBytes) return fd;
            ::close(fd);
            why = S_ISREG(st.st_mode) ? "larger than " + platform::limit_text(kMostJournalBytes)
                                      : std::string("not a regular file");
        }
        if (round > 0 || !move_odd_journal_aside(path, why, clock))
            return std::unexpected(platform::IoError::make(
                platform::IoErrorKind::InvalidInput, "cannot use the journal " + path.string() + ": " + why));
    }
}

// The records of a journal with damaged lines, without them; the damaged journal is kept aside first, and
// stays as it is when it can't be.
std::optional<std::string> without_damaged_lines(const fs::path& path, std::string_view bytes,
                                                 const JournalRead& read, const platform::Clock& clock) {
    const std::int64_t seconds = seconds_now(clock);
    auto kept =
        safesave::copy_aside(bytes, [&](int attempt) { return corrupt_copy_path(path, seconds, attempt); });
    if (!kept) {
        log::warn(kListLogTarget, "list: the journal " + path.string() + " has " +
                                      std::to_string(read.damaged) +
                                      " damaged records and can't be kept aside (" + kept.error().text +
                                      "); it stays as it is");
        return std::nullopt;
    }
    log::warn(kListLogTarget, "list: the journal " + path.string() + " has " + std::to_string(read.damaged) +
                                  " damaged records; it was kept as " + kept->string());
    std::string whole;
    for (const auto& [from, length] : read.kept_lines) whole.append(bytes.substr(from, length));
    return whole;
}

}  // namespace

platform::IoResult<std::unique_ptr<ListJournal>> ListJournal::open(fs::path path,
                                                                   const platform::Clock& clock) {
    struct stat st {};
    auto opened = open_journal_file(path, clock, st);
    if (!opened) return std::unexpected(opened.error());
    std::unique_ptr<ListJournal> journal(new ListJournal(path, *opened, 0));
    auto bytes = read_from(journal->fd_, 0, static_cast<std::uint64_t>(st.st_size));
    if (!bytes) return std::unexpected(bytes.error());
    const JournalRead read = read_journal(*bytes);
    if (read.damaged > 0) {
        if (auto whole = without_damaged_lines(path, *bytes, read, clock)) {
            // The records stay on the disk throughout: the new journal replaces the old one whole.
            if (auto saved = safesave::save_file(path, *whole); !saved) return std::unexpected(saved.error());
            ::close(journal->fd_);
            journal->fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
            if (journal->fd_ < 0) {
                auto failed = failure("cannot open the journal", path);
                return std::unexpected(failed.error());
            }
            journal->size_ = whole->size();
            sync_folder(path.parent_path());
            return journal;
        }
    }
    const std::size_t whole = read.whole_bytes;
    if (whole < static_cast<std::uint64_t>(st.st_size) &&
        (::ftruncate(journal->fd_, static_cast<off_t>(whole)) != 0 || ::fdatasync(journal->fd_) != 0)) {
        auto failed = failure("cannot cut the journal", path);
        return std::unexpected(failed.error());
    }
    journal->size_ = whole;
    sync_folder(path.parent_path());
    return journal;
}

platform::IoResult<void> ListJournal::append(std::string_view lines) {
    if (fd_ < 0)
        return std::unexpected(
            platform::IoError::make(platform::IoErrorKind::Other, "the journal is closed"));
    auto written = platform::write_all(fd_, lines);
    if (written && ::fdatasync(fd_) != 0) written = failure("cannot flush the journal", path_);
    if (!written) {
        // A part of the lines may be there: the journal ends with its last whole record again.
        (void)::ftruncate(fd_, static_cast<off_t>(size_));
        return written;
    }
    size_ += lines.size();
    return {};
}

platform::IoResult<void> ListJournal::append_removals(std::string_view lines,
                                                      const std::vector<std::uint64_t>& ids) {
    const std::uint64_t at = size_;
    auto appended = append(lines);
    if (appended)
        for (std::uint64_t id : ids) pending_removals_.push_back({at, id});
    return appended;
}

std::uint64_t ListJournal::covered_by(const std::function<bool(std::uint64_t)>& holds) {
    std::uint64_t length = size_;
    std::erase_if(pending_removals_, [&](const PendingRemoval& removal) {
        if (!holds(removal.id)) return true;
        length = std::min(length, removal.at);
        return false;
    });
    return length;
}

void ListJournal::note_save(std::uint64_t job, std::uint64_t length) {
    if (length == 0) return;
    covered_.push_back({job, length});
}

platform::IoResult<void> ListJournal::drop_saved(std::uint64_t saved_job) {
    std::uint64_t length = 0;
    while (!covered_.empty() && covered_.front().job <= saved_job) {
        length = std::max(length, covered_.front().length);
        covered_.pop_front();
    }
    if (length == 0) return {};
    auto cut = cut_front(length);
    if (!cut) return cut;
    for (Covered& c : covered_) c.length = c.length > length ? c.length - length : 0;
    std::erase_if(covered_, [](const Covered& c) { return c.length == 0; });
    for (PendingRemoval& removal : pending_removals_)
        removal.at = removal.at > length ? removal.at - length : 0;
    return {};
}

platform::IoResult<void> ListJournal::cut_front(std::uint64_t length) {
    if (fd_ < 0) return {};
    if (length >= size_) {
        // Nothing came since: an empty journal. Were the cut lost in a crash, its records replay as covered.
        if (::ftruncate(fd_, 0) != 0) return failure("cannot empty the journal", path_);
        size_ = 0;
        return {};
    }
    // Records came after the write's: they stay, written whole before the old journal goes.
    auto tail = read_from(fd_, length, size_);
    if (!tail) return std::unexpected(tail.error());
    if (auto saved = safesave::save_file(path_, *tail); !saved) return saved;
    ::close(fd_);
    fd_ = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) return failure("cannot open the journal", path_);
    size_ = tail->size();
    return {};
}

}  // namespace kzo::model

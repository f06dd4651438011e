/*
 * Builds the list of selectable themes and runs a background thread that notices changes on disk.
 * The theme choice leaves a record under a mutex; each poller pass compares the themes folder and
 * the recorded files with the disk, relists or reloads on a difference, and offers the combined
 * state to the slot. The slot stores it and raises its generation only when it differs, and only
 * then is a repaint asked for. What crosses threads goes through the record's lock, the slot's
 * lock or an atomic.
 */
#include "ui/theme/theme_files.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "ui/theme/builtin_themes.hpp"
#include "ui/theme/theme_names.hpp"

namespace kzo::ui::theme {
namespace fs = std::filesystem;
namespace {

// Matched by index to builtin_theme_keys(), so both must keep the same order and length;
// list_themes indexes without a bounds check.
constexpr std::array<std::string_view, 9> kBuiltinLabels{
    "Classic", "High contrast", "Metro", "Adwaita", "Breeze", "Luna", "Aero", "Aqua", "Emerald"};

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Parses the whole file for its label. An unreadable file, a parse error, a document that is no
// table or a "name" that is no string all give the id.
std::string label_of(const ThemeEntry& entry) {
    std::ifstream in(entry.file, std::ios::binary);
    if (!in) return entry.name;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto parsed = parse_theme_text(entry.file, text);
    if (!parsed || !parsed->first.is_object()) return entry.name;
    const json::Members members = sorted_members(parsed->first);
    const json::Value* name = member_value(members, "name");
    const std::string* label = name ? name->if_string() : nullptr;
    return label ? *label : entry.name;
}

bool listed(const std::vector<ThemeListEntry>& list, std::string_view id) {
    for (const ThemeListEntry& e : list)
        if (e.id == id) return true;
    return false;
}

bool same_source(const std::optional<PywalSource>& a, const std::optional<PywalSource>& b) {
    return a == b;
}

bool same_result(const LoadResult& a, const LoadResult& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return a.error() == b.error();
    return a->theme == b->theme && a->warnings == b->warnings;
}

// Kept to the very end of the process: the watcher thread may read them while statics are destroyed.
std::mutex& choice_mutex() {
    static auto* m = new std::mutex;
    return *m;
}

ThemeChoice& choice_record() {
    // Process-wide with its lock above.
    static auto* choice = new ThemeChoice;
    return *choice;
}

}  // namespace

std::vector<ThemeListEntry> list_themes(const std::optional<fs::path>& themes_folder,
                                        const std::optional<fs::path>& pywal_colours) {
    std::vector<ThemeListEntry> list;
    const auto keys = builtin_theme_keys();
    for (std::size_t i = 0; i < keys.size(); ++i)
        list.push_back({std::string(keys[i]), std::string(kBuiltinLabels[i]), std::nullopt});
    const std::vector<ThemeEntry> found =
        themes_folder ? folder_themes(*themes_folder) : std::vector<ThemeEntry>{};
    // A pywal theme in the folder replaces the entry for the colours file; the loop below then
    // adds it among the folder's themes.
    const bool folder_pywal =
        std::any_of(found.begin(), found.end(), [](const ThemeEntry& e) { return e.name == "pywal"; });
    if (pywal_colours && is_file(*pywal_colours) && !folder_pywal)
        list.push_back({"pywal", "pywal", *pywal_colours});
    for (const ThemeEntry& entry : found)
        if (entry.name != "native" && !listed(list, entry.name))
            list.push_back({entry.name, label_of(entry), entry.file});
    return list;
}

void record_theme_choice(ThemeChoice choice) {
    const std::lock_guard lock(choice_mutex());
    choice_record() = std::move(choice);
}

ThemeChoice recorded_theme_choice() {
    const std::lock_guard lock(choice_mutex());
    return choice_record();
}

// The current stamp is compared too, so a file saved again with the same text but a new time still
// gets published.
bool same_theme_in_use(const ThemeInUse& a, const ThemeInUse& b) {
    return a.chosen == b.chosen && a.recorded == b.recorded && a.current == b.current &&
           same_result(a.result, b.result) && same_source(a.reported, b.reported);
}

bool same_snapshot(const ThemeFilesSnapshot& a, const ThemeFilesSnapshot& b) {
    if (a.themes != b.themes || a.in_use.has_value() != b.in_use.has_value()) return false;
    return !a.in_use || same_theme_in_use(*a.in_use, *b.in_use);
}

bool ThemeFilesSlot::publish(ThemeFilesSnapshot snapshot) {
    {
        const std::lock_guard lock(mutex_);
        // Nothing is stored before the first call, so that one always succeeds and takes the
        // generation from 0 to 1.
        if (snapshot_ && same_snapshot(*snapshot_, snapshot)) return false;
        snapshot_ = std::move(snapshot);
        ++generation_;
    }
    changed_.notify_all();
    return true;
}

std::pair<std::uint64_t, std::optional<ThemeFilesSnapshot>> ThemeFilesSlot::read() const {
    const std::lock_guard lock(mutex_);
    return {generation_, snapshot_};
}

// Returns the generation on a timeout too, so the caller must compare: with seen at 3, a result of
// 3 means nothing came, and 5 means two publications.
std::uint64_t ThemeFilesSlot::wait_past(std::uint64_t seen, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return generation_ > seen; });
    return generation_;
}

ThemeFilesPoller::ThemeFilesPoller(ThemeFilesConfig config) : config_(std::move(config)) {}

// A folder's modification time moves when entries are added, removed or renamed, not when a file
// is rewritten in place; check_sources covers that for the theme in use. The first pass has no
// earlier state and so always lists.
void ThemeFilesPoller::check_folder() {
    FolderState now;
    std::error_code ec;
    if (config_.themes_folder && fs::is_directory(*config_.themes_folder, ec)) {
        now.modified = fs::last_write_time(*config_.themes_folder, ec);
        now.readable = !ec;
        if (ec) now.modified = {};
    }
    now.pywal_exists = config_.pywal_colours && is_file(*config_.pywal_colours);
    if (folder_ && *folder_ == now) return;
    folder_ = now;
    themes_ = list_themes(now.readable ? config_.themes_folder : std::nullopt, config_.pywal_colours);
}

// Finds the first recorded file whose stamp on disk differs, pywal colours first, and reloads once
// per combination of file, both stamps and theme name. Say a file was recorded at 100 bytes and
// now has 120: this pass reloads, the next finds the same staged check and returns, and a save at
// 130 bytes reloads again.
void ThemeFilesPoller::check_sources() {
    if (!config_.choice) return;
    ThemeChoice choice = config_.choice();
    std::vector<PywalSource> sources = std::move(choice.applied_files);
    if (choice.applied_pywal) sources.insert(sources.begin(), *choice.applied_pywal);
    const auto rewritten =
        std::ranges::find_if(sources, [](const PywalSource& s) { return file_stamp(s.file) != s.stamp; });
    if (rewritten == sources.end()) return;
    const PywalSource& recorded = *rewritten;
    const std::optional<FileStamp> current = file_stamp(recorded.file);
    StagedCheck check{recorded.file, recorded.stamp, current, choice.name};
    if (staged_ == check) return;
    // Kept whether or not the load succeeds, so a broken theme isn't parsed again on every pass.
    staged_ = std::move(check);
    std::optional<PywalSource> reported;
    // The current stamp was read before this load, so a save made during it shows as another stamp
    // on the next pass.
    LoadResult result = load_theme(choice.name, config_.themes_folder, reported);
    ++reloads_;
    in_use_ = ThemeInUse{std::move(choice.name), recorded, std::move(reported), std::move(result), current};
}

void ThemeFilesPoller::pass(ThemeFilesSlot& slot) {
    check_folder();
    check_sources();
    if (slot.publish(ThemeFilesSnapshot{themes_, in_use_}) && config_.repaint) config_.repaint();
}

ThemeFilesWatcher::ThemeFilesWatcher(ThemeFilesConfig config, std::shared_ptr<ThemeFilesSlot> slot)
    : slot_(std::move(slot)), poller_(std::move(config)) {
    // Made before the thread starts, since run() polls it. On failure it is -1, which poll
    // ignores, and stop_ ends the loop after the wait.
    stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without a thread the slot stays empty: the list is then the caller's own, and nothing is followed.
    try {
        thread_ = std::jthread([this] { run(); });
    } catch (const std::system_error& e) {
        log::warn("theme files",
                  "theme files: no thread to read it (" + e.code().message() + "), not followed");
    }
}

ThemeFilesWatcher::~ThemeFilesWatcher() {
    stop_ = true;
    const std::uint64_t one = 1;
    if (stop_fd_ >= 0) [[maybe_unused]]
        auto n = ::write(stop_fd_, &one, sizeof one);
    // Joined before the close, or the thread could poll a descriptor number already closed or
    // reused.
    if (thread_.joinable()) thread_.join();
    if (stop_fd_ >= 0) ::close(stop_fd_);
}

std::uint64_t ThemeFilesWatcher::reloads() const {
    return poller_.reloads();
}

void ThemeFilesWatcher::run() {
    platform::set_thread_name("theme files");
    const int notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
    const ThemeFilesConfig& config = poller_.config();
    while (!stop_) {
        // Watches are added again on each pass, so a folder made later is followed too.
        if (notify >= 0) {
            // Adding a path already watched updates its existing watch, so repeats don't pile up.
            // A missing folder fails here and is tried again on the next pass.
            if (config.themes_folder) ::inotify_add_watch(notify, config.themes_folder->c_str(), kMask);
            if (config.pywal_colours)
                ::inotify_add_watch(notify, config.pywal_colours->parent_path().c_str(), kMask);
        }
        // Runs after the watches are set: a change during the pass is queued and makes the poll
        // below return at once.
        poller_.pass(*slot_);
        pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {notify, POLLIN, 0}};
        const int ready = ::poll(fds, notify >= 0 ? 2 : 1, static_cast<int>(config.interval.count()));
        if (ready > 0 && (fds[0].revents & POLLIN)) break;
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            // The events' contents don't matter, as the pass compares the disk itself, but the
            // queue must be emptied or poll would keep returning at once.
            std::array<char, 4096> drain{};
            while (::read(notify, drain.data(), drain.size()) > 0) {
            }
        }
    }
    if (notify >= 0) ::close(notify);
}

std::shared_ptr<ThemeFilesWatcher> hold_theme_files(const std::optional<fs::path>& themes_folder,
                                                    std::function<void()> repaint) {
    // Process-wide: one watch of the themes folder for every window; its holders own it.
    static std::mutex m;
    static const auto slot = std::make_shared<ThemeFilesSlot>();
    // Weak, so this static doesn't keep the thread running after the last holder lets go.
    static std::weak_ptr<ThemeFilesWatcher> running;
    const std::lock_guard lock(m);
    if (auto held = running.lock()) return held;
    auto made = std::make_shared<ThemeFilesWatcher>(
        ThemeFilesConfig{themes_folder, pywal_colors_path(), recorded_theme_choice, std::move(repaint)},
        slot);
    running = made;
    return made;
}

}  // namespace kzo::ui::theme

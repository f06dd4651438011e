/*
 * Brings the saved list into a starting process by trying sources in a fixed order: the list file,
 * then the held list if the list file had to be protected, then backups 0 to 2, then an empty
 * list. A source that parses goes through take(), which ends in repair_loaded_list(); the empty
 * start calls that repair directly. LoadedList carries the state between steps: while its source
 * is empty, the next one is tried. The journal is read before the list file is touched and
 * replayed after the repairs. The user's sentences are worked out last, from the fields the
 * earlier steps set.
 */
#include "model/load_at_start.hpp"

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "i18n/message_format.hpp"
#include "model/builtin_lists.hpp"
#include "model/list_file.hpp"
#include "model/list_journal.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "safesave/rename.hpp"

namespace kzo::model {

namespace fs = std::filesystem;

Queue builtin_queue(bool sync) {
    Queue q;
    q.name = std::string(sync ? kSyncQueueName : kMainQueueName);
    q.files_at_once = 4;
    q.sync = sync;
    return q;
}

namespace {

// Moves a file that did not read out of the way under a name no earlier kept copy has.
std::optional<fs::path> keep_aside(const fs::path& file, const platform::Clock& clock) {
    // The candidate name is asked for with the time in whole seconds plus an attempt number, since
    // the seconds alone would be equal for two copies made within one second.
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch()).count();
    auto moved =
        safesave::move_aside(file, [&](int attempt) { return corrupt_list_path(file, seconds, attempt); });
    if (moved) return *moved;
    // A failed move is only logged here. The empty result tells read_the_list_file() to protect
    // the file where it stands.
    log::warn(kListLogTarget,
              "list: " + file.string() + " can't be moved aside (" + moved.error().text + ")");
    return std::nullopt;
}

// The separator goes only between names: "a" and "b" give "a, b", and no names give an empty
// string.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// A list that the next save would write back without something it holds gets its original kept first.
void keep_what_a_rewrite_drops(const ListFile& file, const fs::path& list, const fs::path& source) {
    // This text doubles as the flag: while it stays empty, a rewrite loses nothing and no original
    // needs keeping. A file of a known version with one unknown member "foo" gives "has members
    // this version does not know (foo)".
    std::string why;
    if (file.version > kListFileVersion)
        why = "is version " + std::to_string(file.version) + ", newer than this version's " +
              std::to_string(kListFileVersion);
    if (!file.unknown_members.empty())
        why += (why.empty() ? "has" : " and has") + std::string(" members this version does not know (") +
               joined(file.unknown_members) + ")";
    if (why.empty()) return;
    log::warn(kListLogTarget, "list: " + source.string() + " " + why);
    // The two paths differ when a backup or the held list was read: the original to keep is the
    // file that was read, not the one the list is saved to. The log line above has to come first,
    // because the reason is moved away here.
    keep_original_before_save(list, source, std::move(why));
}

void take(LoadedList& out, ListFile&& file, const fs::path& list, fs::path source) {
    // Has to come before source is moved into out further down.
    keep_what_a_rewrite_drops(file, list, source);
    out.settings = std::move(file.settings);
    out.items = std::move(file.items);
    out.queues = std::move(file.queues);
    out.saved_columns = std::move(file.columns);
    out.next_id = file.next_id;
    out.source = std::move(source);
    // Comes last because the repairs work on the items, queues, columns and next_id filled in
    // above. It gets the version the file held, since one repair applies to old files only.
    repair_loaded_list(out, file.version);
}

// Two downloads with one id are one to every command: "remove 1" took both. Later ones get fresh ids.
void make_ids_unique(LoadedList& list) {
    std::uint64_t highest = 0;
    for (const Item& item : list.items) highest = std::max(highest, item.id);
    // With ids 1, 5, 5 and a next_id of 3, the highest is 5 and next_id becomes 6. A highest id
    // equal to kSpentNextId is not stepped past. An empty list has nothing to collide with, so its
    // next_id stays.
    if (!list.items.empty() && list.next_id <= highest) {
        const std::uint64_t raised = highest == kSpentNextId ? kSpentNextId : highest + 1;
        log::warn(kListLogTarget, "list: next_id " + std::to_string(list.next_id) +
                                      " is not above the highest id " + std::to_string(highest) +
                                      "; it becomes " + std::to_string(raised));
        list.next_id = raised;
    }
    // The first download with an id keeps it. Positions of the later ones are collected before
    // anything is renumbered, so the comparison runs purely on the ids as they were read.
    std::unordered_set<std::uint64_t> seen;
    std::vector<std::size_t> again;
    for (std::size_t i = 0; i < list.items.size(); ++i)
        if (!seen.insert(list.items[i].id).second) again.push_back(i);
    for (std::size_t i : again) {
        const std::uint64_t old = list.items[i].id;
        list.items[i].id = take_fresh_id(list.next_id, list.items);
        log::warn(kListLogTarget, "list: download " + std::to_string(i + 1) + " of the list had the id " +
                                      std::to_string(old) + " of an earlier download; it now has the id " +
                                      std::to_string(list.items[i].id));
    }
}

// Reads the first backup that is a list; the others are passed over as they are, without a word.
void take_a_backup(LoadedList& out, const fs::path& list) {
    // Goes from backup 0 to the older ones and stops at the first that parses. If none does,
    // out.source stays empty, which is how the caller knows to start with an empty list.
    for (int n = 0; n <= 2; ++n) {
        fs::path backup = backup_path(list, n);
        auto bytes = read_list_bytes(backup);
        if (!bytes) {
            // One that cannot even be opened is still never written over in this run.
            if (bytes.error().kind != platform::IoErrorKind::NotFound) mark_list_unreadable(backup);
            continue;
        }
        // A backup that opens but does not parse just falls through to the next number; it is
        // neither moved nor marked.
        if (auto file = read_list_file(*bytes)) {
            take(out, std::move(*file), list, backup);
            return;
        }
    }
}

// Both failures leave out.source empty, so the caller goes on to the backups. Only a list that
// opened but did not parse is logged.
void take_the_held_list(LoadedList& out, const fs::path& list) {
    const fs::path held = held_list_path(list);
    auto bytes = read_list_bytes(held);
    if (!bytes) return;
    auto file = read_list_file(*bytes);
    if (!file) {
        log::warn(kListLogTarget, "list: " + held.string() + " doesn't read (" + file.error().text() + ")");
        return;
    }
    take(out, std::move(*file), list, held);
}

// The notice's sentences.
std::vector<StartSentence> sentences_of(const LoadedList& l, const fs::path& list) {
    std::vector<StartSentence> parts;
    // The source text and the value names are stored as views, so what is passed here must outlive
    // the sentences; the literals below do.
    auto say = [&](std::string_view source, StartSentence::Values values,
                   std::optional<platform::IoError> error = std::nullopt) {
        parts.push_back(StartSentence{source, std::move(values), std::move(error)});
    };
    // At most one of these three is said. read_the_list_file() sets either kept_copy or
    // list_protected, and protected_because is filled only when the file could not be opened,
    // which separates the last two wordings.
    if (l.kept_copy)
        say("The download list could not be read; it was kept as {file}.", {{"file", l.kept_copy->string()}});
    else if (l.list_protected && !l.protected_because)
        say("The download list {list} could not be read nor moved aside; it is left as it is, and this "
            "session's changes are not saved.",
            {{"list", list.string()}});
    else if (l.list_protected)
        say("The download list {list} could not be opened ({error}); it is left as it is, and this "
            "session's changes are not saved.",
            {{"list", list.string()}}, l.protected_because);
    const bool damaged = l.kept_copy || l.list_protected;
    // Both sides of the comparison are optionals, and two empty ones compare equal; testing
    // held_list first keeps an empty start from counting as a restored one.
    const bool from_held = l.held_list && l.source == l.held_list;
    if (from_held) {
        say("The download list was restored from {held}, saved while the list could not be opened.",
            {{"held", l.held_list->string()}});
    } else if (l.source && *l.source != list) {
        // Falling back to backup 1 or 2 is told in each case, as it may cost the user recent
        // changes. Backup 0 is mentioned only after damage: when the list file was simply missing,
        // it steps in without a sentence.
        if (*l.source != backup_path(list, 0))
            say("The download list was restored from an older backup, {backup}.",
                {{"backup", l.source->string()}});
        else if (damaged)
            say("The download list was restored from its backup {backup}.", {{"backup", l.source->string()}});
    } else if (!l.source && damaged) {
        // Without damage an empty start says nothing, so a first run with no files at all gives no
        // notice.
        say("No backup of the download list could be read; the list starts empty.", {});
    }
    if (l.held_list && !from_held)
        say("A list saved while the download list could not be opened is at {held}.",
            {{"held", l.held_list->string()}});
    return parts;
}

// The list file's own read: taken, moved aside, or protected.
void read_the_list_file(LoadedList& out, const fs::path& list, const platform::Clock& clock) {
    // There are four outcomes: the list is taken, moved aside, protected, or missing. A missing
    // file sets nothing in out, so the backups are tried without any damage being reported.
    auto bytes = read_list_bytes(list);
    if (bytes) {
        if (auto file = read_list_file(*bytes)) {
            take(out, std::move(*file), list, list);
            return;
        } else {
            log::warn(kListLogTarget, "the list file doesn't read (" + file.error().text() + ")");
        }
        // protected_because stays empty on this path, because the file did open; sentences_of()
        // relies on that to choose its wording.
        if (auto kept = keep_aside(list, clock)) {
            out.kept_copy = kept;
        } else {
            // It cannot be moved: it stays where it is and this run never writes over it.
            mark_list_unreadable(list);
            out.list_protected = true;
        }
    } else if (bytes.error().kind != platform::IoErrorKind::NotFound) {
        log::warn(kListLogTarget,
                  "the list file can't be read (" + bytes.error().text + "); it is kept as it is");
        mark_list_unreadable(list);
        out.list_protected = true;
        out.protected_because = bytes.error();
    }
}

}  // namespace

// Runs on an empty list too, which is how an empty start gets its two built-in queues. Of the
// steps, the one that settles a zero next_id must stay ahead of make_ids_unique().
void repair_loaded_list(LoadedList& list, std::uint32_t version) {
    std::vector<std::uint32_t> user_categories;
    for (const CustomCategory& c : list.settings.custom_categories) user_categories.push_back(c.id);
    for (Item& item : list.items) {
        // Brings the mark in the magnet address and the create_subfolder flag into agreement, with
        // the mark winning. A marked address turns the flag off; an unmarked one with the flag off
        // gets the mark; an unmarked one with the flag on stays as it is.
        if (item.torrent && is_magnet(item.url)) {
            if (is_magnet_direct(item.url))
                item.torrent->create_subfolder = false;
            else if (!item.torrent->create_subfolder)
                item.url = mark_magnet_direct(item.url);
        }
        // No transfer is running yet in a process that has just started, so a saved Downloading
        // status can't be true.
        if (item.status == DownloadStatus::Downloading) item.status = DownloadStatus::Stopped;
        // A torrent goes to Torrents whatever category was saved. For other items, a custom
        // category whose id is no longer in the settings falls back to the default CategoryKind.
        if (item.torrent) {
            item.category = CategoryKind{Category::Torrents, 0};
        } else if (item.category.kind == Category::Custom &&
                   std::find(user_categories.begin(), user_categories.end(), item.category.id) ==
                       user_categories.end()) {
            item.category = CategoryKind{};
        }
    }
    // Only files older than version 2 have a limit of 1 raised to 4; from version 2 on, a 1 is
    // kept as the user's choice.
    if (version < 2) {
        for (Queue& q : list.queues)
            if (q.files_at_once == 1) q.files_at_once = 4;
    }
    // Fewer than two queues is no list this program wrote: the two built-in ones stand in for it. Two or
    // more are the user's as they are, whatever their names.
    if (list.queues.size() < 2) {
        if (!list.queues.empty())
            log::warn(kListLogTarget, "a list with one queue (" + list.queues.front().name +
                                          ") starts with the two built-in queues instead");
        list.queues = {builtin_queue(false), builtin_queue(true)};
    }
    upgrade_builtin_lists(list.settings);
    list.layout = apply_saved_layout(list.saved_columns);
    if (list.next_id == 0) list.next_id = 1;
    make_ids_unique(list);
}

LoadedList load_list_at_start(const std::optional<fs::path>& list_path_in, const platform::Clock& clock) {
    LoadedList out;
    std::optional<fs::path> list_path = list_path_in ? list_path_in : list_file_path();
    // With no data folder there is no journal, backup or notice either. The list_file member stays
    // empty, and start_sentences() then returns nothing.
    if (!list_path) {
        repair_loaded_list(out, kListFileVersion);
        return out;
    }
    const fs::path& list = *list_path;
    out.list_file = list;
    // With the error code overload a failed check does not throw; it counts as no held list.
    if (std::error_code ec; fs::exists(held_list_path(list), ec)) out.held_list = held_list_path(list);

    // Read while the list file still has its own name, since the next call may move that file
    // aside.
    JournalRead journal = read_journal_file(list);
    read_the_list_file(out, list, clock);
    // Still not open: the list held by the session before is newer than every backup, and this session's
    // saves go to it; started from a backup, they would replace it with an older list.
    if (!out.source && out.list_protected && out.held_list) take_the_held_list(out, list);
    if (!out.source) take_a_backup(out, list);
    if (!out.source) repair_loaded_list(out, kListFileVersion);
    // Waits until the repairs have settled the ids and next_id, so that journaled downloads join a
    // consistent list.
    out.journaled = replay_journal_file(out, std::move(journal));
    out.notice = start_sentences_text(sentences_of(out, list));
    return out;
}

std::vector<StartSentence> start_sentences(const LoadedList& list) {
    return list.list_file ? sentences_of(list, *list.list_file) : std::vector<StartSentence>{};
}

std::string start_sentences_text(const std::vector<StartSentence>& sentences) {
    std::string out;
    for (const StartSentence& sentence : sentences) {
        std::vector<i18n::NamedValue> values;
        for (const auto& [name, value] : sentence.values) values.push_back({name, value});
        // The error text is added under the name "error", which a sentence with "{error}" in its
        // source refers to.
        if (sentence.error) values.push_back({"error", sentence.error->text});
        out += (out.empty() ? "" : " ") + i18n::format_named(sentence.source, values);
    }
    return out;
}

std::optional<Settings> load_settings_at_start(const std::optional<fs::path>& list_path_in) {
    std::optional<fs::path> list_path = list_path_in ? list_path_in : list_file_path();
    if (!list_path) return std::nullopt;
    // Here -1 stands for the list file itself and 0 to 2 for its backups. A file that can't be
    // read or parsed is skipped, and the held list is not consulted.
    for (int n = -1; n <= 2; ++n) {
        fs::path p = n < 0 ? *list_path : backup_path(*list_path, n);
        auto bytes = read_list_bytes(p);
        if (!bytes) continue;
        if (auto s = read_list_settings_text(*bytes)) return std::move(*s);
    }
    return std::nullopt;
}

}  // namespace kzo::model

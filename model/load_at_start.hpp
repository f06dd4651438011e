#pragma once
// Bringing the saved list into a starting process: the list file, else its backups, else an empty list;
// a file that did not read is kept (moved aside, or left in place and protected) and never overwritten.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/column_layout.hpp"
#include "model/item.hpp"
#include "model/queue.hpp"
#include "model/settings.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::model {

inline constexpr std::string_view kMainQueueName = "Main download queue";
inline constexpr std::string_view kSyncQueueName = "Synchronization queue";

struct LoadedList {
    Settings settings = default_settings();
    std::vector<Item> items;
    std::vector<Queue> queues;
    std::optional<Layout> saved_columns;  // as the file held it
    Layout layout = default_layout();     // the saved layout brought up to date, or the default
    std::uint64_t next_id = 1;
    // Downloads taken from the journal beside the list file: the list on disk does not hold them yet.
    std::size_t journaled = 0;

    // The list file read (none without a data folder), and which file the list came from: it or one of
    // its backups; none when it started empty.
    std::optional<std::filesystem::path> list_file;
    std::optional<std::filesystem::path> source;
    // Told to the user once: where a list that did not read went (moved aside), or that it stays in place
    // untouched because it could not even be opened.
    std::optional<std::filesystem::path> kept_copy;
    bool list_protected = false;
    // Why it could not be opened; none when it opened but did not read.
    std::optional<platform::IoError> protected_because;
    // A list an earlier session saved beside a protected list file; offered to the user.
    std::optional<std::filesystem::path> held_list;
    // One line about all of the above for the log, in English; empty when there is nothing to tell.
    std::string notice;
};

// The two built-in queues, each four files at once.
Queue builtin_queue(bool sync);

// Reads <data folder>/downloads.json (or `list_path`), falls back to its backups, applies every repair,
// then takes in the downloads its journal added since it was written.
LoadedList load_list_at_start(const std::optional<std::filesystem::path>& list_path,
                              const platform::Clock& clock = platform::default_clock());

// The repairs alone, on a list that read (`version` as the file held it).
void repair_loaded_list(LoadedList& list, std::uint32_t version);

// One sentence of what became of the list read at start: its catalogue source (a literal) and its values,
// paths the same in every language, and the file error its "{error}" names, worded with the sentence.
struct StartSentence {
    using Values = std::vector<std::pair<std::string_view, std::string>>;
    std::string_view source;
    Values values;
    std::optional<platform::IoError> error = {};
    bool operator==(const StartSentence&) const = default;
};

// What the notice above tells, a sentence each, for the window or the console to word; none when there is
// nothing to tell.
std::vector<StartSentence> start_sentences(const LoadedList& list);
// The sentences one after another in English, as `notice` holds them.
std::string start_sentences_text(const std::vector<StartSentence>& sentences);

// Only the settings: the list file, then each backup; none when nothing reads. Moves and records nothing.
std::optional<Settings> load_settings_at_start(const std::optional<std::filesystem::path>& list_path);

}  // namespace kzo::model

#pragma once
// The road every finished download takes: its archive test, certificate questions, event sounds, failure
// counts and site waits, its place in its queues, the rename check or the automatic extraction, and the
// notice for files that could not be replaced.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/tick/tick_context.hpp"

namespace kzo::app {

// The site a download counts against: the address's host without a leading "www.".
std::optional<std::string> site_key(std::string_view url);
// The wait after a bot check refused a download, by the number of waits the site made before.
std::chrono::seconds site_wait_for(std::uint32_t waits_made);

// The ids that completed and failed in one tick, in list order.
struct Finished {
    std::vector<std::uint64_t> completed;
    std::vector<std::uint64_t> failed;
    std::vector<std::uint64_t> ran;  // the downloads that had a run as the pass began, in list order
};

// Failures that now wait for a newer helper leave `failed`; answered look-ups restart their download or
// give it back its failure (appended to `failed`); completed downloads may be checked again next time.
void helper_update_step(const Starter& st, TickState& tick, Finished& finished);

// Refused certificates of downloads the user started become questions; completed ones forget the mark.
void certificate_bookkeeping(StartState& starting, TickState& tick, const Finished& finished);
// One sound of each kind, however many downloads ended.
void event_sounds(const model::Settings& settings, const CorePorts& ports, const Finished& finished);
// Counts, site waits, the end of their queues.
void failed_follow_ups(const platform::Clock& clock, ListState& list, TickState& tick,
                       const std::vector<std::uint64_t>& failed);
// Forgets failures, starts the rename check or the extraction, leaves the queues that do not keep them.
void completed_follow_ups(const Store& store, const model::Settings& settings,
                          const std::shared_ptr<AppFace>& face, DebridPort& debrid, TorrentPort& torrents,
                          const std::filesystem::path& default_download_folder, TickState& tick,
                          const std::vector<std::uint64_t>& completed);
// One joint notice for the downloads saved beside a file that could not be replaced.
void replace_failures_notice(ListState& list, const platform::Clock& clock, TickState& tick,
                             const std::vector<std::uint64_t>& completed);

// Starts the rename check of the download's rename; false when none was started.
bool rename_check_thread(const Store& store, const model::Settings& settings,
                         const std::shared_ptr<AppFace>& face, TorrentPort& torrents,
                         const std::filesystem::path& default_download_folder, std::uint64_t id);
// Queues the download's archive for extraction when its choice says so.
void auto_extract_after(const Store& store, const model::Settings& settings,
                        const std::shared_ptr<AppFace>& face, std::uint64_t id);
// Reports of rename checks (may start renames), then results of renames.
void rename_reports(const Store& store, const model::Settings& settings, const std::shared_ptr<AppFace>& face,
                    TorrentPort& torrents, TickState& tick);

// The download limit's accounting and the stops, statuses and starts it asks for. Only downloads with a run
// receive bytes: the limit reads those that ran as the pass began (`ran`, in list order) and those that
// run now, never the whole list.
void download_limit_step(const Starter& st, const std::vector<std::uint64_t>& ran);

}  // namespace kzo::app

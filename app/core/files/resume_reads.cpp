/*
 * Reads the resume states of unfinished downloads with one thread per volume, so a slow volume
 * does not hold up the others. start_resume_reads() groups the items by volume_key() and gives
 * each group to a reader that sends its results over one shared channel. take_resume_result()
 * later puts a result into its item, after checking that the item still fits what was read.
 */
#include "app/core/files/resume_reads.hpp"

#include <chrono>
#include <map>
#include <memory>

#include "app/core/setup/startup_entry.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

// Asked twice: before the read, and again when the result is applied, so an item that was
// completed or began a move in between does not take an outdated state.
bool needs_resume_read(const model::Item& item, bool has_task) {
    return item.status != model::DownloadStatus::Complete && !has_task && !item.move_from && !item.video &&
           !item.torrent && !item.gallery && !item.zip && !item.remote;
}

std::string volume_key(const fs::path& path) {
    fs::path key = path.root_path();
    int names = 0;
    for (const fs::path& part : path.relative_path()) {
        if (part == "." || part == "..") break;
        // The file name counts as a name too: "/data/a.zip" gives "/data/a.zip", so two files
        // directly in "/data" land in two groups with a thread each.
        if (part.empty() || names == 2) break;
        key /= part;
        ++names;
    }
    return key.string();
}

bool take_resume_result(model::Item& item, const fs::path& read_at, const engine::ResumeState& state) {
    if (item.dest != read_at || state.url != item.url || !needs_resume_read(item, false)) return false;
    const engine::ResumeSummary summary = engine::resume_summary(state);
    // Compared before the assignment. An item at 0 bytes with 500 in the summary reports a change;
    // applying the same state again does not.
    bool changed = item.downloaded != summary.bytes_done;
    item.downloaded = summary.bytes_done;
    // Without a size in the summary, the item keeps the size and the resumable mark it has.
    if (summary.size) {
        changed = changed || item.size != summary.size || item.resumable != summary.resumable;
        item.size = summary.size;
        item.resumable = summary.resumable;
    }
    return changed;
}

ResumeReads start_resume_reads(const std::vector<model::Item>& items,
                               const std::function<bool(std::uint64_t)>& has_task, ResumeReader reader,
                               Repaint repaint, const WorkerStart& start) {
    struct Entry {
        std::uint64_t id;
        fs::path dest;
    };
    ResumeReads reads;
    std::vector<std::string> order;
    std::map<std::string, std::vector<Entry>> groups;
    for (const model::Item& item : items) {
        if (!needs_resume_read(item, has_task && has_task(item.id))) continue;
        reads.marked[item.id] = item.dest;
        std::string key = volume_key(item.dest);
        auto [it, fresh] = groups.try_emplace(key);
        // The map sorts by key, so the order in which the volumes first appear in the list is kept
        // apart and used to start the threads.
        if (fresh) order.push_back(key);
        it->second.push_back(Entry{item.id, item.dest});
    }
    if (order.empty()) return reads;

    auto [sender, receiver] = platform::make_channel<ResumeResult>();
    // All readers call this one object, so with several volumes it runs on several threads at once
    // and must bear that.
    auto shared_reader = std::make_shared<const ResumeReader>(std::move(reader));
    std::function<ResumeResult(const Entry&)> read_one = [shared_reader](const Entry& e) {
        auto began = std::chrono::steady_clock::now();
        auto state = (*shared_reader)(e.dest);
        auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        if (took >= std::chrono::seconds(1))
            log::info(kCoreLogTarget, "resume states: download " + std::to_string(e.id) + "'s took " +
                                          std::to_string(took.count()) + " ms, beside the window");
        return ResumeResult{e.id, std::move(state)};
    };
    for (const std::string& key : order) {
        std::vector<Entry> entries = std::move(groups[key]);
        std::vector<std::uint64_t> ids;
        // The ids are copied out first because the entries are moved into the thread's start,
        // whether or not it succeeds.
        for (const Entry& e : entries) ids.push_back(e.id);
        auto started = start_reporting_reader<Entry, ResumeResult>(start, "resume states", std::move(entries),
                                                                   read_one, sender, repaint);
        if (!started) {
            log::warn(kCoreLogTarget, "resume states: no thread to read them (" +
                                          platform::thread_start_failure_text(started.error()) + ")");
            continue;
        }
        // Only ids whose reader started become pending; for the rest no result will come, and they
        // stay in `marked` alone.
        reads.pending.insert(ids.begin(), ids.end());
        ++reads.threads;
    }
    reads.channel.emplace(std::move(receiver));
    return reads;
}

}  // namespace kzo::app

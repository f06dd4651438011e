#pragma once
// Small tests on one download that the row menu, the commands and the background work share, so that
// every place decides alike.

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "model/item.hpp"

namespace kzo::app {

// An ordinary single-file download at rest: nothing runs for it, no move is in progress and it has no
// torrent, video, gallery, debrid or remote-ZIP part. `running`: whether it has a running transfer.
bool is_plain_download(const model::Item& item, bool running);

// Complete, none of those parts, and an archive by its name.
bool is_complete_archive(const model::Item& item);

// Judged on the lower-cased name: a volume of a multi-volume set (name.partN.rar, name.rar with .r00,
// name.7z.001, name.zip.001), a numbered split-ZIP part (.z01 ...), or a name ending in ".zip", ".7z"
// or ".rar" that is longer than the ending.
bool is_archive_name(std::string_view name);

// `extracting`: the download ids the running extraction works on, empty when none runs. Jobs still
// waiting in the queue do not count.
bool is_being_extracted(std::span<const std::uint64_t> extracting, std::uint64_t id);

// A torrent is in use while an action works on it or a claim holds it. The two collections are changed
// by torrent tasks on other threads; each is read under its own lock, never both locks at once.
template <class Working, class Claims>
bool torrent_in_use(std::mutex& working_lock, const Working& working, std::mutex& claims_lock,
                    const Claims& claims, const std::string& key) {
    {
        std::lock_guard lock(working_lock);
        if (working.contains(key)) return true;
    }
    std::lock_guard lock(claims_lock);
    return claims.contains(key);
}

}  // namespace kzo::app

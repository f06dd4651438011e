/*
 * Passes a check's outcome between threads under one mutex, and fills the window's opening values
 * from a download.
 */
#include "app/core/view/jobs/checksum_records.hpp"

#include <utility>

#include "engine/part/checksum.hpp"

namespace kzo::app {

ChecksumCheck::Outcome ChecksumCheck::outcome() const {
    std::lock_guard lock(mutex_);
    // The copy is made before the lock is released, so finish() cannot replace the digest halfway
    // through.
    return outcome_;
}

void ChecksumCheck::finish(Outcome outcome) {
    std::lock_guard lock(mutex_);
    outcome_ = std::move(outcome);
}

ChecksumSeed checksum_state(const model::Item& item) {
    ChecksumSeed seed;
    seed.id = item.id;
    // The digits alone: their count names the algorithm again.
    if (item.checksum) seed.expected = engine::to_hex(item.checksum->value);
    if (item.status == model::DownloadStatus::Complete) seed.file = item.dest;
    return seed;
}

}  // namespace kzo::app

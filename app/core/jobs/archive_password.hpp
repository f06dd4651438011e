#pragma once
// The user's answer to the archive password prompt: the extraction parked for a password is taken out in
// every case; a typed password sends it back to the front of the extraction queue with that password alone
// (a wrong one brings the prompt back marked wrong), "Remember it" keeps a password that works among the
// saved ones. Window thread, once, in the frame the prompt ends.

#include <optional>

#include "app/core/jobs/extraction_queue.hpp"

namespace kzo::app {

// None: the user cancelled, the extraction is given up. An answer with nothing parked changes nothing; a
// job whose archive was queued again meanwhile is dropped, the queued one runs unchanged.
void answer_archive_password(ExtractionQueue& queue, std::optional<ArchivePasswordAnswer> answer);

}  // namespace kzo::app

#pragma once
// A notice from a thread that holds no reference to the window (upkeep/worker_notices.hpp queues them), as
// the intake shows it: a notice like any other.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "app/core/ports/app_face.hpp"
#include "model/hash.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::app {

// A checksum check's end, told once its window has gone: what was checked, and whether the file matched
// or why it could not be read. Worded where the notice is shown (upkeep/notices.hpp).
struct ChecksumFinding {
    std::filesystem::path file;  // its name is shown
    model::HashAlgo algo = model::HashAlgo::Sha256;
    std::variant<bool, platform::IoError> found;  // matched, or the read's failure

    bool operator==(const ChecksumFinding&) const = default;
};

using WorkerNotice = Notice;

}  // namespace kzo::app

#pragma once
// Why a resume side file gave no state, as the reader found it: the file not read (the system's error), text
// the JSON reader refused as a document or as a state (its words), a version this program does not read, or
// parts that do not fit together. The side file's path comes first when it is worded, in English for the log
// (`fmt_resume_state_error`, engine/failure/failure_texts.hpp) and in the interface language where a
// download's failure shows it. A plain value, below the side file's reader (engine/part/resume_state.hpp).

#include <cstdint>
#include <filesystem>
#include <optional>

#include "json/error.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::engine {

enum class ResumeStateFault { Unread, Unparsed, UnsupportedVersion, PartsOverlap, PartsPastEnd };

struct ResumeStateError {
    std::filesystem::path side_file;
    ResumeStateFault fault = ResumeStateFault::Unread;
    std::optional<platform::IoError> io;  // Unread
    std::optional<json::Error> json;      // Unparsed
    std::uint64_t version = 0;            // UnsupportedVersion

    bool operator==(const ResumeStateError&) const = default;
};

}  // namespace kzo::engine

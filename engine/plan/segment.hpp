#pragma once
// One range of a file and how far it is written.

#include <cstdint>

namespace kzo::engine {

// [start, end) of the file, written from start up to `written` (an absolute position). A download of
// unknown size has one segment whose end follows `written`.
struct Segment {
    std::uint64_t start = 0;
    std::uint64_t written = 0;
    std::uint64_t end = 0;

    std::uint64_t done() const { return written - start; }
    std::uint64_t remaining() const { return end - written; }
    bool complete() const { return written == end; }
    bool operator==(const Segment&) const = default;
};

}  // namespace kzo::engine

#pragma once
// What a download has learnt of its file from the server: its size, its validators and whether ranges
// work. One home that the planning, the connections, the shared state and the resume state read; a later
// answer is held against it with `contradicts`.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/net/http/request.hpp"
#include "engine/plan/planner.hpp"
#include "engine/request/running.hpp"

namespace kzo::engine {

struct FileFacts {
    std::optional<std::uint64_t> size;
    Validators validators;
    RangeSupport ranges = RangeSupport::Unknown;
};

// What one answer says of the file; a fact it does not give is none.
struct AnswerFacts {
    std::optional<std::uint64_t> size;
    Validators validators;
};

// The validators an answer carries (ETag, Last-Modified).
Validators validators_of(const net::HeaderPairs& headers);

// The answer describes another file than the one known: a size, an ETag or (unless ignored) a modification
// time that both sides give and that differ. A fact only one side gives contradicts nothing.
bool contradicts(const FileFacts& known, const AnswerFacts& answer, bool ignore_mtime);

// What an If-Range header may carry: a strong ETag, else the modification time; none without either.
std::optional<std::string> if_range_validator(const Validators& validators);

}  // namespace kzo::engine

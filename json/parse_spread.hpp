#pragma once
// Reading a document whose top-level object holds one long array, its elements handed over one by one as
// they are read, on several threads at once: a long list is never held as a whole tree, and its elements are
// turned into records while their bytes are still in the cache.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "json/reader.hpp"
#include "json/value.hpp"

namespace kzo::json {

// The array is read in stretches by `threads` threads, each from a line start that looks like one of its
// elements; a stretch counts only from a start the stretch before it reached on the array's own level. Only
// when at least `from_bytes` bytes are left at the array.
struct SpreadOptions {
    std::size_t threads = 1;
    std::size_t from_bytes = 4 << 20;
};

// Given each element of the array, in text order within its stretch; `stretch` is below the threads asked
// for, and never two threads at once for one stretch (different stretches at the same time). False
// fails the whole read.
using ElementSink = std::function<bool(std::size_t stretch, Value&& element)>;

// Called on the reading thread when the elements handed over for a stretch so far are not the array's (its
// start proved not to be one of the array's elements): they are forgotten.
using StretchDrop = std::function<void(std::size_t stretch)>;

// As parse(), except that when the value is an object, the elements of its member `key` (when that member is
// an array) go to `sink` and the member is left an empty array. The elements of stretch 0, then 1, 2, ... are
// the array's in order; the same texts pass and fail as with parse(). A failure carries no text: the caller
// reads the text again with parse() for the exact error (an element the sink refused fails only here).
std::optional<Value> parse_spread(std::string_view text, const ParseOptions& options, std::string_view key,
                                  const ElementSink& sink, const StretchDrop& drop,
                                  const SpreadOptions& spread = {});

}  // namespace kzo::json

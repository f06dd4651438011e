#pragma once
// Where a start's file goes, as the core asks it: a look-up beside the loop whose answers each pass applies,
// or the plain choice at once. Called on the owning thread. The default has no look-up.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "model/item.hpp"

namespace kzo::app {

class PlacePort {
  public:
    virtual ~PlacePort() = default;

    // Whether a look-up answers later; without one, a start whose file another download names takes the
    // free name beside it at once.
    virtual bool has_place_lookup() const { return false; }
    virtual void start_place_lookup(std::uint64_t /*id*/) {}
    // Each pass: the answers are applied and the starts that waited for them run.
    virtual void collect_place_answers() {}
};

}  // namespace kzo::app

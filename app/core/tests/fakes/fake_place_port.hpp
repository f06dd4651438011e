#pragma once
// The file place port with the look-up a test sets: set, there is a look-up and it is told each start.

#include <cstdint>
#include <functional>

#include "app/core/ports/place_port.hpp"

namespace kzo::app::testing {

class FakePlacePort final : public PlacePort {
  public:
    struct Calls {
        std::function<void(std::uint64_t id)> start_place_lookup;
    };
    Calls on;

    bool has_place_lookup() const override { return static_cast<bool>(on.start_place_lookup); }
    void start_place_lookup(std::uint64_t id) override {
        if (on.start_place_lookup) on.start_place_lookup(id);
    }
};

}  // namespace kzo::app::testing

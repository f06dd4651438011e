#pragma once
// The hand-over from the window's start to the program's core: the start leaves what it made in a take-once
// cell, and the core is made from it once the first window exists. The cell is empty afterwards, so a second
// creation is refused with a text and changes nothing. Window thread only.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/main/start/loop_core.hpp"

namespace kzo::window {

inline constexpr std::string_view kAppAlreadyMade = "the app was already made";

// What the start made, until the core takes it.
class StartCell {
  public:
    explicit StartCell(LoopCoreParts parts) : parts_(std::move(parts)) {}
    std::optional<LoopCoreParts> take() {
        std::optional<LoopCoreParts> taken = std::move(parts_);
        parts_.reset();
        return taken;
    }

  private:
    std::optional<LoopCoreParts> parts_;
};

// `core` built from the cell's parts; kAppAlreadyMade when they were taken before.
std::expected<void, std::string> make_app(StartCell& cell, LoopCore& core);

}  // namespace kzo::window

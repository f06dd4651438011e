/*
 * Builds the core from the cell's parts, or returns an error without touching the core once they
 * are gone.
 */
#include "app/window/main/start/app_creator.hpp"

namespace kzo::window {

std::expected<void, std::string> make_app(StartCell& cell, LoopCore& core) {
    std::optional<LoopCoreParts> parts = cell.take();
    if (!parts) return std::unexpected(std::string(kAppAlreadyMade));
    core.build(std::move(*parts));
    return {};
}

}  // namespace kzo::window

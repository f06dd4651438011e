/*
 * Finds a helper program's path, giving nothing when there is no tools folder or the search finds
 * no helper.
 */
#include "app/core/intake/lookup_state.hpp"

#include "tools/helpers/finders.hpp"

namespace kzo::app {

std::optional<std::filesystem::path> find_helper_program(tools::ToolKind kind) {
    auto tools = tools::tools_dir();
    if (!tools) return std::nullopt;
    auto found = tools::find_helper(*tools, kind);
    if (!found) return std::nullopt;
    return found->exe;
}

}  // namespace kzo::app

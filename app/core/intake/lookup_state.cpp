#include "app/core/intake/lookup_state.hpp"

#include "tools/helpers/finders.hpp"

namespace kzo::app {

std::string lookup_failure_text(const LookupFailure& failure) {
    if (const auto* run = std::get_if<tools::ProcError>(&failure)) return tools::fmt_proc_error(*run);
    return platform::thread_start_failure_text(std::get<platform::ThreadStartFailure>(failure));
}

std::optional<std::filesystem::path> find_helper_program(tools::ToolKind kind) {
    auto tools = tools::tools_dir();
    if (!tools) return std::nullopt;
    auto found = tools::find_helper(*tools, kind);
    if (!found) return std::nullopt;
    return found->exe;
}

}  // namespace kzo::app

#pragma once
// The resume state of a download found at start, taking over the side files of the program's old name.

#include <filesystem>
#include <optional>

#include "engine/part/resume_state.hpp"

namespace kzo::engine {

// When "<target>.quorbel.json" is there and neither "<target>.kzo.json" nor "<target>.kzo.part" is, the
// old files take the new names, the part file first (a failure there moves nothing else). Then the state
// of "<target>.kzo.json" is read. Every failure is silent: none.
std::optional<ResumeState> load_resume_state(const std::filesystem::path& target);

}  // namespace kzo::engine

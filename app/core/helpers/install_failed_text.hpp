#pragma once
// The sentence the video and gallery windows show for a helper their install could not fetch.

#include <string>
#include <string_view>

#include "app/core/view/jobs/install_failure.hpp"

namespace kzo::app {

// "{what} could not be installed: {error}", in the interface language.
std::string install_failed_text(std::string_view what, const InstallFailure& failure);

}  // namespace kzo::app

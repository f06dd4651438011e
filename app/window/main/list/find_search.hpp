#pragma once
// One search of Find file: what to look for and where (kept with the list's commands below the windows).

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

using app::FindSearch;

}  // namespace kzo::window

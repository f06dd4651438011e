#pragma once
// One search of Find file: what to look for and where (kept with the list's commands below the windows).

#include "app/core/view/list.hpp"

namespace kzo::ui {

using app::FindSearch;

}  // namespace kzo::ui

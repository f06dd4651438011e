#pragma once
// What the window reads of the desktop: whether the user is busy, so the program's own pop-ups wait.

#include "app/core/view/desktop/busy_state.hpp"

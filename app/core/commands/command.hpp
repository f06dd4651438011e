#pragma once
// The command record and its rules live in the view layer, where the window reads them.

#include "app/core/view/commands.hpp"

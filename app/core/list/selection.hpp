#pragma once
// The list's selection lives in the view layer, where the window reads it.

#include "app/core/view/list.hpp"

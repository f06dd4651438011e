#pragma once
// Its records live in the view layer, where the window reads them.

#include "app/core/view/torrents.hpp"

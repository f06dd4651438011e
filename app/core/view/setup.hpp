#pragma once
// The set-up windows' rules that do not draw: the extension page's browser rows.

#include "app/core/view/setup/extension_rows.hpp"

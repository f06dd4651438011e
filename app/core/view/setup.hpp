#pragma once
// The set-up windows' rules that do not draw: the extension page's browser rows, the browser test's
// checklist, and what the program says of itself (its version, build and sites).

#include "app/core/view/setup/about_facts.hpp"
#include "app/core/view/setup/browser_test.hpp"
#include "app/core/view/setup/extension_rows.hpp"
#include "app/core/view/setup/integration_failure.hpp"
#include "app/core/view/setup/integration_lines.hpp"

#pragma once
// The set-up windows' rules that do not draw: the first start's questions, the helpers found, the extension
// page's state and browser rows, the browser test's checklist, what the program says of itself (its
// version, build and sites), and the program update's records: a check's answer, an install's outcome or
// failure, and the job the update window follows.

#include "app/core/view/setup/about_facts.hpp"
#include "app/core/view/setup/browser_test.hpp"
#include "app/core/view/setup/extension_page.hpp"
#include "app/core/view/setup/extension_rows.hpp"
#include "app/core/view/setup/first_start_need.hpp"
#include "app/core/view/setup/helper_presence.hpp"
#include "app/core/view/setup/integration_failure.hpp"
#include "app/core/view/setup/integration_lines.hpp"
#include "app/core/view/setup/update_failure.hpp"
#include "app/core/view/setup/update_records.hpp"

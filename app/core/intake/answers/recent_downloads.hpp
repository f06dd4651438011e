#pragma once
// The browser panel's recent downloads: the list it shows (searched, filtered, newest first, with the
// presence of finished files) and the actions of its buttons on one download. Neither answer is guarded by
// the automation switch: the panel's host is the program's own.

#include <optional>
#include <string>

#include "app/core/intake/panel/panel_files.hpp"
#include "ipc/request.hpp"

namespace kzo::app {

struct CommandContext;
struct IntakeState;

// True when KZO_TEST_ACTIVE is in the environment; read once.
bool panel_test_run();

// One JSON line each.
std::string answer_recent_downloads(IntakeState& intake, const CommandContext& cmd,
                                    const ipc::RecentAsk& ask);
std::string answer_recent_action(IntakeState& intake, const CommandContext& cmd, const ipc::RecentAct& act);

}  // namespace kzo::app

#pragma once
// The browser panel's recent downloads: the list it shows (searched, filtered, newest first, with the
// presence of finished files) and the actions of its buttons on one download. Neither answer is guarded by
// the automation switch: the panel's host is the program's own.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/intake/panel/panel_files.hpp"
#include "app/core/ports/desktop_port.hpp"
#include "ipc/request.hpp"

namespace kzo::model {
struct Settings;
}  // namespace kzo::model

namespace kzo::platform {
class Runtime;
}  // namespace kzo::platform

namespace kzo::app {

struct IntakeState;
struct Starter;
struct Store;
struct Tell;

// True when KZO_TEST_ACTIVE is in the environment; read once.
bool panel_test_run();

// The key of a file name's type for the panel's pictures: its extension of 1 to 16 bytes in lower case, else
// "_".
std::string panel_icon_key(std::string_view file_name);

// One JSON line each. With `icons` every row names its key and the answer carries the pictures that are
// ready and that the panel does not have yet (the rest are asked for and come in a later answer).
std::string answer_recent_downloads(IntakeState& intake, const Store& store, const model::Settings& settings,
                                    const std::shared_ptr<platform::Runtime>& runtime,
                                    const ipc::RecentAsk& ask, const BrowserIcons& icons = {});
std::string answer_recent_action(IntakeState& intake, const Starter& st, const Tell& tell,
                                 const ipc::RecentAct& act);

}  // namespace kzo::app

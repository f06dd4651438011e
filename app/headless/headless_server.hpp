#pragma once
// The program as a server without a window: it holds the data folder, serves its IPC channel and drives
// the application object from a loop of its own until SIGINT or SIGTERM, then saves the list and stops.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_error.hpp"

namespace kzo::headless {

// The value of option `name` ("--name value" or "--name=value", first one wins), else the variable's.
// A value blank after trimming is none, and a blank option does not fall back to the variable.
std::optional<std::string> arg_value(const std::vector<std::string>& arguments, std::string_view name,
                                     const char* variable);

// The advice for a folder that belongs to another user; empty for every other failure.
std::string folder_permission_hint(const platform::IoError& failure);

// The headless run from start to stop; the process's exit status.
int run_headless(const std::vector<std::string>& arguments);

}  // namespace kzo::headless

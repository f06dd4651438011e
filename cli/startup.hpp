#pragma once
// Program entry helpers: the mode switch of the first argument, and the command-line mode's own start-up
// work that does not need the settings.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/settings.hpp"

namespace kzo::cli {

struct CliSwitch {
    std::optional<std::uint32_t> launcher_pid;  // none for "--cli" alone
};

// "--cli" exactly, or "--cli=" and an unsigned 32-bit decimal ("+" allowed). Anything else: none.
std::optional<CliSwitch> parse_cli_switch(std::string_view first_argument);

// True when the arguments after the mode switch parse as `get` or `resume`, the two commands that download
// here and so wait for the browser identity; a parse that fails waits for nothing (its error comes later).
bool waits_for_default_browser(const std::vector<std::string>& arguments);

// Ends this process with status 1 as soon as the launcher with that id ends (a pidfd watch on a thread
// of its own). False when there is nothing to watch (no such process).
bool watch_launcher(std::uint32_t pid);

// Fetches the proxy script that applies before the command runs: the one the settings name when their proxy
// is a script, else the system's when the settings take the system's proxy. The text waits in the process's
// script table for the proxy choice; a failed fetch is said on `err` and the system's proxy settings apply.
// `fetch` gives a script's text or why it could not (it runs where the published adapter binding applies).
// The script, or none.
using PacFetch = std::function<std::expected<std::string, std::string>(const std::string& address)>;
std::optional<std::string> fetch_pac_at_start(const model::Settings& settings, const PacFetch& fetch,
                                              std::ostream& err);

}  // namespace kzo::cli

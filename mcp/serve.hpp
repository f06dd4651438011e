#pragma once
// The program around the protocol: its argument modes, the runtime, standard input and output.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mcp/catalogue.hpp"

namespace kzo::mcp {

inline constexpr std::string_view kVersionText = "kivodownloadmanager-mcp 1.0.1\n";
// The answer to --help, naming the setup page of the help the program installs.
std::string help_text();

// Every input schema must describe an object; the fault otherwise.
std::optional<std::string> check_input_schemas(const ToolServer& server);

// The request sender of the program: the IPC client with no id and a 3-second answer time-out.
std::shared_ptr<const RequestSender> program_request_sender();

// Serves one connection on file descriptors `in` and `out`; the exit status (failures told on `err`).
int serve_connection(ToolServer& server, int in, int out, int err);

// The whole program: arguments without the program name.
int mcp_main(const std::vector<std::string>& args);

}  // namespace kzo::mcp

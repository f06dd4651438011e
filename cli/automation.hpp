#pragma once
// The subcommands that send one request to the running program and print what comes back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/dispatch.hpp"
#include "ipc/request.hpp"

namespace kzo::cli {

// Sends, prints the answer as it comes, and fails with Reported on an ErrorAnswer. The IPC layer's
// plain words ("gone", "denied", "busy", "too-large", "timeout") are printed too and are no failure.
CommandOutcome send_automation_request(const ipc::IpcRequest& request, CommandIo& io);
CommandOutcome send_download_action(const std::string& action, const std::vector<std::uint64_t>& ids,
                                    CommandIo& io);
std::expected<ipc::IpcRequest, CommandFailure> build_add_request(const Add& add, CommandIo& io);
CommandOutcome print_status(const Status& status, CommandIo& io);
CommandOutcome send_pair_request(bool json, CommandIo& io);
// start-queue / stop-queue: `--queue` wins over the positional name.
ipc::IpcRequest queue_request(const std::string& action, const std::optional<std::string>& queue,
                              const std::optional<std::string>& name);

}  // namespace kzo::cli

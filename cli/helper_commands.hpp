#pragma once
// The helper-program commands: install-ytdlp, install-ffmpeg, install-gallery-dl, install-js-runtime and
// update-helpers, each on this process's own runtime against the built-in release sources (or a test run's).

#include "cli/dispatch.hpp"

namespace kzo::cli {

struct CliNetwork;

// Each downloads with the run's network, the command's own proxy over it.
CommandOutcome run_install_helper(int tag, const std::optional<ProxyChoice>& proxy, const CliNetwork& network,
                                  bool json, CommandIo& io);
CommandOutcome run_update_helpers(const std::optional<ProxyChoice>& proxy, const CliNetwork& network,
                                  bool json, CommandIo& io);

}  // namespace kzo::cli

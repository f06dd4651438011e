#pragma once
// Program entry helpers: the mode switch of the first argument, and the command-line mode's own start-up
// work that does not need the settings.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/definition.hpp"

namespace kzo::cli {

struct CliSwitch {
    std::optional<std::uint32_t> launcher_pid;  // none for "--cli" alone
};

// "--cli" exactly, or "--cli=" and an unsigned 32-bit decimal ("+" allowed). Anything else: none.
std::optional<CliSwitch> parse_cli_switch(std::string_view first_argument);

// True when the arguments after the mode switch parse as `get` or `resume`, the two commands that download
// here and so wait for the browser identity; a parse that fails waits for nothing (its error comes later).
bool waits_for_default_browser(const std::vector<std::string>& arguments);
bool waits_for_default_browser(const ParsedCommandLine& cli);

// True unless the arguments parse as a command that only talks to the running program or reads local files
// (the automation commands, torrent-create), or do not parse: those never wait for a proxy
// script to be fetched.
bool reaches_the_network(const std::vector<std::string>& arguments);
bool reaches_the_network(const ParsedCommandLine& cli);

// True when the arguments parsed as a command the running program carries out and answers (the automation
// commands: status, pause .. api): its output is the program's answer or a failure text, and it reads no
// setting but the language of those texts.
bool hands_to_running_program(const ParsedCommandLine& cli);

// Ends this process with status 1 as soon as the launcher with that id ends (a pidfd watch on a thread
// of its own), while the watch is kept; dropping it stops the thread and joins it.
class LauncherWatch {
  public:
    LauncherWatch(LauncherWatch&&) = delete;
    LauncherWatch& operator=(LauncherWatch&&) = delete;
    ~LauncherWatch();

  private:
    friend std::unique_ptr<LauncherWatch> watch_launcher(std::uint32_t pid);
    LauncherWatch(int pid_fd, int stop_fd);
    int pid_fd_;
    int stop_fd_;
    std::thread thread_;
};

// None when there is nothing to watch (no such process, or no thread to watch it on).
std::unique_ptr<LauncherWatch> watch_launcher(std::uint32_t pid);

}  // namespace kzo::cli

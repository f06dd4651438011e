#include "cli/startup.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>
#include <type_traits>
#include <variant>

#include "cli/definition.hpp"
#include "cli/value_parsers.hpp"

namespace kzo::cli {

std::optional<CliSwitch> parse_cli_switch(std::string_view first_argument) {
    if (first_argument == "--cli") return CliSwitch{};
    constexpr std::string_view prefix = "--cli=";
    if (!first_argument.starts_with(prefix)) return std::nullopt;
    auto n = parse_count_arg(first_argument.substr(prefix.size()));
    if (!n || *n > 0xFFFFFFFFu) return std::nullopt;
    return CliSwitch{static_cast<std::uint32_t>(*n)};
}

bool waits_for_default_browser(const std::vector<std::string>& arguments) {
    return waits_for_default_browser(parse_command_line(arguments));
}

bool waits_for_default_browser(const ParsedCommandLine& cli) {
    return cli && (std::holds_alternative<Get>(cli->command) || std::holds_alternative<Resume>(cli->command));
}

bool reaches_the_network(const std::vector<std::string>& arguments) {
    return reaches_the_network(parse_command_line(arguments));
}

bool reaches_the_network(const ParsedCommandLine& cli) {
    if (!cli) return false;
    return !hands_to_running_program(cli) && !std::holds_alternative<TorrentCreate>(cli->command);
}

bool hands_to_running_program(const ParsedCommandLine& cli) {
    if (!cli) return false;
    return std::visit(
        [](const auto& command) {
            using C = std::decay_t<decltype(command)>;
            return std::is_same_v<C, Status> || std::is_same_v<C, Pause> || std::is_same_v<C, Start> ||
                   std::is_same_v<C, Remove> || std::is_same_v<C, Delete> || std::is_same_v<C, Add> ||
                   std::is_same_v<C, StartQueue> || std::is_same_v<C, StopQueue> || std::is_same_v<C, Pair> ||
                   std::is_same_v<C, Api>;
        },
        cli->command);
}

bool watch_launcher(std::uint32_t pid) {
    long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
    if (fd < 0) return false;
    // The command stops where it is: nothing is saved, as when the console goes away.
    std::thread([fd] {
        pollfd p{static_cast<int>(fd), POLLIN, 0};
        while (::poll(&p, 1, -1) < 0) {
        }
        ::_exit(1);
    }).detach();
    return true;
}

}  // namespace kzo::cli

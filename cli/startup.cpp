/*
 * Reads the mode switch, sorts parsed commands by what start-up has to wait for, and ties this
 * process to its launcher. The predicates come in pairs where raw arguments are accepted too: that
 * overload parses and passes the result on. The launcher watch polls two descriptors on its own
 * thread, one for the launcher process and one through which the destructor asks the thread to
 * end.
 */
#include "cli/startup.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <type_traits>
#include <variant>

#include "cli/definition.hpp"
#include "cli/value_parsers.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::cli {

std::optional<CliSwitch> parse_cli_switch(std::string_view first_argument) {
    if (first_argument == "--cli") return CliSwitch{};
    constexpr std::string_view prefix = "--cli=";
    if (!first_argument.starts_with(prefix)) return std::nullopt;
    auto n = parse_count_arg(first_argument.substr(prefix.size()));
    // The range check has to come before the cast, which would cut a larger count down to another
    // process id: 4294967297 would become 1.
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
    // hands_to_running_program answers false for a failed parse as well, so without this check the
    // next line would read a command that is not there.
    if (!cli) return false;
    return !hands_to_running_program(cli) && !std::holds_alternative<TorrentCreate>(cli->command);
}

bool hands_to_running_program(const ParsedCommandLine& cli) {
    if (!cli) return false;
    return std::visit(
        [](const auto& command) {
            using C = std::decay_t<decltype(command)>;
            // A new command that the running program answers has to be added to this list, or
            // reaches_the_network counts it as using the network.
            return std::is_same_v<C, Status> || std::is_same_v<C, Pause> || std::is_same_v<C, Start> ||
                   std::is_same_v<C, Remove> || std::is_same_v<C, Delete> || std::is_same_v<C, Add> ||
                   std::is_same_v<C, StartQueue> || std::is_same_v<C, StopQueue> || std::is_same_v<C, Pair> ||
                   std::is_same_v<C, Api>;
        },
        cli->command);
}

LauncherWatch::LauncherWatch(int pid_fd, int stop_fd) : pid_fd_(pid_fd), stop_fd_(stop_fd) {
    thread_ = std::thread([pid_fd, stop_fd] {
        platform::set_thread_name("launcher watch");
        // A pidfd becomes readable when its process ends. If both descriptors are ready, the stop
        // request wins and this process lives on.
        pollfd p[2] = {{pid_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        while (::poll(p, 2, -1) < 0) {
        }
        // The command stops where it is: nothing is saved, as when the console goes away.
        if ((p[0].revents & POLLIN) != 0 && (p[1].revents & POLLIN) == 0) ::_exit(1);
    });
}

LauncherWatch::~LauncherWatch() {
    const std::uint64_t one = 1;
    // Wake, join, then close: if closed earlier, the descriptors could still be polled after their
    // numbers had been reused.
    while (::write(stop_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
    ::close(stop_fd_);
    ::close(pid_fd_);
}

std::unique_ptr<LauncherWatch> watch_launcher(std::uint32_t pid) {
    const long pid_fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
    if (pid_fd < 0) return nullptr;
    const int stop_fd = ::eventfd(0, EFD_CLOEXEC);
    if (stop_fd < 0) {
        ::close(static_cast<int>(pid_fd));
        return nullptr;
    }
    // When the thread cannot start, the constructor throws and the destructor does not run, so
    // both descriptors are closed here.
    try {
        return std::unique_ptr<LauncherWatch>(new LauncherWatch(static_cast<int>(pid_fd), stop_fd));
    } catch (const std::system_error&) {
        ::close(stop_fd);
        ::close(static_cast<int>(pid_fd));
        return nullptr;
    }
}

}  // namespace kzo::cli

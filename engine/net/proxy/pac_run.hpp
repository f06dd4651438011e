#pragma once
// Running one proxy auto-config script for one address, in the runner child program. The child has no I/O
// of its own: its host lookups come back here and are answered by the operating system's resolver (not the
// user's DNS choice), or by the caller's. The run ends at a deadline of 2 seconds, moved later by the time
// the lookups took, never past 32 seconds; the child is killed then.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/addresses/proxy_error.hpp"

namespace kzo::net {

// The addresses of a host as text (IPv4 and IPv6, in the resolver's order); empty when it has none.
using PacResolve = std::function<std::vector<std::string>(const std::string& host)>;

inline constexpr std::chrono::milliseconds kPacDeadline{2000};
inline constexpr std::chrono::milliseconds kPacLookupAllowance{30000};

struct PacRunOptions {
    // Lookups of dnsResolve, isResolvable, isInNet and the Ex variants; none: the operating system's
    // resolver, waited for until the run's last moment.
    PacResolve resolve;
    // The computer's addresses, best first (myIpAddress takes the first IPv4 one); none: the address of
    // the route toward 192.0.2.1, else the first adapter's, else 127.0.0.1.
    std::function<std::vector<std::string>()> my_addresses;
    // The runner program; none: kivodownloadmanager-pac beside the running program.
    std::optional<std::filesystem::path> runner;
    std::chrono::milliseconds deadline = kPacDeadline;
    std::chrono::milliseconds lookup_allowance = kPacLookupAllowance;
    // For tests: the script's notion of now, and its time zone (else ours).
    std::optional<std::chrono::system_clock::time_point> clock;
    std::optional<std::string> time_zone;
};

// What FindProxyForURL(address, host) returned, as text.
std::expected<std::string, PacError> run_pac_script(std::string_view script, std::string_view address,
                                                    std::string_view host, const PacRunOptions& options);

// The computer's own addresses as myIpAddress sees them without a caller's list.
std::vector<std::string> pac_local_addresses();

// The runner of runs whose options name none: the one set here, else kivodownloadmanager-pac beside the
// running program. Set it where the program lives apart from its runner (test programs); none: back to
// the default.
std::filesystem::path default_pac_runner();
void use_pac_runner(std::optional<std::filesystem::path> runner);

}  // namespace kzo::net

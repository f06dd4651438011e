#include "testing/netns.hpp"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testing/installed.hpp"

namespace kzo::testing {

namespace {

// Function-local, so a static initializer of another file may call in first.
struct LabState {
    std::optional<std::string> unavailable =
        std::string("the test binary did not ask for a network namespace");
    bool entered = false;
};
LabState& state() {
    static LabState s;
    return s;
}

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// What a command printed (both streams) when it failed, for the reason a test gives; none when it worked.
std::optional<std::string> failure_of(const std::string& command) {
    std::string printed;
    if (FILE* out = popen((command + " 2>&1").c_str(), "r")) {
        char chunk[512];
        while (std::size_t n = std::fread(chunk, 1, sizeof chunk, out)) printed.append(chunk, n);
        if (pclose(out) == 0) return std::nullopt;
    }
    while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r')) printed.pop_back();
    return command + ": " + (printed.empty() ? "failed" : printed);
}

// Namespace names are one folder (/run/netns) for the whole machine, and pids wrap (32768 here) many times
// in a test run, so a name carries the full pid and this process's start time: a namespace left by a killed
// test can never be taken for ours.
std::string unique_name(const char* kind) {
    static const auto started = std::chrono::steady_clock::now().time_since_epoch().count();
    static std::atomic<int> counter{0};
    return std::string("kzo") + kind + std::to_string(getpid()) + "-" + std::to_string(started % 1000000007) +
           "-" + std::to_string(counter++);
}

}  // namespace

void enter_fresh_network_namespace() {
    auto& [unavailable, entered] = state();
    if (entered) return;
    entered = true;
    if (geteuid() != 0) {
        unavailable = "network namespaces for the torrent peers need root";
        return;
    }
    if (!program_installed("/usr/sbin/ip") && !program_installed("/sbin/ip")) {
        unavailable = "iproute2 is not installed (/usr/sbin/ip)";
        return;
    }
    if (unshare(CLONE_NEWNET) != 0) {
        unavailable = std::string("cannot make a network namespace: ") + std::strerror(errno);
        return;
    }
    if (!run("ip link set lo up")) {
        unavailable = "the new namespace's loopback did not come up";
        return;
    }
    unavailable.reset();
}

std::optional<std::string> netns_unavailable() {
    return state().unavailable;
}

std::expected<std::unique_ptr<NetLab>, std::string> NetLab::create() {
    if (auto why = netns_unavailable()) return std::unexpected(*why);
    std::unique_ptr<NetLab> lab(new NetLab);
    static std::atomic<int> bridges{0};
    lab->bridge_ = "kzb" + std::to_string(getpid() % 100000) + "-" + std::to_string(bridges++);
    const std::string b = lab->bridge_;
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:6b:7a:%02x:%02x:%02x", (getpid() >> 8) & 0xff, getpid() & 0xff,
                  (bridges.load() - 1) & 0xff);
    lab->bridge_address_ = mac;
    const bool ok = run("ip link add " + b + " type bridge") && run("ip link set " + b + " up") &&
                    run("ip addr add 192.0.2.1/24 dev " + b) && run("ip addr add 198.51.100.1/24 dev " + b) &&
                    run("ip addr add 203.0.113.1/24 dev " + b) &&
                    run("ip -6 addr add 2001:db8::1/32 dev " + b + " nodad");
    if (!ok) return std::unexpected("could not make the lab's bridge (veth or bridge support missing)");
    return lab;
}

NetLab::~NetLab() {
    for (const auto& ns : namespaces_) {
        run("ip netns pids " + ns + " | xargs -r kill -9");
        run("ip netns del " + ns);
        std::error_code ec;
        std::filesystem::remove_all("/etc/netns/" + ns, ec);
    }
    run("ip link del " + bridge_);
}

std::expected<std::string, std::string> NetLab::add_host(const std::vector<std::string>& addresses,
                                                         const std::string& hosts) {
    // Several test processes that make their first namespace at once race inside `ip netns add` (each turns
    // /run/netns into a mount point and one can lose its file under the other's mount); another name and
    // another try then succeed.
    std::string ns;
    std::optional<std::string> failed;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
        ns = unique_name("h");
        failed = failure_of("ip netns add " + ns);
        if (!failed) break;
        run("ip netns del " + ns);
    }
    if (failed) return std::unexpected(*failed);
    namespaces_.push_back(ns);
    static std::atomic<int> links{0};
    const std::string outer = "kzv" + std::to_string(getpid() % 100000) + "x" + std::to_string(links++);
    const std::string exec = "ip netns exec " + ns + " ";
    bool ok = run("ip link add " + outer + " type veth peer name eth0 netns " + ns) &&
              run("ip link set " + outer + " master " + bridge_) && run("ip link set " + outer + " up") &&
              run(exec + "ip link set lo up") && run(exec + "ip link set eth0 up");
    // A bridge left to itself takes the lowest hardware address of its ports, so a host joining later can
    // change the lab's own; the hosts that knew the old one then send our replies nowhere until their
    // neighbour entries age (a peer that answers only after minutes). A set address stays. Set only once a
    // port gives the bridge its carrier: a bridge without ports and with a set address counts as down.
    if (namespaces_.size() == 1) ok = ok && run("ip link set " + bridge_ + " address " + bridge_address_);
    for (const auto& a : addresses) {
        const bool v6 = a.find(':') != std::string::npos;
        ok = ok &&
             run(exec + "ip " + (v6 ? "-6 " : "") + "addr add " + a + " dev eth0" + (v6 ? " nodad" : ""));
    }
    for (const char* range : {"192.0.2.0/24", "198.51.100.0/24", "203.0.113.0/24"})
        run(exec + "ip route add " + range + " dev eth0");
    run(exec + "ip -6 route add 2001:db8::/32 dev eth0");
    if (!ok) return std::unexpected("could not join a namespace to the lab's bridge");
    if (!hosts.empty()) {
        std::filesystem::create_directories("/etc/netns/" + ns);
        std::ofstream("/etc/netns/" + ns + "/hosts") << hosts;
    }
    return ns;
}

bool NetLab::route_to(const std::string& range) {
    return run("ip route add " + range + " dev " + bridge_);
}

std::vector<std::string> NetLab::in_host(const std::string& ns, std::vector<std::string> argv) {
    std::vector<std::string> out = {"/usr/sbin/ip", "netns", "exec", ns};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

}  // namespace kzo::testing

#pragma once
// A small network of its own for the torrent tests: the test process moves into a fresh network namespace
// before its first thread starts, puts a bridge there on documentation addresses (192.0.2.0/24,
// 198.51.100.0/24, 203.0.113.0/24, 2001:db8::/32, all on-link), and each peer runs in a namespace of its own
// joined to that bridge. Nothing can leave the machine: no namespace has a route anywhere else.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/installed.hpp"

namespace kzo::testing {

// From a static initializer of the test binary: root moves into a fresh network namespace with its loopback
// up. Anything else leaves the process where it is and `netns_unavailable` says why.
void enter_fresh_network_namespace();
// Why the lab can't be made here; none when it can.
std::optional<std::string> netns_unavailable();

// The test namespace's own address on the bridge.
inline constexpr const char* kLabGateway = "192.0.2.1";

class NetLab {
  public:
    static std::expected<std::unique_ptr<NetLab>, std::string> create();
    NetLab(const NetLab&) = delete;
    NetLab& operator=(const NetLab&) = delete;
    ~NetLab();

    // A namespace on the bridge with these addresses ("198.51.100.10/24", "2001:db8::10/64"), its loopback
    // up and on-link routes to the lab's ranges; `hosts` becomes its /etc/hosts under `ip netns exec`.
    std::expected<std::string, std::string> add_host(const std::vector<std::string>& addresses,
                                                     const std::string& hosts = {});
    // A range the bridge also reaches on-link from the test namespace (the refused 198.18.0.0/15, say).
    bool route_to(const std::string& range);
    // The argument vector that runs `argv` inside the namespace.
    static std::vector<std::string> in_host(const std::string& ns, std::vector<std::string> argv);

  private:
    NetLab() = default;
    std::string bridge_;
    std::string bridge_address_;  // set once the first host joins
    std::vector<std::string> namespaces_;
};

}  // namespace kzo::testing

// Once at namespace scope in a test file: the binary enters its fresh network namespace from a static
// initializer, before the tests or any session start a thread.
#define KZO_IN_FRESH_NETWORK_NAMESPACE()                 \
    const bool kzo_in_fresh_network_namespace = [] {     \
        ::kzo::testing::enter_fresh_network_namespace(); \
        return true;                                     \
    }()

// Skips (or, with KZO_REQUIRE_SERVERS=1, fails) a test that needs the lab.
#define KZO_SKIP_WITHOUT_NETNS()                                                                 \
    if (auto kzo_why = ::kzo::testing::netns_unavailable(); !kzo_why) {                          \
    } else if (::kzo::testing::servers_required())                                               \
        GTEST_FAIL() << "network namespaces are required (KZO_REQUIRE_SERVERS=1): " << *kzo_why; \
    else                                                                                         \
        GTEST_SKIP() << *kzo_why

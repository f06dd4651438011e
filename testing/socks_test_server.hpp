#pragma once
// A SOCKS proxy for tests on loopback: SOCKS 4 and 4a, SOCKS 5 without a login or with user name and
// password (RFC 1929), CONNECT only. It records what each client asked for, signs clients in against the
// one login the test gives (dante can only check system accounts), and resolves names itself from a table
// the test fills, never through the system's DNS. Each connection runs on a thread of its own.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kzo::testing {

struct SocksLogin {
    std::string user;
    std::string password;
};

struct SocksOptions {
    // SOCKS 5 clients must sign in with this; none takes clients without a login. SOCKS 4 has no password:
    // its user id must then equal `user`.
    std::optional<SocksLogin> login;
    // Names the proxy resolves (SOCKS 4a, SOCKS 5 domain names); others are unreachable. IPv4 text values.
    std::map<std::string, std::string> names;
};

// One CONNECT as the proxy saw it.
struct SocksRequest {
    int version = 0;          // 4 or 5
    bool name_given = false;  // the client passed a host name (4a, or a SOCKS 5 domain address)
    std::string host;         // the name, or the IP address as text
    std::uint16_t port = 0;
    std::string user;                     // SOCKS 4 user id, or the SOCKS 5 user name
    std::optional<std::string> password;  // SOCKS 5 with a login only
    std::vector<int> methods;             // SOCKS 5 methods the client offered
    bool signed_in = false;               // the login (if any was asked for) was right
    bool connected = false;               // the proxy connected to the target and told the client so
};

class SocksTestServer {
  public:
    static std::expected<std::unique_ptr<SocksTestServer>, std::string> start(SocksOptions options = {});
    ~SocksTestServer();
    SocksTestServer(const SocksTestServer&) = delete;
    SocksTestServer& operator=(const SocksTestServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "<scheme>://127.0.0.1:<port>", with "user:password@" when given.
    std::string address(const std::string& scheme,
                        const std::optional<SocksLogin>& login = std::nullopt) const;
    // Every client's request so far, in the order they arrived (a request is recorded once its login step,
    // or for a refused login the refusal, is done).
    std::vector<SocksRequest> requests() const;
    // Closes every connection and waits for their threads; the destructor calls it.
    void stop();

  private:
    explicit SocksTestServer(SocksOptions options) : options_(std::move(options)) {}
    void accept_loop();
    void serve(int fd);
    void record(const SocksRequest& request);
    // One client connection: what it asked, whether that is recorded yet, and the target it reached.
    struct Session;
    // Records the request once, at its first verdict, before the client hears that verdict.
    void settle(Session& s, bool granted);
    std::optional<std::string> lookup(const std::string& name) const;
    // SOCKS 4 and 4a, after the version byte.
    void answer_v4(Session& s);
    // SOCKS 5's method choice and sign-in; true when the client may go on to its request.
    bool sign_in_v5(Session& s);
    void connect_v5(Session& s);

    SocksOptions options_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    bool stopping_ = false;
    std::vector<SocksRequest> requests_;
    std::set<int> open_sockets_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace kzo::testing

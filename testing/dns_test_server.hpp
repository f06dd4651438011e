#pragma once
// A DNS server for tests on loopback: answers over TCP, over TLS, or over HTTPS (POST and GET of
// application/dns-message), with set records, NXDOMAIN for every other name, and a hanging mode that takes
// connections and never answers. It runs on threads of its own inside the test process.

#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_dir.hpp"

namespace kzo::testing {

// A test CA and a server certificate signed by it for "dns.test", 127.0.0.1 and ::1, made with the
// openssl program in a private folder.
struct DnsTestCertificate {
    TempDir folder;
    std::filesystem::path certificate;  // PEM
    std::filesystem::path key;          // PEM
    std::vector<std::uint8_t> ca_der;   // the CA, as the client's extra trusted certificate
    std::filesystem::path ca;           // the CA in PEM, for clients that read a file

    static std::expected<DnsTestCertificate, std::string> make(const std::string& name = "dns.test");
};

enum class DnsServerWay { Tcp, Tls, Https };

class DnsTestServer {
  public:
    // Listens on (address, port 0). Tls and Https need a certificate.
    static std::expected<std::unique_ptr<DnsTestServer>, std::string> start(
        DnsServerWay way, const DnsTestCertificate* certificate = nullptr,
        const asio::ip::address& address = asio::ip::make_address("127.0.0.1"));
    ~DnsTestServer();
    DnsTestServer(const DnsTestServer&) = delete;
    DnsTestServer& operator=(const DnsTestServer&) = delete;

    asio::ip::tcp::endpoint endpoint() const { return endpoint_; }
    std::uint16_t port() const { return endpoint_.port(); }

    // Names are matched without case and without a trailing dot.
    void set_record(const std::string& name, std::vector<asio::ip::address> addresses);
    // Every answer gets this code instead (0 returns to normal answers).
    void set_rcode(std::uint8_t rcode) { forced_rcode_ = rcode; }
    void set_hanging(bool hanging) { hanging_ = hanging; }
    // The HTTPS answers' status (200 normally).
    void set_http_status(int status) { http_status_ = status; }

    int queries() const { return queries_; }
    // Request lines of the HTTPS way ("POST /dns-query", "GET /dns-query?dns=...").
    std::vector<std::string> request_lines() const;

  private:
    DnsTestServer() = default;
    void accept_loop();
    void serve(int fd);
    std::vector<std::uint8_t> answer(const std::vector<std::uint8_t>& query);

    struct Tls;
    DnsServerWay way_ = DnsServerWay::Tcp;
    std::shared_ptr<Tls> tls_;
    asio::ip::tcp::endpoint endpoint_;
    int listen_fd_ = -1;
    int stop_fd_ = -1;  // eventfd: readable once stopping
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::map<std::string, std::vector<asio::ip::address>> records_;
    std::vector<std::string> request_lines_;
    std::atomic<std::uint8_t> forced_rcode_{0};
    std::atomic<bool> hanging_{false};
    std::atomic<int> http_status_{200};
    std::atomic<int> queries_{0};
};

}  // namespace kzo::testing

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "testing/pure_ftpd_server.hpp"
#include "testing/shell_output.hpp"
#include "testing/vsftpd_server.hpp"

using namespace kzo::testing;

namespace {

// The data ports the server named in its passive replies while curl fetched `url` `times` times over one
// control connection (EPSV, then PASV).
std::vector<unsigned> passive_ports_named(const std::string& url, const std::string& login, int times) {
    std::vector<unsigned> ports;
    for (const char* mode : {"", "--disable-epsv"}) {
        std::string command = "curl -s -v -m 20 --ftp-pasv " + std::string(mode) + login;
        for (int i = 0; i < times; ++i) command += " -o /dev/null '" + url + "'";
        const std::string out = shell_output(command + " 2>&1");
        static const std::regex extended(R"(^< 229 .*\(\|\|\|(\d+)\|\))", std::regex::multiline);
        static const std::regex plain(R"(^< 227 .*\(\d+,\d+,\d+,\d+,(\d+),(\d+)\))", std::regex::multiline);
        for (std::sregex_iterator m(out.begin(), out.end(), extended), end; m != end; ++m)
            ports.push_back(static_cast<unsigned>(std::stoul((*m)[1])));
        for (std::sregex_iterator m(out.begin(), out.end(), plain), end; m != end; ++m)
            ports.push_back(static_cast<unsigned>(std::stoul((*m)[1]) * 256 + std::stoul((*m)[2])));
    }
    return ports;
}

// Left to itself an FTP server opens its passive listeners on any port, among them ports just handed to
// another test's server, which then finds its port taken. Each server keeps them to a run held for it.
void expect_passive_ports_held(const std::optional<PortRange>& held, const std::vector<unsigned>& named) {
    ASSERT_TRUE(held);
    EXPECT_EQ(named.size(), 12u) << "every transfer named its data port";
    for (unsigned port : named) {
        EXPECT_GE(port, held->first);
        EXPECT_LE(port, held->last);
    }
}

TEST(FtpServers, VsftpdOpensItsPassiveListenersOnlyOnPortsHeldForIt) {
    KZO_SKIP_WITHOUT_VSFTPD();
    auto server = VsftpdServer::start();
    ASSERT_TRUE(server) << server.error();
    std::ofstream(server->root() / "a.txt") << "abc";
    expect_passive_ports_held(server->passive_ports(), passive_ports_named(server->url("/a.txt"), "", 6));
}

TEST(FtpServers, PureFtpdOpensItsPassiveListenersOnlyOnPortsHeldForIt) {
    KZO_SKIP_WITHOUT_PURE_FTPD();
    PureFtpdOptions options;
    auto server = PureFtpdServer::start(options);
    ASSERT_TRUE(server) << server.error();
    std::ofstream(server->home() / "a.txt") << "abc";
    expect_passive_ports_held(
        server->passive_ports(),
        passive_ports_named(server->url("/a.txt"), " -u '" + options.user + ":" + options.password + "'", 6));
}

}  // namespace

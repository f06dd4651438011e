/*
 * Runs check_format_servers against real sockets on loopback addresses, with a test DNS server
 * turning media host names into those addresses. A host that can't be reached has its formats
 * moved to a sibling node named in the address's mn parameter, provided a small confirming request
 * to that sibling succeeds; otherwise the formats are taken out. The JSON is changed in place and
 * a report names the moves and removals. Smaller tests cover how siblings, headers and confirming
 * addresses are derived. The fixtures replace the process-wide service names for each test and put
 * them back afterwards.
 */
#include "tools/runs/server_checks.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "json/reader.hpp"
#include "testing/dns_test_server.hpp"
#include "tools/runs/service_hosts.hpp"

namespace kzo::tools {
namespace {

// A media server stand-in on one loopback address: answers every request with one status and closes.
class MediaServer {
  public:
    // Port 0 lets the system pick a free port, which is read back with getsockname. The thread
    // starts only if both bind and listen succeeded, so callers must ask bound() before relying on
    // the server.
    MediaServer(const std::string& ip, std::uint16_t port, int status) : status_(status) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && ::listen(fd_, 64) == 0;
        socklen_t length = sizeof(a);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        if (bound_) thread_ = std::thread([this] { serve(); });
    }
    // The thread has to end before any descriptor is closed, since serve() still uses fd_ and
    // held_ until then. Setting stop_ first is what lets the join return.
    ~MediaServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int c : held_) ::close(c);
        ::close(fd_);
    }
    bool bound() const { return bound_; }
    std::uint16_t port() const { return port_; }
    int connections() const { return connections_; }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // The addresses connections came from.
    std::set<std::string> peers() const {
        std::lock_guard lock(mutex_);
        return peers_;
    }

  private:
    // Handles one connection at a time. The 50 ms poll limit bounds how long an idle server takes
    // to notice stop_.
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) continue;
            sockaddr_in peer{};
            socklen_t peer_length = sizeof(peer);
            int c = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &peer_length, SOCK_CLOEXEC);
            if (c < 0) continue;
            // Counted before anything is read, so a probe that merely connects raises this number
            // without adding to requests_.
            ++connections_;
            {
                char text[INET_ADDRSTRLEN] = {};
                ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text));
                std::lock_guard lock(mutex_);
                peers_.insert(text);
            }
            std::string head;
            char buffer[4096];
            // Reads until the blank line that ends the headers. A poll that times out uses up a
            // round too, so a silent client is dropped after 40 rounds of 50 ms, about two
            // seconds.
            for (int i = 0; i < 40 && head.find("\r\n\r\n") == std::string::npos; ++i) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 50) != 1) continue;
                ssize_t n = ::read(c, buffer, sizeof(buffer));
                if (n <= 0) break;
                head.append(buffer, static_cast<std::size_t>(n));
            }
            // Nothing was received when a client connected and closed again; such a connection
            // gets no answer and isn't recorded as a request.
            if (!head.empty()) {
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back(head);
                }
                // Status 0 stands for a server that accepts a request and stays silent. The
                // descriptor is kept open, because closing it would tell the client at once that
                // no answer is coming.
                if (status_ == 0) {
                    held_.push_back(c);  // never answered
                    continue;
                }
                std::string answer = "HTTP/1.1 " + std::to_string(status_) +
                                     " X\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody";
                [[maybe_unused]] ssize_t w = ::write(c, answer.data(), answer.size());
            }
            ::close(c);
        }
    }
    int fd_ = -1;
    int status_;
    bool bound_ = false;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    // Needs no lock: the server thread alone fills it, and the destructor reads it after the join.
    std::vector<int> held_;
    std::set<std::string> peers_;
    std::thread thread_;
};

json::Value parsed(std::string_view text) {
    return json::parse(text).value();
}

// Swaps the media domain for media.test and keeps the other names. The setting is global to the
// process, so TearDown must restore it for the tests that follow.
class MediaDomain : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = video_service_names();
        set_video_service_names({saved_.hosts, "media.test"});
    }
    void TearDown() override { set_video_service_names(saved_); }
    VideoServiceNames saved_;
};

using ServerAlternatives = MediaDomain;

TEST_F(ServerAlternatives, OtherNodesOfTheMirrorList) {
    auto url = [](const std::string& text) { return net::Url::parse(text).value(); };
    struct Case {
        std::string host;
        std::string address;
        std::vector<std::string> alternatives;
    };
    // In the first case %2C decodes to a comma and + to a space, giving sn-a, sn-b, an empty
    // entry, sn-c and sn-b. The host's own node and the empty entry drop out, the repeated sn-b
    // stays, and the second mn is ignored. The other cases yield nothing: no mn, no triple dash in
    // the host, no domain after the node, or a list with just the host itself and a blank.
    const Case cases[] = {
        {"rr1---sn-a.media.test",
         "https://x/v?id=1&mn=sn-a%2C+sn-b,,sn-c,sn-b&mn=sn-z",
         {"rr1---sn-b.media.test", "rr1---sn-c.media.test", "rr1---sn-b.media.test"}},
        {"rr1---sn-a.media.test", "https://x/v?id=1", {}},
        {"rr1-sn-a.media.test", "https://x/v?mn=sn-b", {}},
        {"rr1---sn-a", "https://x/v?mn=sn-b", {}},
        {"rr1---sn-a.media.test", "https://x/v?mn=sn-a,%20", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(server_alternatives(c.host, url(c.address)), c.alternatives) << c.address;
    EXPECT_TRUE(has_reachable_alternative({"rr1---sn-c.media.test"}, "rr1---sn-a.media.test",
                                          url("https://x/v?mn=sn-a,sn-c")));
    // The sibling is in the set here as well, but so is the host itself, and a reachable host
    // needs no alternative.
    EXPECT_FALSE(has_reachable_alternative({"rr1---sn-a.media.test", "rr1---sn-c.media.test"},
                                           "rr1---sn-a.media.test", url("https://x/v?mn=sn-a,sn-c")));
}

TEST_F(MediaDomain, AddressesHeadersAndTheConfirmingRange) {
    auto info = parsed(
        R"({"formats":[{"url":"https://rr1---sn-a.media.test/v?mn=sn-a,sn-b&n=1",)"
        R"("http_headers":{"B":"2","A":"1","N":5}},{"url":"https://rr1---sn-a.media.test/v?mn=x&n=2"},)"
        R"({"url":"https://other.test/v?mn=x"},{"url":"https://rr2---sn-c.media.test/v?n=3"}],)"
        R"("thumbnail":"https://rr3---sn-d.media.test/t?mn=q"})");
    // Each host keeps the first address found, so n=1 wins over n=2. other.test is outside the
    // media domain and rr2 has no mn, so both are absent, while the thumbnail shows that addresses
    // beyond the formats count too.
    EXPECT_EQ(media_server_addresses(info),
              (std::map<std::string, std::string>{
                  {"rr1---sn-a.media.test", "https://rr1---sn-a.media.test/v?mn=sn-a,sn-b&n=1"},
                  {"rr3---sn-d.media.test", "https://rr3---sn-d.media.test/t?mn=q"}}));
    // Header values that aren't strings are skipped, here the number under "N", and a headers
    // entry that isn't an object gives an empty map.
    EXPECT_EQ(format_http_headers((*info.find("formats")->if_array())[0]),
              (std::map<std::string, std::string>{{"A", "1"}, {"B", "2"}}));
    EXPECT_TRUE(format_http_headers(parsed(R"({"http_headers":"no"})")).empty());
    // The range is joined with & when the address already has a query and with ? when it has none.
    EXPECT_EQ(confirm_address("https://h/v?a=1"), "https://h/v?a=1&range=0-1023");
    EXPECT_EQ(confirm_address("https://h/v"), "https://h/v?range=0-1023");
}

class ServerChecks : public MediaDomain {
  protected:
    void SetUp() override {
        MediaDomain::SetUp();
        auto dns = testing::DnsTestServer::start(testing::DnsServerWay::Tcp);
        ASSERT_TRUE(dns) << dns.error();
        dns_ = std::move(*dns);
        // One port free on both listening addresses; nothing listens on 127.0.0.2.
        for (int attempt = 0; attempt < 20 && !good_; ++attempt) {
            // The first server takes any free port and the second must get the same one on its own
            // address. If that fails, resetting good_ keeps the loop going with another port.
            good_ = std::make_unique<MediaServer>("127.0.0.3", 0, 206);
            refusing_ = std::make_unique<MediaServer>("127.0.0.4", good_->port(), 403);
            if (!good_->bound() || !refusing_->bound()) good_.reset();
        }
        ASSERT_TRUE(good_) << "no port free on 127.0.0.3 and 127.0.0.4";
        // Three nodes with three fates: sn-aaa leads to an address where nothing listens, sn-bbb
        // to the server answering 206, and sn-ccc to the one answering 403. sn-ddd and sn-zzz,
        // used further down, get no record.
        dns_->set_record("rr1---sn-aaa.media.test", {asio::ip::make_address("127.0.0.2")});
        dns_->set_record("rr1---sn-bbb.media.test", {asio::ip::make_address("127.0.0.3")});
        dns_->set_record("rr1---sn-ccc.media.test", {asio::ip::make_address("127.0.0.4")});
        setup_.connection.dns =
            net::DnsChoice{net::PlainDns{{dns_->endpoint()}}, net::DnsName::named("the test's DNS"), false};
        setup_.port = good_->port();
    }
    std::string address(const std::string& node, const std::string& query) const {
        return "http://rr1---" + node + ".media.test:" + std::to_string(good_->port()) + "/videoplayback?" +
               query;
    }
    // Formats 18 and 140 sit on the dead sn-aaa with a good sibling, and 22 sits on the unknown
    // sn-ddd whose one sibling refuses. The list also holds an HLS entry, an address outside the
    // media domain and an element that isn't an object, to show how entries of other kinds are
    // treated.
    json::Value info() const {
        const std::string mn = "mn=sn-aaa,+sn-bbb,,sn-ccc";
        return parsed(R"({"id":"v","formats":[)"
                      R"({"format_id":"18","height":360,"url":")" +
                      address("sn-aaa", mn + "&itag=18") +
                      R"(","http_headers":{"X-Test":"yes","Skipped":1}},)"
                      R"({"format_id":"140","vcodec":"none","url":")" +
                      address("sn-aaa", mn + "&itag=140") +
                      R"("},)"
                      R"({"format_id":"hls","protocol":"m3u8_native","url":")" +
                      address("sn-bbb", mn) +
                      R"("},)"
                      R"({"format_id":"22","height":720,"url":")" +
                      address("sn-ddd", "mn=sn-ddd,sn-ccc") +
                      R"("},)"
                      R"({"format_id":"ext","url":"http://elsewhere.test/v"},"not a format"],)"
                      R"("requested_formats":[{"format_id":"18"}]})");
    }
    std::unique_ptr<testing::DnsTestServer> dns_;
    std::unique_ptr<MediaServer> good_, refusing_;
    ServerCheckSetup setup_;
};

// Lists the format ids in order, with "-" for an element that has none or isn't an object, so one
// comparison shows what was removed and that the order held.
std::vector<std::string> ids(const json::Value& info) {
    std::vector<std::string> found;
    for (const json::Value& f : *info.find("formats")->if_array()) {
        const json::Value* id = f.is_object() ? f.find("format_id") : nullptr;
        found.push_back(id ? *id->if_string() : "-");
    }
    return found;
}

TEST_F(ServerChecks, FormatsMoveToASiblingThatAnswersOthersAreTakenOut) {
    json::Value checked = info();
    ServerReport report = check_format_servers(checked, {}, true, setup_);
    // Two formats moved, yet the pair of hosts is reported once.
    EXPECT_EQ(report.moved,
              (std::vector<ServerMove>{{"rr1---sn-aaa.media.test", "rr1---sn-bbb.media.test"}}));
    EXPECT_EQ(report.left_out, std::vector<std::string>{"22 (720p)"});
    // The HLS entry is gone as well, although left_out names just format 22. The foreign address
    // and the non-object element stay in place.
    EXPECT_EQ(ids(checked), (std::vector<std::string>{"18", "140", "ext", "-"}));
    const json::Elements& formats = *checked.find("formats")->if_array();
    // Only the host differs from the original address; port, path and query are carried over as
    // written, and the range used for confirming isn't kept.
    EXPECT_EQ(*formats[0].find("url")->if_string(), address("sn-bbb", "mn=sn-aaa,+sn-bbb,,sn-ccc&itag=18"));
    // The earlier selection is removed along with the change to the formats.
    EXPECT_EQ(checked.find("requested_formats"), nullptr);
    // The confirming requests asked for the first KiB with the format's own headers and nothing of ours.
    std::vector<std::string> seen = good_->requests();
    // One request for each moved format: both were confirmed separately although they share a
    // server.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].find("itag=18&range=0-1023 HTTP/1.1"), std::string::npos) << seen[0];
    EXPECT_NE(seen[0].find("X-Test: yes"), std::string::npos) << seen[0];
    EXPECT_EQ(seen[0].find("Skipped"), std::string::npos) << seen[0];
    EXPECT_EQ(seen[0].find("User-Agent"), std::string::npos) << seen[0];
    EXPECT_EQ(refusing_->requests().size(), 1u) << "format 22's sibling was asked and refused";
}

TEST_F(ServerChecks, ASiblingThatNeverAnswersIsGivenUpOnAtTheLimit) {
    // The old server has to be destroyed first, because the new one needs the same address and
    // port that the setup already points to.
    good_.reset();
    good_ = std::make_unique<MediaServer>("127.0.0.3", setup_.port, 0);
    ASSERT_TRUE(good_->bound());
    // Short enough for the test to end quickly; the four-second bound below leaves room for
    // several such waits and for slow machines.
    setup_.confirm_limit = std::chrono::milliseconds(300);
    json::Value checked = info();
    const auto start = std::chrono::steady_clock::now();
    ServerReport report = check_format_servers(checked, {}, true, setup_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_TRUE(report.moved.empty());
    // The label gives the height when there is one, and "audio" for format 140, whose vcodec is
    // "none".
    EXPECT_EQ(report.left_out, (std::vector<std::string>{"18 (360p)", "140 (audio)", "22 (720p)"}));
    // Silence on one format's request didn't spare the other: both were put to the server.
    EXPECT_EQ(good_->requests().size(), 2u);
}

TEST_F(ServerChecks, ProbesAndConfirmingRequestsLeaveFromTheChosenAdapter) {
    net::BoundAdapter adapter;
    adapter.name = adapter.label = "lo";
    adapter.ipv4 = asio::ip::make_address_v4("127.0.0.9");
    adapter.keep_loopback = true;
    setup_.connection.adapter = net::AdapterBinding::bound(adapter);
    json::Value checked = info();
    ServerReport report = check_format_servers(checked, {}, true, setup_);
    EXPECT_EQ(report.moved.size(), 1u);
    // The set holds a single address, so the probe and the confirming requests alike came from the
    // adapter's 127.0.0.9.
    EXPECT_EQ(good_->peers(), std::set<std::string>{"127.0.0.9"});
    EXPECT_EQ(good_->connections(), 3) << "one probe and two confirming requests";

    // An adapter without an address of the servers' family reaches none of them: nothing changes.
    adapter.ipv4.reset();
    adapter.ipv6 = asio::ip::make_address_v6("::1");
    setup_.connection.adapter = net::AdapterBinding::bound(adapter);
    json::Value unchanged = info();
    EXPECT_TRUE(check_format_servers(unchanged, {}, true, setup_).empty());
    // Compared with a freshly built copy, so the empty report is backed by untouched JSON, with
    // the HLS entry and requested_formats still there.
    EXPECT_EQ(unchanged, info());
    // The count runs on from the first half of the test; staying at 3 means the second check made
    // no connection to this server.
    EXPECT_EQ(good_->connections(), 3);
}

TEST_F(ServerChecks, AnExcludedServerIsNeverConnectedTo) {
    json::Value checked = info();
    ServerReport report = check_format_servers(checked, {"rr1---sn-bbb.media.test"}, true, setup_);
    // With sn-bbb excluded, formats 18 and 140 have just the refusing sn-ccc left and are taken
    // out like 22.
    EXPECT_TRUE(report.moved.empty());
    EXPECT_EQ(report.left_out, (std::vector<std::string>{"18 (360p)", "140 (audio)", "22 (720p)"}));
    EXPECT_EQ(ids(checked), (std::vector<std::string>{"ext", "-"}));
    EXPECT_EQ(good_->connections(), 0);
}

TEST_F(ServerChecks, NothingChangesWhenNothingIsToBeGained) {
    const json::Value original = info();
    struct Case {
        std::string name;
        json::Value info;
        bool allow;
        std::function<void(ServerCheckSetup&)> change;
    };
    // The one media host here answers, so its unreachable sibling sn-aaa doesn't matter, and the
    // HLS entry and the empty requested_formats must survive.
    const std::string reachable_only =
        R"({"formats":[{"format_id":"1","url":")" + address("sn-bbb", "mn=sn-bbb,sn-aaa") +
        R"("},{"format_id":"h","protocol":"m3u8","url":"x"}],"requested_formats":[]})";
    const Case cases[] = {
        {"not allowed", original, false, [](ServerCheckSetup&) {}},
        {"behind a proxy", original, true,
         [](ServerCheckSetup& s) {
             s.connection.proxy = net::ManualProxy{"http://127.0.0.1:9", std::nullopt, ""};
         }},
        {"a stop was asked", original, true, [](ServerCheckSetup& s) { s.stop_asked = [] { return true; }; }},
        {"every host reachable", parsed(reachable_only), true, [](ServerCheckSetup&) {}},
        {"no media servers", parsed(R"({"formats":[{"url":"https://rr1---sn-a.media.test/v?id=1"}]})"), true,
         [](ServerCheckSetup&) {}},
        {"no alternative reachable",
         parsed(R"({"formats":[{"url":")" + address("sn-aaa", "mn=sn-aaa,sn-zzz") +
                R"("}],"requested_formats":[]})"),
         true, [](ServerCheckSetup&) {}},
    };
    for (const Case& c : cases) {
        // Each case changes its own copy of the setup, so a proxy or a stop set by one doesn't
        // reach the next.
        ServerCheckSetup setup = setup_;
        c.change(setup);
        json::Value checked = c.info;
        const int queries = dns_->queries();
        EXPECT_TRUE(check_format_servers(checked, {}, c.allow, setup).empty()) << c.name;
        EXPECT_EQ(checked, c.info) << c.name;
        // These two cases can be decided only by resolving and probing hosts. The others must be
        // settled before the first DNS query, which the unchanged count proves.
        if (c.name != "every host reachable" && c.name != "no alternative reachable") {
            EXPECT_EQ(dns_->queries(), queries) << c.name << ": nothing was looked up";
        }
    }
    // Probes may have connected, but no case got as far as sending a confirming request.
    EXPECT_TRUE(good_->requests().empty());
}

}  // namespace
}  // namespace kzo::tools

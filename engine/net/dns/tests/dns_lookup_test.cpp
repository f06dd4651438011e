// Lookups against our DNS test server on loopback, over TCP, TLS and HTTPS.
#include "engine/net/dns/dns_lookup.hpp"

#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/write.hpp>

#include <fstream>

#include "engine/net/dns/dns_wire.hpp"
#include "i18n/active_language.hpp"

#include "platform/runtime/runtime.hpp"
#include "testing/dns_test_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::net {
namespace {

using testing::DnsServerWay;
using testing::DnsTestCertificate;
using testing::DnsTestServer;

// make_address throws on malformed text, so a typo in a test address ends that test with an
// exception.
asio::ip::address ip(const char* text) {
    return asio::ip::make_address(text);
}

// Holds what a lookup needs: a private hosts file, a short query limit and a runtime driven by the
// test's own thread. A test starts a server with server(), describes it with choice_for() and asks
// through lookup(); tests that look at one stage alone call build_resolver, ask_resolver or
// test_dns_choice through run().
class DnsLookup : public ::testing::Test {
  protected:
    void SetUp() override {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a lookup can read it.
        std::ofstream(hosts_.path() / "hosts") << "192.0.2.99 pinned.example\n";
        settings_.hosts_file = (hosts_.path() / "hosts").string();
        // A test with a hanging server has to wait this limit out, so it is kept well under a
        // second.
        settings_.query_timeout = std::chrono::milliseconds(600);
    }

    // One certificate per test program run is enough; making it costs a few openssl runs.
    static const DnsTestCertificate& certificate() {
        // The static is initialised on the first call and lives until the program ends, so servers
        // can be given a plain pointer to it. Server and client must share this one object: the
        // client trusts its CA, the server presents its certificate.
        static auto made = DnsTestCertificate::make();
        if (!made) ADD_FAILURE() << made.error();
        return *made;
    }

    // Starts a server that knows two names: one with addresses and one with an empty record. The
    // IPv6 address sits between two IPv4 ones on purpose, so an answer sorted by family differs
    // visibly from the order stored here. Plain TCP passes no certificate.
    std::unique_ptr<DnsTestServer> server(DnsServerWay way) {
        auto started = DnsTestServer::start(way, way == DnsServerWay::Tcp ? nullptr : &certificate());
        EXPECT_TRUE(started.has_value()) << started.error();
        (*started)->set_record("www.example.test", {ip("192.0.2.10"), ip("2001:db8::10"), ip("192.0.2.11")});
        (*started)->set_record("empty.example.test", {});
        // Ownership goes to the caller; destroying the returned pointer closes the server's port,
        // which the unreachable-server tests use.
        return std::move(*started);
    }

    // Describes a running server as the choice a user would have made. The name "Test DNS" comes
    // back in lookup errors, where the tests compare it.
    DnsChoice choice_for(const DnsTestServer& s, DnsServerWay way, bool fallback = false) {
        switch (way) {
            case DnsServerWay::Tcp:
                return {PlainDns{{s.endpoint()}}, DnsName::named("Test DNS"), fallback};
            case DnsServerWay::Tls:
                return {TlsDns{"dns.test", {s.endpoint()}}, DnsName::named("Test DNS"), fallback};
            case DnsServerWay::Https:
                // The address list is given next to the URL, so the client can reach dns.test
                // without having to look that name up first. The port has to be in the URL because
                // the test server does not listen on the HTTPS default.
                return {HttpsDns{"https://dns.test:" + std::to_string(s.port()) + "/dns-query",
                                 {ip("127.0.0.1")}},
                        DnsName::named("Test DNS"), fallback};
        }
        // Reached only for a value outside the three cases above.
        return {};
    }

    // Drives the coroutine to its end on the calling thread, so tests read as plain sequential
    // code. An exception that escaped the task is thrown again here and fails the test; ordinary
    // lookup errors are part of T and come back as values.
    template <class T>
    T run(asio::awaitable<T> task) {
        auto result = runtime_.run_on_this_thread(std::move(task));
        if (!result) std::rethrow_exception(result.error());
        return std::move(*result);
    }

    // Runs the whole path from host name to address list, including the hosts file, names left to
    // the system and the adapter check.
    std::expected<IpList, LookupError> lookup(const DnsChoice& choice, const std::string& host,
                                              AdapterBinding binding = {}, ExtraCertificates extra = {}) {
        // The fixture's CA is added only when the caller passes none. A test that passes its own
        // list therefore replaces this CA, which is how an unknown CA is tested.
        if (extra.empty()) extra.push_back(certificate().ca_der);
        return run(dns_for_host(runtime_, choice, host, 443, extra, std::move(binding), settings_));
    }

    testing::TempDir hosts_{"dns-hosts"};
    DnsResolverSettings settings_;
    // Declared last, so it is destroyed first, while the settings and the hosts directory still
    // exist.
    platform::Runtime runtime_{"t-dns", 0};
};

// Runs its tests once per value listed in INSTANTIATE_TEST_SUITE_P below; GetParam() has to go to
// both server() and choice_for(), or client and server would speak different protocols.
class DnsLookupEachWay : public DnsLookup, public ::testing::WithParamInterface<DnsServerWay> {};

// Asks with capitals and a trailing dot for a name stored in lower case without one, so both must
// be ignored in matching. Stored as .10, ::10, .11, the answer comes back as .10, .11, ::10: IPv4
// first, with the server's order kept inside the family.
TEST_P(DnsLookupEachWay, GoodAnswerKeepsTheServersOrderAFirst) {
    auto s = server(GetParam());
    auto answer = lookup(choice_for(*s, GetParam()), "WWW.example.test.");
    ASSERT_TRUE(answer.has_value()) << to_text(answer.error());
    EXPECT_EQ(*answer, (IpList{ip("192.0.2.10"), ip("192.0.2.11"), ip("2001:db8::10")}));
    EXPECT_EQ(s->queries(), 2);  // A and AAAA, nothing over any other way
}

// Covers a name the server has no record for and one whose record holds no address; both end as
// the same error. Fallback is switched on to show that it does not apply here: the server did
// answer, and the system must not be asked for a second opinion.
TEST_P(DnsLookupEachWay, NameErrorIsNoSuchNameEvenWithFallback) {
    auto s = server(GetParam());
    for (const char* host : {"missing.example.test", "empty.example.test"}) {
        SCOPED_TRACE(host);
        auto answer = lookup(choice_for(*s, GetParam(), true), host);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), LookupError::no_such_name(DnsName::named("Test DNS"), host));
    }
}

TEST_P(DnsLookupEachWay, HangingServerFailsAfterTheQueryLimit) {
    auto s = server(GetParam());
    // Set before the lookup, so both the connection and the question can arrive but no answer
    // follows.
    s->set_hanging(true);
    auto answer = lookup(choice_for(*s, GetParam()), "www.example.test");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind, LookupErrorKind::Failed);
    EXPECT_EQ(answer.error().reason.kind, DnsProblemKind::NoAnswerInTime) << to_text(answer.error());
    EXPECT_NE(to_text(answer.error()).find(": no answer in time"), std::string::npos)
        << to_text(answer.error());
}

// One DNS-over-HTTPS address names one server, so only the stream ways have a next server.
TEST_F(DnsLookup, ServerFailureTriesTheNextServer) {
    for (DnsServerWay way : {DnsServerWay::Tcp, DnsServerWay::Tls}) {
        SCOPED_TRACE(way == DnsServerWay::Tcp ? "tcp" : "tls");
        auto failing = server(way);
        // Response code 2 is DNS's server failure. Unlike a name error it says nothing about the
        // name, so the lookup may go on to another server.
        failing->set_rcode(2);
        auto good = server(way);
        auto choice = choice_for(*failing, way);
        // The choice already lists the failing server, so appending makes the good one second.
        // get_if yields null for the alternative not held, so just one of these two lines takes
        // effect per round.
        if (auto* plain = std::get_if<PlainDns>(&choice.kind)) plain->servers.push_back(good->endpoint());
        if (auto* tls = std::get_if<TlsDns>(&choice.kind)) tls->servers.push_back(good->endpoint());
        auto answer = lookup(choice, "www.example.test");
        ASSERT_TRUE(answer.has_value()) << to_text(answer.error());
        EXPECT_EQ(answer->size(), 3u);
        // The A and the AAAA question both went to the failing server first; a count of 0 would
        // mean the good server had been asked straight away.
        EXPECT_EQ(failing->queries(), 2);
    }
}

// The name function gives test names ending in /Tcp, /Tls or /Https instead of /0, /1 or /2.
// GoogleTest accepts only letters, digits and underscores in them.
INSTANTIATE_TEST_SUITE_P(Ways, DnsLookupEachWay,
                         ::testing::Values(DnsServerWay::Tcp, DnsServerWay::Tls, DnsServerWay::Https),
                         [](const auto& param_info) {
                             return std::string(param_info.param == DnsServerWay::Tcp   ? "Tcp"
                                                : param_info.param == DnsServerWay::Tls ? "Tls"
                                                                                        : "Https");
                         });

TEST_F(DnsLookup, TlsRefusesACertificateForAnotherNameOrAnUnknownCa) {
    auto s = server(DnsServerWay::Tls);
    // The endpoint is right and the CA is trusted; only the name expected in the certificate
    // differs, so a failure must come from the name check.
    DnsChoice wrong_name{TlsDns{"other.test", {s->endpoint()}}, DnsName::named("Test DNS"), false};
    auto answer = lookup(wrong_name, "www.example.test");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().reason.kind, DnsProblemKind::Tls) << to_text(answer.error());
    EXPECT_NE(to_text(answer.error()).find(": TLS: "), std::string::npos) << to_text(answer.error());

    auto other_ca = DnsTestCertificate::make();
    ASSERT_TRUE(other_ca.has_value());
    // A non-empty list keeps lookup() from adding the fixture's CA, so the server's certificate
    // has no known issuer here even though the name matches.
    auto untrusted = lookup(choice_for(*s, DnsServerWay::Tls), "www.example.test", {}, {other_ca->ca_der});
    ASSERT_FALSE(untrusted.has_value());
    // Checked after both attempts: the handshake failed each time before a question was sent.
    EXPECT_EQ(s->queries(), 0);
}

TEST_F(DnsLookup, HttpsPostsToThePathAndReportsHttpErrors) {
    auto s = server(DnsServerWay::Https);
    auto answer = lookup(choice_for(*s, DnsServerWay::Https), "www.example.test");
    ASSERT_TRUE(answer.has_value()) << to_text(answer.error());
    // One lookup makes two requests, for A and for AAAA, to the same path.
    EXPECT_EQ(s->request_lines(), (std::vector<std::string>{"POST /dns-query", "POST /dns-query"}));
    s->set_http_status(500);
    auto failed = lookup(choice_for(*s, DnsServerWay::Https), "www.example.test");
    ASSERT_FALSE(failed.has_value());
    // The expected problem borrows the place from the actual one, so this compares the kind and
    // the status without fixing where the error was noted.
    EXPECT_EQ(failed.error().reason, DnsProblem::http_status(500).at(failed.error().reason.where));
    EXPECT_NE(to_text(failed.error()).find(": the server answered HTTP 500"), std::string::npos)
        << to_text(failed.error());
    // The text is made while German is active and English is restored before the check, because
    // other tests in this program compare English texts.
    i18n::apply_language_choice("de");
    const std::string shown = lookup_error_user_text(failed.error());
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_NE(shown.find(": der Server antwortete mit HTTP 500"), std::string::npos) << shown;
}

// Our client only posts; the test server also takes RFC 8484 GET, checked here by hand.
TEST_F(DnsLookup, TestServerAnswersGetRequests) {
    auto s = server(DnsServerWay::Https);
    // The id 0x4242 is looked for again in the decoded answer, to tie it to this question.
    auto query = encode_dns_query(0x4242, "www.example.test", DnsType::A).value();
    // The URL-safe base64 alphabet: '-' and '_' stand where the usual one has '+' and '/', which
    // would need escaping in a query string.
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string encoded;
    // Packs up to three bytes into the top of a 24-bit group and reads it out six bits at a time
    // from the left.
    for (std::size_t i = 0; i < query.size(); i += 3) {
        std::uint32_t chunk = std::uint32_t{query[i]} << 16;
        if (i + 1 < query.size()) chunk |= std::uint32_t{query[i + 1]} << 8;
        if (i + 2 < query.size()) chunk |= query[i + 2];
        // Leaves out padding: one remaining byte gives 1*4/3+1 = 2 characters, two give 3, three
        // or more are capped at 4. This query has 34 bytes, so eleven full groups give 44
        // characters and the last byte 2 more.
        std::size_t chars = std::min<std::size_t>(4, (query.size() - i) * 4 / 3 + 1);
        for (std::size_t c = 0; c < chars; ++c) encoded += kAlphabet[(chunk >> (18 - 6 * c)) & 63];
    }
    asio::io_context io;
    // Declared before the stream, which refers to the context and so must be destroyed before it.
    auto context = make_dns_tls_context({certificate().ca_der}).value();
    asio::ssl::stream<asio::ip::tcp::socket> stream(io, *context);
    stream.set_verify_mode(asio::ssl::verify_peer);
    // The TCP connection comes first, then the handshake; HTTP can be written only after both.
    stream.lowest_layer().connect(s->endpoint());
    stream.handshake(asio::ssl::stream_base::client);
    std::string request = "GET /dns-query?dns=" + encoded + " HTTP/1.1\r\nHost: dns.test\r\n\r\n";
    asio::write(stream, asio::buffer(request));
    std::string reply;
    char chunk[1024];
    asio::error_code ec;
    // An HTTP/1.1 connection may stay open after the reply, so the end is found from the length
    // instead of from a close. The header ends 4 bytes after `end`, and 16 is the length of
    // "Content-Length: ". With `end` at 80 and a length of 50, 134 bytes are needed.
    auto complete = [&] {
        std::size_t end = reply.find("\r\n\r\n");
        std::size_t length = reply.find("Content-Length: ");
        if (end == std::string::npos || length == std::string::npos) return false;
        return reply.size() >= end + 4 + std::stoul(reply.substr(length + 16));
    };
    while (!complete()) {
        std::size_t got = stream.read_some(asio::buffer(chunk), ec);
        // A closed or failed connection leaves a partial reply, which the checks below then judge.
        if (ec) break;
        reply.append(chunk, got);
    }
    // rfind from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    std::string body = reply.substr(reply.find("\r\n\r\n") + 4);
    auto answer = decode_dns_answer(std::vector<std::uint8_t>(body.begin(), body.end()));
    ASSERT_TRUE(answer.has_value()) << to_text(answer.error());
    EXPECT_EQ(answer->id, 0x4242);
    // Only the A question was asked, so the IPv6 address of the record is absent.
    EXPECT_EQ(answer->addresses, (IpList{ip("192.0.2.10"), ip("192.0.2.11")}));
    EXPECT_EQ(s->request_lines(), std::vector<std::string>{"GET /dns-query?dns=" + encoded});
}

// Builds the resolver and inspects its server list without asking it anything. With no addresses
// given, the IP literal in the URL supplies the endpoint and also the name for TLS.
TEST_F(DnsLookup, HttpsWithoutPortOrPathUsesTheDefaults) {
    DnsChoice choice{HttpsDns{"https://127.0.0.1", {}}, DnsName::named("Test DNS"), false};
    auto built = run(build_resolver(runtime_, choice, {}, {}, settings_));
    ASSERT_TRUE(built.has_value()) << to_text(built.error());
    ASSERT_EQ((*built)->servers().size(), 1u);
    EXPECT_EQ((*built)->servers()[0].endpoint, asio::ip::tcp::endpoint(ip("127.0.0.1"), 443));
    EXPECT_EQ((*built)->servers()[0].path, "/");
    EXPECT_EQ((*built)->servers()[0].tls_name, "127.0.0.1");
}

TEST_F(DnsLookup, UnreachableServerFallsBackToTheSystemWhenAsked) {
    auto s = server(DnsServerWay::Tcp);
    // Taken from a server that was really listening, so the address is valid and nothing else
    // needs to be guessed.
    auto closed = s->endpoint();
    s.reset();  // the port is closed now
    DnsChoice choice{PlainDns{{closed}}, DnsName::named("Test DNS"), true};
    // The two stages are called directly because a full lookup hands "localhost" to the system at
    // once and would never reach the closed port.
    auto resolver = run(build_resolver(runtime_, choice, {}, {}, settings_));
    ASSERT_TRUE(resolver.has_value());
    auto answer = run(ask_resolver(runtime_, *resolver, choice, "localhost", 80));
    ASSERT_TRUE(answer.has_value()) << to_text(answer.error());
    EXPECT_FALSE(answer->empty());
    // The same resolver is used again: the fallback flag is read from the choice when asking, so
    // changing it here is enough.
    choice.fallback = false;
    auto failed = run(ask_resolver(runtime_, *resolver, choice, "localhost", 80));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, LookupErrorKind::Failed);
    EXPECT_EQ(failed.error().server, DnsName::named("Test DNS"));
}

TEST_F(DnsLookup, TheDnsTestNeverFallsBack) {
    auto s = server(DnsServerWay::Tcp);
    auto closed = s->endpoint();
    s.reset();
    // Fallback is on and the system could answer "localhost", so success here would mean the test
    // had reported the system's answer as this server's.
    DnsChoice choice{PlainDns{{closed}}, DnsName::named("Test DNS"), true};
    auto tested = run(test_dns_choice(runtime_, choice, "localhost", {}, {}, settings_));
    ASSERT_FALSE(tested.has_value());
    EXPECT_EQ(tested.error().kind, LookupErrorKind::Failed);

    // The counterpart: a working server passes, and its three addresses are returned.
    auto good = server(DnsServerWay::Tcp);
    auto timed = run(test_dns_choice(runtime_, choice_for(*good, DnsServerWay::Tcp), "www.example.test", {},
                                     {}, settings_));
    ASSERT_TRUE(timed.has_value()) << to_text(timed.error());
    EXPECT_EQ(timed->addresses.size(), 3u);
}

TEST_F(DnsLookup, HostsFileAnswersFirstAndLocalNamesGoToTheSystem) {
    auto s = server(DnsServerWay::Tcp);
    s->set_hanging(true);  // any question to it would fail
    auto choice = choice_for(*s, DnsServerWay::Tcp);
    auto pinned = lookup(choice, "pinned.example");
    ASSERT_TRUE(pinned.has_value()) << to_text(pinned.error());
    EXPECT_EQ(*pinned, IpList{ip("192.0.2.99")});
    // Only names the system answers from its own files, so nothing leaves this computer.
    auto local = lookup(choice, "localhost");
    ASSERT_TRUE(local.has_value()) << to_text(local.error());
    EXPECT_FALSE(local->empty());
    EXPECT_EQ(s->queries(), 0);
}

// A name the system says is none is its failure, in its words; this one (a label longer than DNS allows) the
// system refuses before it asks any server.
TEST_F(DnsLookup, ANameTheSystemSaysIsNoneFailsInTheSystemsWords) {
    // A DNS label holds at most 63 bytes, so 64 is the shortest length that breaks the rule.
    const std::string host = std::string(64, 'x') + ".test";
    const std::string said = "couldn't look up " + host + " with the system's DNS: Name or service not known";
    // A default-made choice is the system's DNS.
    const DnsChoice system{};
    auto looked = lookup(system, host);
    ASSERT_FALSE(looked.has_value()) << looked->size();
    EXPECT_EQ(looked.error().kind, LookupErrorKind::Failed);
    EXPECT_EQ(lookup_error_user_text(looked.error()), said);
    // The DNS test must give the same words as a real lookup.
    auto tested = run(test_dns_choice(runtime_, system, host, {}, {}, settings_));
    ASSERT_FALSE(tested.has_value());
    EXPECT_EQ(lookup_error_user_text(tested.error()), said);
}

TEST_F(DnsLookup, IpLiteralsNeedNoDnsButMeetTheAdapter) {
    // An address reserved for documentation; the cases below must finish without it.
    DnsChoice choice{PlainDns{{{ip("192.0.2.53"), 53}}}, DnsName::named("Test DNS"), false};
    // The brackets of the URL form are taken off before the address is read.
    auto literal = lookup(choice, "[::1]");
    ASSERT_TRUE(literal.has_value());
    EXPECT_EQ(*literal, IpList{ip("::1")});
    // This adapter has an IPv4 address and no IPv6 one, so an IPv6 literal is refused although no
    // DNS is involved.
    BoundAdapter v4{"eth0", "eth0", 2, ip("192.0.2.1").to_v4(), std::nullopt, false};
    auto refused = lookup(choice, "2001:db8::1", AdapterBinding::bound(v4));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, LookupErrorKind::Adapter);
    auto down = lookup(choice, "www.example.test", AdapterBinding::named("wlan9"));
    ASSERT_FALSE(down.has_value());
    EXPECT_EQ(to_text(down.error()), "the network adapter wlan9 is not connected");
}

TEST_F(DnsLookup, AnAnswerMeetsTheAdapter) {
    auto s = server(DnsServerWay::Tcp);
    s->set_record("v6only.example.test", {ip("2001:db8::7")});
    BoundAdapter v4{"lo-test", "lo", 1, ip("127.0.0.1").to_v4(), std::nullopt, false};
    // Loopback servers are not bound, so the query itself goes through; only the answer is filtered.
    auto kept = lookup(choice_for(*s, DnsServerWay::Tcp), "www.example.test", AdapterBinding::bound(v4));
    ASSERT_TRUE(kept.has_value()) << to_text(kept.error());
    EXPECT_EQ(*kept, (IpList{ip("192.0.2.10"), ip("192.0.2.11")}));
    // When the filter leaves nothing, the lookup fails and names the address it had to drop,
    // instead of returning an empty list.
    auto none = lookup(choice_for(*s, DnsServerWay::Tcp), "v6only.example.test", AdapterBinding::bound(v4));
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(to_text(none.error()),
              "2001:db8::7 can't be reached through lo-test: it has no address of that kind (IPv4 or IPv6)");
}

TEST_F(DnsLookup, ResolverSetupFailures) {
    BoundAdapter v4{"eth0", "eth0", 2, ip("192.0.2.1").to_v4(), std::nullopt, false};
    struct Case {
        DnsChoice choice;
        AdapterBinding binding;
        std::string text;
    };
    // Each row fails while the resolver is being built, before a server is asked. The texts start
    // with the name of the choice, except for the missing adapter, which is not the fault of that
    // choice.
    std::vector<Case> cases{
        {{SystemDns{}, DnsName::system(), false},
         {},
         "the system's DNS: the system's DNS is not asked through the program's own resolver"},
        {{HttpsDns{"http://dns.example/q", {}}, DnsName::named("Mine"), false},
         {},
         "Mine: http://dns.example/q: not an https:// address"},
        {{HttpsDns{"https:///q", {}}, DnsName::named("Mine"), false}, {}, "Mine: https:///q: no server"},
        {{HttpsDns{"dns.example/q", {}}, DnsName::named("Mine"), false},
         {},
         "Mine: dns.example/q: no scheme"},
        {{PlainDns{{}}, DnsName::named("Mine"), false}, {}, "Mine: no server given"},
        {{PlainDns{{{ip("2001:db8::53"), 53}}}, DnsName::named("Mine"), false},
         AdapterBinding::bound(v4),
         "Mine: none of its servers can be reached through eth0: it has no address of their kind (IPv4 or "
         "IPv6)"},
        {{TlsDns{"x", {{ip("192.0.2.53"), 853}}}, DnsName::named("Mine"), false},
         AdapterBinding::named("wlan9"),
         "the network adapter wlan9 is not connected"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto built = run(build_resolver(runtime_, c.choice, {}, c.binding, settings_));
        ASSERT_FALSE(built.has_value());
        EXPECT_EQ(to_text(built.error()), c.text);
    }
}

// The sort is stable: ::53, .53, ::54 becomes .53, ::53, ::54, so the user's order holds within
// each family.
TEST_F(DnsLookup, ServersAreAskedIpv4First) {
    DnsChoice choice{PlainDns{{{ip("2001:db8::53"), 53}, {ip("192.0.2.53"), 53}, {ip("2001:db8::54"), 53}}},
                     DnsName::named("Mine"), false};
    auto built = run(build_resolver(runtime_, choice, {}, {}, settings_));
    ASSERT_TRUE(built.has_value());
    std::vector<asio::ip::address> order;
    for (const auto& s : (*built)->servers()) order.push_back(s.endpoint.address());
    EXPECT_EQ(order, (IpList{ip("192.0.2.53"), ip("2001:db8::53"), ip("2001:db8::54")}));
}

// Needs no server or runtime, so it is a plain test outside the fixture.
TEST(DnsTransport, UdpIsRefusedWithItsText) {
    EXPECT_EQ(refuse_udp_socket().text, "KZO asks DNS over TCP only");
}

}  // namespace
}  // namespace kzo::net

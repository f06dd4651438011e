/*
 * Checks what is remembered about servers between connections: the connect time, the details shown
 * to the user, the server that answered last, and the address family to avoid per host. Timing
 * runs on a fake clock that moves only when a test advances it, so durations are exact. The last
 * two tests cover the family fallback from both ends: whether a refused download may try the other
 * family, and what to do once that second attempt has ended. Only the second of these steps
 * changes the list of avoided families.
 */
#include "engine/net/dns/server_memory.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

namespace kzo::net {
namespace {

using namespace std::chrono_literals;

TEST(ConnectTimer, RecordsTheFastestNetTime) {
    platform::FakeClock clock;
    auto info = std::make_shared<ServerInfo>();
    // Plays one connection: the timer starts when constructed, DNS time passes and is reported,
    // then the rest passes. finish() returns the total less the DNS part, so 120 ms with 80 ms of
    // DNS counts as 40 ms.
    auto connect = [&](std::chrono::milliseconds total, std::chrono::milliseconds dns, bool ok) {
        ConnectTimer timer(clock, info);
        clock.advance(dns);
        timer.dns().add(dns);
        clock.advance(total - dns);
        return timer.finish(ok);
    };
    EXPECT_EQ(info->fastest_connect(), std::nullopt);
    EXPECT_EQ(connect(50ms, 0ms, false), std::nullopt);  // a refused connection records nothing
    EXPECT_EQ(info->fastest_connect(), std::nullopt);
    EXPECT_EQ(connect(120ms, 80ms, true), 40ms);
    EXPECT_EQ(info->fastest_connect(), 40ms);
    EXPECT_EQ(connect(30ms, 0ms, true), 30ms);
    EXPECT_EQ(info->fastest_connect(), 30ms);
    EXPECT_EQ(connect(40ms, 0ms, true), 40ms);
    EXPECT_EQ(info->fastest_connect(), 30ms);  // only ever falls
    // A failed attempt is ignored even though 1 ms would beat the record.
    EXPECT_EQ(connect(1ms, 0ms, false), std::nullopt);
    EXPECT_EQ(info->fastest_connect(), 30ms);
}

TEST(ConnectTimer, DnsLongerThanTheWholeConnectGivesZero) {
    platform::FakeClock clock;
    auto info = std::make_shared<ServerInfo>();
    ConnectTimer timer(clock, info);
    clock.advance(10ms);
    timer.dns().add(25ms);  // overlapping queries can add up past the wall time
    // 10 ms less 25 ms would be -15 ms; the result stops at zero, and zero is recorded as a real
    // time.
    EXPECT_EQ(timer.finish(true), std::chrono::steady_clock::duration::zero());
    EXPECT_EQ(info->fastest_connect(), std::chrono::steady_clock::duration::zero());
}

TEST(MeasureConnect, PassesTheInnerResultOnUnchanged) {
    platform::FakeClock clock;
    auto info = std::make_shared<ServerInfo>();
    asio::io_context io;
    using Result = std::expected<int, std::string>;
    std::vector<Result> results;
    auto make = [&](Result answer, std::chrono::milliseconds total, std::chrono::milliseconds dns) {
        return [&clock, answer, total, dns](DnsTime& dns_time) -> asio::awaitable<Result> {
            clock.advance(dns);
            dns_time.add(dns);
            clock.advance(total - dns);
            co_return answer;
        };
    };
    auto collect = [&](std::exception_ptr error, Result result) {
        EXPECT_FALSE(error);
        results.push_back(std::move(result));
    };
    // Kept in a named variable because a coroutine lambda reads its captures from the lambda
    // object, which must outlive the run.
    auto refused = make(std::unexpected(std::string("refused")), 5ms, 1ms);
    asio::co_spawn(io, measure_connect(clock, info, refused), collect);
    io.run();
    // run() leaves the context stopped once it is out of work; without restart() the second run
    // would return at once.
    io.restart();
    auto connected = make(Result(7), 120ms, 80ms);
    asio::co_spawn(io, measure_connect(clock, info, connected), collect);
    io.run();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], std::unexpected(std::string("refused")));
    EXPECT_EQ(results[1], Result(7));
    // The refused attempt took 4 ms without DNS; had it been recorded, this would be 4 ms and not
    // 40.
    EXPECT_EQ(info->fastest_connect(), 40ms);
}

TEST(ServerInfo, SummaryCarriesWhatTheWindowsShow) {
    ServerInfo info;
    // With nothing recorded, the summary equals a default-made one.
    EXPECT_EQ(server_summary(info), ServerDetails{});
    info.set_cdn("Cloudflare");
    info.record_connect_time(25ms);
    info.set_proxied(true);
    info.note_peer(asio::ip::make_address("192.0.2.8"), true);
    info.note_peer(asio::ip::make_address("2001:db8::8"), false);  // the last answering connection wins
    // The peer is the second one noted, while the time, the proxy flag and the CDN set earlier
    // survive the change of peer.
    const ServerDetails want{asio::ip::make_address("2001:db8::8"), 25ms, true, "Cloudflare"};
    EXPECT_EQ(server_summary(info), want);
    EXPECT_FALSE(info.https());
}

TEST(ServerInfo, HttpsAndTheCdnCanBeSetAndClearedWithoutAPeer) {
    ServerInfo info;
    info.note_peer(asio::ip::make_address("192.0.2.8"), false);
    info.set_cdn("Fastly");
    info.set_https(true);
    EXPECT_TRUE(info.https());
    EXPECT_EQ(info.peer(), asio::ip::make_address("192.0.2.8"));  // the peer stays as it was
    // nullopt clears the CDN, and a later value can set it again.
    info.set_cdn(std::nullopt);
    EXPECT_EQ(info.cdn(), std::nullopt);
    EXPECT_EQ(server_summary(info).cdn, std::nullopt);
    info.set_https(false);
    EXPECT_FALSE(info.https());
    info.set_cdn("Akamai");
    EXPECT_EQ(server_summary(info).cdn, "Akamai");
}

// The slot holds a single entry: a second note overwrites the first, and take() hands it out once.
TEST(AnsweringServerSlot, LaterNoteReplacesAndTakeEmpties) {
    AnsweringServerSlot slot;
    EXPECT_EQ(slot.take(), std::nullopt);
    slot.note("a.example", asio::ip::make_address("192.0.2.1"));
    slot.note("b.example", asio::ip::make_address("2001:db8::2"));
    EXPECT_EQ(slot.take(), (AnsweringServer{"b.example", asio::ip::make_address("2001:db8::2")}));
    EXPECT_EQ(slot.take(), std::nullopt);
}

TEST(AvoidedFamilies, OneEntryPerHostNewestLast) {
    AvoidedFamilies avoided;
    set_avoided_family(avoided, "A.example", IpFamily::V6);
    set_avoided_family(avoided, "b.example", IpFamily::V4);
    set_avoided_family(avoided, "c.example", IpFamily::V6);
    // Matches the first entry despite the different case. The old entry is removed and the new one
    // appended in lower case, so the list stays at three.
    set_avoided_family(avoided, "a.EXAMPLE", IpFamily::V4);
    EXPECT_EQ(avoided,
              (AvoidedFamilies{
                  {"b.example", IpFamily::V4}, {"c.example", IpFamily::V6}, {"a.example", IpFamily::V4}}));
    EXPECT_EQ(avoided_family(avoided, "A.Example"), IpFamily::V4);
    EXPECT_EQ(avoided_family(avoided, "d.example"), std::nullopt);
}

// The value names the family that was refused; the line derives the other one from it.
TEST(FamilySwitch, LogLine) {
    EXPECT_EQ(describe_family_switch({"cdn.example", IpFamily::V6}),
              "cdn.example refused over IPv6, downloading over IPv4");
    EXPECT_EQ(describe_family_switch({"cdn.example", IpFamily::V4}),
              "cdn.example refused over IPv4, downloading over IPv6");
}

// Hosts are unique to this test: the answer record is process-wide.
TEST(FamilyFallback, StartsOnlyFor403WithAnotherFamilyToTry) {
    const auto v4 = asio::ip::make_address("198.51.100.7");
    const auto v6 = asio::ip::make_address("2001:db8::7");
    record_answer("dual.fallback-start.test", {v6, v4});
    record_answer("only4.fallback-start.test", {v4});

    // Has an IPv4 address and no IPv6 one, to separate "the answer has no other family" from "the
    // adapter can't use it".
    BoundAdapter eth;
    eth.label = "eth9";
    eth.name = "eth9";
    eth.index = 9;
    eth.ipv4 = asio::ip::make_address_v4("192.0.2.1");
    const AdapterBinding v4_only = AdapterBinding::bound(eth);
    const AdapterBinding none = AdapterBinding::none();

    using Kind = FallbackStart::Kind;
    struct Case {
        const char* what;
        std::optional<std::uint16_t> status;
        std::optional<AnsweringServer> server;
        const AdapterBinding* binding;
        Kind want;
    };
    // A switch needs status 403, a known server, that server's address in the recorded answer, and
    // an address of the other family there. If all hold but the adapter lacks that family, the
    // result is Refused, with a text, instead of Keep.
    const Case cases[] = {
        {"not a status failure", std::nullopt, AnsweringServer{"dual.fallback-start.test", v6}, &none,
         Kind::Keep},
        {"404", 404, AnsweringServer{"dual.fallback-start.test", v6}, &none, Kind::Keep},
        {"403 without a known server", 403, std::nullopt, &none, Kind::Keep},
        {"403, no other family", 403, AnsweringServer{"only4.fallback-start.test", v4}, &none, Kind::Keep},
        {"403 from an address not in the answer", 403,
         AnsweringServer{"dual.fallback-start.test", asio::ip::make_address("2001:db8::99")}, &none,
         Kind::Keep},
        {"403 over IPv6", 403, AnsweringServer{"Dual.Fallback-Start.test", v6}, &none, Kind::Switch},
        {"403 over IPv4", 403, AnsweringServer{"dual.fallback-start.test", v4}, &none, Kind::Switch},
        {"403 over IPv4, adapter has no IPv6", 403, AnsweringServer{"dual.fallback-start.test", v4}, &v4_only,
         Kind::Refused},
    };
    for (const Case& c : cases) {
        const FallbackStart start = start_family_fallback(c.status, c.server, *c.binding);
        EXPECT_EQ(start.kind, c.want) << c.what;
        if (start.kind == Kind::Switch) {
            // The host comes out in lower case even for the row that passes
            // "Dual.Fallback-Start.test".
            EXPECT_EQ(start.change.host, "dual.fallback-start.test") << c.what;
            // The change carries the family that failed, not the one to try next.
            EXPECT_EQ(start.change.failed, family_of(c.server->second)) << c.what;
        }
        if (start.kind == Kind::Refused) {
            EXPECT_NE(start.text.find("dual.fallback-start.test refused over IPv4"), std::string::npos)
                << start.text;
        }
    }
}

TEST(FamilyFallback, EndOfTheSecondAttempt) {
    const FamilySwitch change{"cdn.example", IpFamily::V6};
    struct Case {
        const char* what;
        SecondAttempt attempt;
        std::optional<std::uint64_t> browser_size;
        std::optional<std::uint64_t> total;
        FallbackEnd want;
        bool recorded;
    };
    // NotTheFile needs both sizes known, with the total at or below 262144 and the browser's size
    // above it: 262144 of 1'000'000 is rejected, 262145 is accepted, and 100 passes when the
    // browser announced 262144. An unknown size never rejects. The family is recorded for any
    // answered attempt, even a rejected one.
    const Case cases[] = {
        {"cancelled", SecondAttempt::Cancelled, {}, {}, FallbackEnd::ReturnFailure, false},
        {"adapter", SecondAttempt::AdapterFailed, {}, {}, FallbackEnd::ReturnFailure, false},
        {"second 403 or other failure",
         SecondAttempt::OtherFailure,
         {},
         {},
         FallbackEnd::KeepPrevious,
         false},
        {"answered", SecondAttempt::Answered, {}, 10, FallbackEnd::UseNewAnswer, true},
        {"answered, browser size unknown", SecondAttempt::Answered, {}, 10, FallbackEnd::UseNewAnswer, true},
        {"answered, total unknown", SecondAttempt::Answered, 1'000'000, {}, FallbackEnd::UseNewAnswer, true},
        {"answered, too small", SecondAttempt::Answered, 1'000'000, 262144, FallbackEnd::NotTheFile, true},
        {"answered, just large enough", SecondAttempt::Answered, 1'000'000, 262145, FallbackEnd::UseNewAnswer,
         true},
        {"answered, small file announced", SecondAttempt::Answered, 262144, 100, FallbackEnd::UseNewAnswer,
         true},
    };
    for (const Case& c : cases) {
        // Made anew per case because the call edits the list in place. The first entry has the
        // same host in other case with the opposite family, so recording must replace it and move
        // it to the end.
        AvoidedFamilies avoided{{"CDN.example", IpFamily::V4}, {"other.example", IpFamily::V6}};
        std::string line;
        EXPECT_EQ(finish_family_fallback(c.attempt, change, avoided, c.browser_size, c.total, &line), c.want)
            << c.what;
        if (c.recorded) {
            EXPECT_EQ(avoided,
                      (AvoidedFamilies{{"other.example", IpFamily::V6}, {"cdn.example", IpFamily::V6}}))
                << c.what;
            EXPECT_EQ(line, "cdn.example refused over IPv6, downloading over IPv4") << c.what;
        } else {
            // An attempt without an answer shows nothing about the other family, so the list and
            // the log line stay untouched.
            EXPECT_EQ(avoided.size(), 2u) << c.what;
            EXPECT_EQ(avoided[0].first, "CDN.example") << c.what;
            EXPECT_TRUE(line.empty()) << c.what;
        }
    }
}

}  // namespace
}  // namespace kzo::net

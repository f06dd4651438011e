/*
 * Checks the retry pauses, the log and the retry loop of send_request without a network. A
 * scripted resolver stands in for the link resolution: it hands out prepared results in order and
 * records each resolution it was asked for. `run_send` drives one call to its end on a runtime of
 * its own, after which the tests compare the result with the log lines and connection rows left in
 * RunningRequest. The scripted resolver and the RunningRequest are borrowed by the running call,
 * so both must outlive it.
 */
#include "engine/request/send_request.hpp"

#include <gtest/gtest.h>

#include "engine/failure/failure_texts.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::engine {
namespace {

using namespace std::chrono_literals;

// A 429 answer, with the wait the server asked for or none.
DownloadFailure throttled(std::optional<std::chrono::seconds> wait) {
    return net::fail::Throttled{429, wait};
}

TEST(RetryDelay, FirstRetryAtOnceThenDoublingUpTo30Seconds) {
    const net::RequestOptions options;  // base 1 s
    struct Case {
        std::uint32_t attempt;
        DownloadFailure error;
        std::optional<std::chrono::milliseconds> delay;
    };
    // From the second retry on, the pause is the base doubled attempt - 2 times: attempt 6 gives 1
    // s * 16, and attempt 7 would give 32 s but stops at 30 s. The attempt of 4000000000 shows
    // that the doubling must not run or shift that many times. A wait named by the server replaces
    // this schedule from the first retry and has its own ceiling of 300 s; a 429 without one
    // follows the ordinary schedule.
    const std::vector<Case> cases = {
        {1, net::fail::Status{502}, std::nullopt},
        {2, net::fail::Status{502}, 1s},
        {3, net::fail::Status{502}, 2s},
        {6, net::fail::Status{502}, 16s},
        {7, net::fail::Status{502}, 30s},
        {4000000000u, net::fail::Status{502}, 30s},
        {1, throttled(std::nullopt), std::nullopt},
        {1, throttled(10s), 10s},
        {1, throttled(300s), 300s},
        {5, throttled(3600s), 300s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(retry_delay(options, c.attempt, c.error), c.delay)
            << c.attempt << " " << failure_log_text(c.error);
    }
}

// Attempt 12 asks for ten doublings, and two already overflow 64 bits from this base. The cap
// therefore has to apply before the multiplication can wrap.
TEST(RetryDelay, AHugeBaseStillStopsAt30Seconds) {
    net::RequestOptions options;
    options.retry_base = std::chrono::milliseconds(INT64_MAX / 2);
    EXPECT_EQ(retry_delay(options, 12, net::fail::ShortBody{}), 30s);
}

// The 51st line pushes out the first, yet the numbers go on counting. A line's number is not its
// position in the deque: the front line here has number 2.
TEST(DownloadLog, KeepsTheLast50LinesAndNeverReusesNumbers) {
    RunningRequest running;
    for (int i = 1; i <= 51; ++i) push_log_line(running, "line " + std::to_string(i));
    ASSERT_EQ(running.log.size(), 50u);
    EXPECT_EQ(running.log.front().number, 2u);
    EXPECT_EQ(running.log.front().text, "line 2");
    EXPECT_EQ(running.log.back().number, 51u);
    // 2020-01-01 as a FILETIME; the append time is a real system time, not a steady clock.
    const std::uint64_t time =
        (std::uint64_t{running.log.back().time_high} << 32) | running.log.back().time_low;
    // A FILETIME counts 100 ns steps since 1601, split into two 32-bit halves. A count since boot
    // would fall far below this bound.
    EXPECT_GT(time, 132223104000000000ULL);
}

// `as_resolver` captures `this`, so the object must stay in place until the call that uses the
// resolver has ended.
struct ScriptedResolver {
    std::vector<ResolveResult> script;
    std::vector<net::Resolution> seen;
    platform::CancelToken cancel_on_call;
    bool cancel_and_hang = false;

    Resolver as_resolver() {
        return [this](net::Resolution r) -> asio::awaitable<ResolveResult> {
            seen.push_back(r);
            // Fires the token from inside the resolution and then stalls for an hour, so the test
            // ends soon only if the resolution is raced against the token.
            if (cancel_and_hang) {
                cancel_on_call.cancel();
                co_await platform::sleep_for(std::chrono::hours(1));
            }
            // The last entry repeats once the script runs out: on the third call with one entry
            // the index is min(3, 1) - 1 = 0. An empty script wraps the index, and at() throws.
            const std::size_t i = std::min(seen.size(), script.size()) - 1;
            co_return script.at(i);
        };
    }
};

// Leaves `body` unset, so nothing has to be released before the runtime goes.
net::Resolved answer(std::uint16_t status, std::optional<std::uint64_t> length) {
    net::Resolved r;
    r.final_address = "http://127.0.0.1/f";
    r.status = status;
    r.exact_body_length = length;
    return r;
}

// Turns on look_into_plain_answers and sends one header, which the tests look for in every
// recorded resolution. Without a token from the caller, a fresh one is passed that nobody fires.
std::expected<SentRequest, DownloadFailure> run_send(ScriptedResolver& scripted,
                                                     const net::RequestOptions& options,
                                                     RunningRequest& running,
                                                     platform::CancelToken cancel = {}) {
    platform::RuntimeOptions runtime_options;
    runtime_options.threads = 0;
    platform::Runtime rt(runtime_options);
    const Resolver resolver = scripted.as_resolver();
    auto task =
        send_request(resolver, "http://127.0.0.1/f", {{"X-Test", "1"}}, options, running, cancel, true);
    auto outcome = rt.run_on_this_thread(std::move(task));
    if (!outcome) ADD_FAILURE() << platform::describe_exception(outcome.error());
    // When an exception ended the task, the failure is already recorded and Cancelled only fills
    // the return value.
    return outcome ? std::move(*outcome) : std::unexpected(DownloadFailure(net::fail::Cancelled{}));
}

// With a base of 1 ms, even five retries pause only 0 + 1 + 2 + 4 + 8 = 15 ms in all.
net::RequestOptions quick_options() {
    net::RequestOptions options;
    options.retry_base = 1ms;
    return options;
}

TEST(SendRequest, RetriesWorthyFailuresLogsThemAndMarksConnectionOne) {
    ScriptedResolver scripted;
    scripted.script = {std::unexpected(DownloadFailure(net::fail::Status{502})),
                       std::unexpected(DownloadFailure(net::fail::ShortBody{})), answer(200, 5)};
    RunningRequest running;
    const auto sent = run_send(scripted, quick_options(), running);
    ASSERT_TRUE(sent) << failure_log_text(sent.error());
    EXPECT_EQ(sent->resolved.status, 200);
    EXPECT_EQ(scripted.seen.size(), 3u);
    ASSERT_EQ(running.log.size(), 2u);
    EXPECT_EQ(running.log[0].text, "Connection 1: server answered 502 Bad Gateway; retrying");
    EXPECT_EQ(running.log[1].text,
              "Connection 1: connection closed before the segment was complete; retrying");
    ASSERT_EQ(running.rows.size(), 1u);
    EXPECT_EQ(running.rows[0].index, 0u);
    // The row keeps its last retry state and error after the success; send_request does not reset
    // it.
    EXPECT_EQ(running.rows[0].state, net::ConnectionState::Retrying);
    EXPECT_EQ(running.rows[0].error, DownloadFailure(net::fail::ShortBody{}));
    // Every attempt gets the download's own address, headers and switch.
    for (const auto& r : scripted.seen) {
        EXPECT_EQ(r.address, "http://127.0.0.1/f");
        EXPECT_EQ(r.headers, (net::HeaderPairs{{"X-Test", "1"}}));
        EXPECT_TRUE(r.look_into_plain_answers);
    }
}

TEST(SendRequest, StopsAtTheRetryLimitOrAtAFailureNotWorthRetrying) {
    struct Case {
        std::uint32_t limit;
        DownloadFailure error;
        std::size_t attempts;
        std::size_t log_lines;
    };
    // A limit of 5 gives six attempts but five log lines, since the failure that ends the call is
    // returned and not logged. A 404 or a redirect loop ends it on the first attempt, whatever the
    // limit.
    const std::vector<Case> cases = {
        {5, net::fail::Status{504}, 6, 5},
        {0, net::fail::Status{504}, 1, 0},
        {5, net::fail::Status{404}, 1, 0},
        {5, DownloadFailure::http({net::HttpErrorClass::Redirect, {"redirect loop"}}), 1, 0},
    };
    for (const auto& c : cases) {
        ScriptedResolver scripted;
        scripted.script = {std::unexpected(c.error)};
        RunningRequest running;
        net::RequestOptions options = quick_options();
        options.retry_limit = c.limit;
        const auto sent = run_send(scripted, options, running);
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error(), c.error);
        EXPECT_EQ(scripted.seen.size(), c.attempts) << failure_log_text(c.error);
        EXPECT_EQ(running.log.size(), c.log_lines);
    }
}

TEST(SendRequest, RefusesAnAnswerFarTooSmallForTheBrowsersFile) {
    struct Case {
        std::optional<std::uint64_t> browser_size;
        net::Resolved answer;
        bool refused;
    };
    // For a 206 the total in Content-Range counts, not the 100 bytes of this part, so the refusal
    // reports 262144.
    net::Resolved partial = answer(206, 100);
    partial.headers = {{"Content-Range", "bytes 0-99/262144"}};
    // The check needs both sizes and an announced size above kTinyAnswerBytes: 262145 against
    // 262144 is refused, while an announced 262144 lets even 100 bytes through. An unknown length
    // on either side passes too.
    const std::vector<Case> cases = {
        {262145, answer(200, 262144), true},        {262145, partial, true},
        {262144, answer(200, 100), false},          {std::nullopt, answer(200, 100), false},
        {262145, answer(200, std::nullopt), false}, {262145, answer(200, 262145), false},
    };
    for (const auto& c : cases) {
        ScriptedResolver scripted;
        scripted.script = {c.answer};
        RunningRequest running;
        net::RequestOptions options = quick_options();
        options.browser_size = c.browser_size;
        const auto sent = run_send(scripted, options, running);
        EXPECT_EQ(!sent, c.refused);
        if (!sent) {
            EXPECT_EQ(sent.error(), DownloadFailure(engine::fail::NotTheFile{262145, 262144}));
        }
    }
}

// The comparison is exact: one trailing space already makes it a user agent of the caller's own.
TEST(SendRequest, TheLegacyUserAgentCountsAsTheDefault) {
    for (const auto& [agent, flag] : std::vector<std::pair<std::string, bool>>{
             {std::string(net::kLegacyDefaultUserAgent), true},
             {std::string(net::kLegacyDefaultUserAgent) + " ", false}}) {
        ScriptedResolver scripted;
        scripted.script = {answer(200, 1)};
        RunningRequest running;
        net::RequestOptions options = quick_options();
        options.user_agent = agent;
        ASSERT_TRUE(run_send(scripted, options, running));
        EXPECT_EQ(scripted.seen.at(0).default_user_agent, flag) << agent;
    }
}

// The token passed in and the one the resolver fires share their state, so the cancellation
// arrives while the resolution is still pending and the scripted answer is never reached.
TEST(SendRequest, CancellationDuringTheResolutionGivesCancelled) {
    ScriptedResolver scripted;
    scripted.script = {answer(200, 1)};
    scripted.cancel_and_hang = true;
    RunningRequest running;
    const auto sent = run_send(scripted, quick_options(), running, scripted.cancel_on_call);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), DownloadFailure(net::fail::Cancelled{}));
}

TEST(SendRequest, CancellationDuringTheServersWaitGivesCancelled) {
    platform::CancelToken cancel;
    ScriptedResolver scripted;
    scripted.script = {std::unexpected(throttled(3600s))};
    RunningRequest running;
    // The token fires as the first failure comes back, so the long pause must give way at once.
    Resolver inner = scripted.as_resolver();
    platform::RuntimeOptions runtime_options;
    runtime_options.threads = 0;
    platform::Runtime rt(runtime_options);
    // Captures the inner resolver and the token by reference; both are locals of this test and
    // outlive the run.
    const Resolver resolver = [&](net::Resolution r) -> asio::awaitable<ResolveResult> {
        auto result = co_await inner(std::move(r));
        cancel.cancel();
        co_return result;
    };
    auto task = send_request(resolver, "http://127.0.0.1/f", {}, quick_options(), running, cancel, false);
    auto outcome = rt.run_on_this_thread(std::move(task));
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error(), DownloadFailure(net::fail::Cancelled{}));
    // One resolution shows that no retry followed the cancellation. The single log line shows that
    // the failure was logged before the pause began.
    EXPECT_EQ(scripted.seen.size(), 1u);
    EXPECT_EQ(running.log.size(), 1u);
}

}  // namespace
}  // namespace kzo::engine

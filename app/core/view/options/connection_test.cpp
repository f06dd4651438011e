/*
 * Measures how long a trace page takes to answer over the connection the settings describe, and
 * finds which address the page saw. connection_test_options prepares the engine's options, and
 * start_connection_test runs the exchange on another thread and hands back a slot to read later.
 * On that thread run_connection_test drives the trace_test coroutine, which races fetch_trace
 * against a deadline. Failures travel as values and standard exceptions are turned into text, so
 * the slot receives a result that connection_test_text can word.
 */
#include "app/core/view/options/connection_test.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <expected>
#include <utility>

#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/task/network_options.hpp"
#include "engine/task/one_off_client.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

// A public DNS resolver's trace page: plain key=value lines, one of them ip= with the caller's address.
constexpr std::string_view kTracePage = "https://one.one.one.one/cdn-cgi/trace";
// Used three times: as the request's connect and stall timeouts, and as the deadline for the whole
// exchange in trace_test. The timeout message there spells out 20 seconds, so the two must change
// together.
constexpr std::chrono::seconds kLimit{20};
// The page is a few hundred bytes; anything near this is not it.
constexpr std::size_t kMostBodyBytes = 64 * 1024;

using Traced = ConnectionTestResult::Answer;

// What the client itself found of the exchange; its refusal of an address, or of a name with none, is shown
// inside the failure's frame.
bool is_exchange_reason(net::NetReasonKind kind) {
    return kind == net::NetReasonKind::RequestNotStarted || kind == net::NetReasonKind::NothingAnswered ||
           kind == net::NetReasonKind::AnswerTooLarge;
}

// The deepest cause the client names (its own words, its own reason for giving up on the exchange, or the
// failed look-up), else the failure itself.
JobFailure shown_failure(const engine::DownloadFailure& error) {
    // The order decides what the user reads: a failed look-up comes before an exchange reason, and
    // that before the last entry of `causes`. Each part is tested before it is read, so a failure
    // without HTTP details reaches the final return unchanged.
    const auto* http = error.get<net::fail::Http>();
    if (http && http->error && http->error->lookup) return *http->error->lookup;
    if (http && http->error && http->error->reason && is_exchange_reason(http->error->reason->kind))
        return *http->error->reason;
    if (http && http->error && !http->error->causes.empty()) return PlainText{http->error->causes.back()};
    return error;
}

// `client` is a reference, so it must outlive this coroutine; trace_test keeps it in its own frame
// while it awaits the race. `url` is taken by value and lives in this frame.
asio::awaitable<std::expected<std::string, JobFailure>> fetch_trace(engine::DownloadClient& client,
                                                                    net::Url url) {
    auto request = client.request_for(url);
    if (!request) co_return std::unexpected(shown_failure(request.error()));
    request->connect_timeout = kLimit;
    request->stall_timeout = kLimit;
    auto opening = client.open(std::move(*request));
    auto exchange = co_await std::move(opening);
    if (!exchange) co_return std::unexpected(shown_failure(exchange.error()));
    const std::uint16_t status = (*exchange)->answer().status;
    // An exchange can succeed and still bring an error page. Without this test a 404 or 503 would
    // go on to trace_address and be reported as a page that doesn't name the address.
    if (status >= 400 && status <= 599) co_return std::unexpected(shown_failure(net::fail::Status{status}));
    auto reading = (*exchange)->read_all(kMostBodyBytes);
    auto body = co_await std::move(reading);
    if (!body) co_return std::unexpected(shown_failure(body.error()));
    co_return platform::lossy_utf8(*body);
}

// Both parameters are values, so the coroutine frame owns them across every suspension.
asio::awaitable<std::expected<Traced, JobFailure>> trace_test(engine::DownloadOptions options,
                                                              std::string address) {
    using namespace asio::experimental::awaitable_operators;
    auto executor = co_await asio::this_coro::executor;
    auto client = engine::one_off_client(executor, options);
    if (!client) co_return std::unexpected(JobFailure(client.error()));
    auto url = net::Url::parse(address);
    if (!url) co_return std::unexpected(PlainText{platform::lossy_utf8(address)});
    const auto start = std::chrono::steady_clock::now();
    asio::steady_timer deadline(executor, kLimit);
    // The first side to finish wins and the other is cancelled. fetch_trace returns its failures
    // as values, which count as finishing, so a refused connection is reported at once and not
    // after the full 20 seconds.
    auto race = fetch_trace(**client, std::move(*url)) || deadline.async_wait(asio::use_awaitable);
    auto outcome = co_await std::move(race);
    // The variant's index follows the operands of `||`: 0 is the fetch, 1 the timer.
    if (outcome.index() == 1) co_return std::unexpected(CatalogueText{"No answer within 20 seconds."});
    auto body = std::get<0>(std::move(outcome));
    if (!body) co_return std::unexpected(std::move(body.error()));
    // Taken once the whole body is read, so the time covers building the request, opening the
    // exchange and reading the page, but not creating the client or searching the text.
    const auto took = std::chrono::steady_clock::now() - start;
    auto ip = trace_address(*body);
    if (!ip) co_return std::unexpected(CatalogueText{"The test page didn't say the address it saw."});
    co_return Traced{took, std::move(*ip)};
}

}  // namespace

void ConnectionTestSlot::put(ConnectionTestResult result) {
    const std::lock_guard lock(mutex_);
    result_ = std::move(result);
}

// Empty until the test has put its result, which is how a caller tells a running test from a
// finished one. The returned copy stays valid whatever is put later.
std::optional<ConnectionTestResult> ConnectionTestSlot::result() const {
    const std::lock_guard lock(mutex_);
    return result_;
}

std::string connection_test_text(const ConnectionTestResult& result) {
    if (const auto* answer = std::get_if<ConnectionTestResult::Answer>(&result.outcome))
        return connection_answer_text(answer->took, answer->ip);
    if (const auto* failure = std::get_if<JobFailure>(&result.outcome)) return job_failure_text(*failure);
    // Whatever is neither an answer nor a JobFailure is taken as NotStarted. std::get throws for
    // any other alternative, so a new one needs its own branch above.
    return i18n::format_named(
        i18n::translate("The test could not start: {error}"),
        {{"error", platform::thread_start_failure_text(
                       std::get<ConnectionTestResult::NotStarted>(result.outcome).failure)}});
}

std::string trace_page_address() {
    // An unset hook and one set to empty text both fall back to the built-in page.
    if (auto page = platform::test_hook("KZO_TEST_TRACE"); page && !page->empty()) return *page;
    return std::string(kTracePage);
}

std::optional<std::string> trace_address(std::string_view body) {
    while (!body.empty()) {
        // Without a newline `find` returns npos, and `min` turns that into the rest of the text.
        // The same clamp below keeps remove_prefix in range when the last line has no newline.
        const std::size_t end = std::min(body.find('\n'), body.size());
        const std::string_view line = body.substr(0, end);
        body.remove_prefix(std::min(end + 1, body.size()));
        // Only a line that begins with exactly "ip=" counts, and the first such line decides: if
        // its value is blank the result is none, even if another follows.
        if (!line.starts_with("ip=")) continue;
        const std::string_view ip = platform::trim_ascii_whitespace(line.substr(3));
        if (ip.empty()) return std::nullopt;
        return std::string(ip);
    }
    return std::nullopt;
}

std::string connection_answer_text(std::chrono::nanoseconds took, std::string_view ip) {
    // The clamp must come before the cast, since a negative count would become a huge unsigned
    // number. Parts of a millisecond are cut: 1.9 ms reads as 1.
    const auto ms = static_cast<std::uint64_t>(
        std::max<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 0));
    // Plain digits in English, else the language's own way of writing numbers.
    const std::string count =
        i18n::active_language_code() == "en" ? std::to_string(ms) : i18n::format_count(ms);
    return i18n::format_named(i18n::translate("Answered in {ms} ms. The internet sees {ip}."),
                              {{"ms", count}, {"ip", std::string(ip)}});
}

engine::DownloadOptions connection_test_options(const model::Settings& settings,
                                                const std::vector<net::Adapter>& adapters,
                                                const std::shared_ptr<net::ProxyScripts>& scripts) {
    // The record the settings would give once saved, with the binding they name among `adapters`.
    engine::DownloadOptions options = engine::download_options_from(
        engine::network_options(settings, engine::NetworkFacts{adapters, nullptr, scripts}));
    // Comes after the settings have been turned into options, so it acts on the finished record.
    engine::set_user_agent(options, std::string(engine::kOwnUserAgent));
    return options;
}

ConnectionTestResult run_connection_test(const engine::DownloadOptions& options, const std::string& address) {
    try {
        platform::RuntimeOptions runtime_options;
        runtime_options.name = "proxy-test";
        runtime_options.threads = 0;
        runtime_options.blocking_threads = 1;
        platform::Runtime runtime(std::move(runtime_options));
        // Holds the calling thread until the coroutine ends, which is why start_connection_test
        // calls this from another thread. The runtime is local and goes away with the call.
        auto answer = runtime.run_on_this_thread(trace_test(options, address));
        // Two layers of failure come back: the outer one holds an exception that escaped the
        // coroutine, the inner one a JobFailure it returned. The outer must be checked first, as
        // `*answer` needs a value.
        if (!answer) return {PlainText{platform::describe_exception(answer.error())}};
        if (!*answer) return {std::move(answer->error())};
        return {std::move(**answer)};
    } catch (const std::exception& e) {
        return {PlainText{e.what()}};
    }
}

std::shared_ptr<ConnectionTestSlot> start_connection_test(OwnedThreads& threads,
                                                          engine::DownloadOptions options,
                                                          std::string address, std::function<void()> done) {
    auto slot = std::make_shared<ConnectionTestSlot>();
    // The task owns its options, address and callback and shares the slot, so it still has
    // somewhere to write if the caller drops its pointer. `done` runs on the test's thread, after
    // the result is put, so whatever it triggers can already read it.
    const auto started = threads.start(
        "options: proxy test",
        [slot, options = std::move(options), address = std::move(address), done = std::move(done)] {
            slot->put(run_connection_test(options, address));
            if (done) done();
        });
    if (!started) {
        log::warn("options", "options: the proxy test could not start: " +
                                 platform::thread_start_failure_text(started.error()));
        // The task never ran, so the result is put here; otherwise the caller would wait on an
        // empty slot. `done` isn't called on this path, and the slot is already filled when it is
        // returned.
        slot->put({ConnectionTestResult::NotStarted{started.error()}});
    }
    return slot;
}

}  // namespace kzo::app

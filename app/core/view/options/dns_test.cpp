/*
 * Runs one DNS lookup on a background thread and turns its outcome into a line of text.
 * start_dns_test hands the thread a slot that it shares with the caller; the thread runs
 * run_dns_test, puts the result into the slot and then calls `done`. The slot's mutex is what lets
 * one thread write while another polls. Text is made only in dns_test_text, on the reader's side,
 * so the slot holds plain outcomes.
 */
#include "app/core/view/options/dns_test.hpp"

#include <chrono>
#include <exception>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "engine/net/dns/dns_lookup.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::app {

namespace {

// Every public resolver answers it.
constexpr std::string_view kTestHost = "github.com";

// Blocks until the lookup ends and turns standard exceptions, a runtime that cannot be built
// included, into Broken, so the thread still has a result to put in the slot.
DnsTestResult run_dns_test(const net::DnsChoice& choice, const std::string& host) {
    try {
        platform::RuntimeOptions options;
        options.name = "dns-test";
        options.threads = 0;
        options.blocking_threads = 1;
        platform::Runtime runtime(std::move(options));
        auto answer = runtime.run_on_this_thread(net::test_dns_choice(runtime, choice, host, {}, {}));
        // Two layers can fail: the outer one carries an exception from running the task, the inner
        // one a LookupError from the lookup itself, which keeps its type so that it can be worded
        // later.
        if (!answer) return {DnsTestResult::Broken{platform::describe_exception(answer.error())}};
        if (!*answer) return {std::move(answer->error())};
        // The cast drops the fraction: 12.9 ms is reported as 12, and anything under a millisecond
        // as 0.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>((*answer)->elapsed).count();
        std::optional<std::string> first;
        if (!(*answer)->addresses.empty()) first = (*answer)->addresses.front().to_string();
        return {DnsTestResult::Answer{ms, std::move(first)}};
    } catch (const std::exception& e) {
        return {DnsTestResult::Broken{e.what()}};
    }
}

}  // namespace

void DnsTestSlot::put(DnsTestResult result) {
    const std::lock_guard lock(mutex_);
    result_ = std::move(result);
}

std::optional<DnsTestResult> DnsTestSlot::result() const {
    // The copy is made under the lock, so a later put cannot change what the caller holds.
    const std::lock_guard lock(mutex_);
    return result_;
}

std::string dns_test_host() {
    // A hook that is set but empty counts as not set.
    if (auto host = platform::test_hook("KZO_TEST_DNS_HOST"); host && !host->empty()) return *host;
    return std::string(kTestHost);
}

std::string dns_test_text(const DnsTestResult& result) {
    return std::visit(
        [](const auto& r) -> std::string {
            using R = std::decay_t<decltype(r)>;
            // The last branch takes whatever the earlier ones do not name, which is NotStarted; a
            // new alternative in the variant needs its own branch before it.
            if constexpr (std::is_same_v<R, DnsTestResult::Answer>)
                return dns_answer_text(r.ms, r.first_address);
            else if constexpr (std::is_same_v<R, net::LookupError>)
                return net::lookup_error_user_text(r);
            else if constexpr (std::is_same_v<R, DnsTestResult::Broken>)
                return r.text;
            else
                return i18n::format_named(i18n::translate("The test could not start: {error}"),
                                          {{"error", platform::thread_start_failure_text(r.failure)}});
        },
        result.outcome);
}

std::string dns_answer_text(long long ms, const std::optional<std::string>& first_address) {
    return i18n::format_named(i18n::translate("Answered in {ms} ms: {ip}"),
                              {{"ms", std::to_string(ms)}, {"ip", first_address.value_or("")}});
}

std::shared_ptr<DnsTestSlot> start_dns_test(OwnedThreads& threads, net::DnsChoice choice, std::string host,
                                            std::function<void()> done) {
    // Held by both the caller and the thread's function, so the slot outlives whichever lets go
    // first.
    auto slot = std::make_shared<DnsTestSlot>();
    const auto started = threads.start(
        "options: dns", [slot, choice = std::move(choice), host = std::move(host), done = std::move(done)] {
            // The result goes in before `done` runs, so a reader woken by `done` finds it there.
            slot->put(run_dns_test(choice, host));
            if (done) done();
        });
    // Here the slot is filled before it is returned, and `done` is not called: the caller sees the
    // failure on its first read.
    if (!started) {
        log::warn("options", "options: the DNS test could not start: " +
                                 platform::thread_start_failure_text(started.error()));
        slot->put({DnsTestResult::NotStarted{started.error()}});
    }
    return slot;
}

}  // namespace kzo::app

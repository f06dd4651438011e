#pragma once
// The DNS servers window's Test: one lookup of a fixed public name through the fields' choice, on a thread
// of its own with a one-thread runtime, its outcome put into a slot the window reads each frame. Nothing
// cancels a running test; a slot nobody holds any more just takes the late result.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "app/core/view/jobs/owned_threads.hpp"
#include "engine/net/dns/dns_choice.hpp"

namespace kzo::app {

// What the test found, made into text only where the window shows it.
struct DnsTestResult {
    // The time the answer took and its first address (none when it had none).
    struct Answer {
        long long ms = 0;
        std::optional<std::string> first_address;
        bool operator==(const Answer&) const = default;
    };
    // The test's thread did not start, for the system's reason.
    struct NotStarted {
        platform::ThreadStartFailure failure;
        bool operator==(const NotStarted&) const = default;
    };
    // What went wrong inside the test's own runtime, in its own words.
    struct Broken {
        std::string text;
        bool operator==(const Broken&) const = default;
    };
    std::variant<Answer, net::LookupError, Broken, NotStarted> outcome;

    bool answered() const { return std::holds_alternative<Answer>(outcome); }
    bool operator==(const DnsTestResult&) const = default;
};

// The line the window shows, in the interface language.
std::string dns_test_text(const DnsTestResult& result);

class DnsTestSlot {
  public:
    void put(DnsTestResult result);
    std::optional<DnsTestResult> result() const;

  private:
    mutable std::mutex mutex_;
    std::optional<DnsTestResult> result_;
};

// The name the Test asks for; the test mode's KZO_TEST_DNS_HOST replaces it.
std::string dns_test_host();

// "Answered in {ms} ms: {ip}" with the first address (empty when none).
std::string dns_answer_text(long long ms, const std::optional<std::string>& first_address);

// Starts the test on a thread `threads` owns (and joins at shutdown); `done` runs on that thread after the
// result is in the slot. A thread that cannot start gives its failure at once.
std::shared_ptr<DnsTestSlot> start_dns_test(OwnedThreads& threads, net::DnsChoice choice, std::string host,
                                            std::function<void()> done);

}  // namespace kzo::app

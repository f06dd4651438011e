#pragma once
// The Proxy / Socks page's Test: one GET of a public trace page with the connection settings as the window
// holds them (proxy, DNS, adapter), on a thread of its own with a one-thread runtime, its answer (the time
// taken and the address the page saw, or the innermost cause of the failure) put into a slot the page reads
// each frame. Nothing cancels a running test; a slot nobody holds any more just takes the late answer.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/view/jobs/job_failure.hpp"
#include "app/core/view/jobs/owned_threads.hpp"
#include "engine/net/addresses/adapter.hpp"
#include "engine/request/options.hpp"
#include "model/settings.hpp"

namespace kzo::net {
struct ProxyScripts;
}

namespace kzo::app {

// What the test found, made into text only where the page shows it.
struct ConnectionTestResult {
    // The time the page took and the address it saw.
    struct Answer {
        std::chrono::nanoseconds took{};
        std::string ip;
        bool operator==(const Answer&) const = default;
    };
    // The test's thread did not start, for the system's reason.
    struct NotStarted {
        platform::ThreadStartFailure failure;
        bool operator==(const NotStarted&) const = default;
    };
    std::variant<Answer, JobFailure, NotStarted> outcome;

    bool ok() const { return std::holds_alternative<Answer>(outcome); }
    bool operator==(const ConnectionTestResult&) const = default;
};

// The line the page shows, in the interface language.
std::string connection_test_text(const ConnectionTestResult& result);

class ConnectionTestSlot {
  public:
    void put(ConnectionTestResult result);
    std::optional<ConnectionTestResult> result() const;

  private:
    mutable std::mutex mutex_;
    std::optional<ConnectionTestResult> result_;
};

// The page fetched; the test mode's KZO_TEST_TRACE replaces it.
std::string trace_page_address();

// The address the page saw: the rest of its first line that begins with "ip=", trimmed; none when there is
// no such line or the rest is empty.
std::optional<std::string> trace_address(std::string_view body);

// "Answered in {ms} ms. The internet sees {ip}." with the whole milliseconds of `took`.
std::string connection_answer_text(std::chrono::nanoseconds took, std::string_view ip);

// The options of the test's request from the edited settings: their proxy (a script from `scripts`, the
// network holder's, null for none), DNS choice and the adapter binding of `net_adapter` among `adapters`,
// with the program's own user agent.
engine::DownloadOptions connection_test_options(const model::Settings& settings,
                                                const std::vector<net::Adapter>& adapters,
                                                const std::shared_ptr<net::ProxyScripts>& scripts);

// Runs the test to its end on this thread.
ConnectionTestResult run_connection_test(const engine::DownloadOptions& options, const std::string& address);

// Starts the test on a thread `threads` owns (and joins at shutdown); `done` runs on that thread after the
// answer is in the slot. A thread that cannot start gives its failure at once.
std::shared_ptr<ConnectionTestSlot> start_connection_test(OwnedThreads& threads,
                                                          engine::DownloadOptions options,
                                                          std::string address, std::function<void()> done);

}  // namespace kzo::app

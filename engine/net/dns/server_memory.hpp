#pragma once
// What a download remembers about the servers it talks to: the fastest connect time (DNS time taken out),
// the CDN behind the answers, the hosts whose address family refused it, and the decisions of the
// address-family fallback after a 403. The request code calls these; none of it is written to disk.

#include <atomic>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/dns/ip_family.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::net {

// What the download's information windows show of the server (the list file's "seen" facts).
struct ServerDetails {
    std::optional<asio::ip::address> ip;
    std::optional<std::chrono::steady_clock::duration> rtt;  // the fastest connect time
    bool proxied = false;
    std::optional<std::string> cdn;
    bool operator==(const ServerDetails&) const = default;
};

// One per download, shared by every client built for it and their connection timers.
class ServerInfo {
  public:
    using Duration = std::chrono::steady_clock::duration;

    // Keeps the smaller of the stored and the given time: the fastest connect only ever falls.
    void record_connect_time(Duration connect);
    std::optional<Duration> fastest_connect() const;

    // None clears it: the last answer showed no CDN.
    void set_cdn(std::optional<std::string> name);
    std::optional<std::string> cdn() const;

    // The last connection that delivered an answer, and whether it was https.
    void note_peer(asio::ip::address peer, bool https);
    std::optional<asio::ip::address> peer() const;
    // Whether the last answer came over https, also when its peer's address is unknown.
    void set_https(bool https);
    bool https() const;

    void set_proxied(bool proxied);
    bool proxied() const;

    ServerDetails summary() const;

  private:
    mutable std::mutex mutex_;
    std::optional<Duration> fastest_connect_;
    std::optional<std::string> cdn_;
    std::optional<asio::ip::address> peer_;
    bool https_ = false;
    bool proxied_ = false;
};

ServerDetails server_summary(const ServerInfo& info);

using SharedServerInfo = std::shared_ptr<ServerInfo>;

// Time spent in DNS queries during one timed connect. The resolver adds each query's time, success or not;
// it may be handed to tasks on other threads, so it is atomic.
class DnsTime {
  public:
    void add(std::chrono::steady_clock::duration spent) {
        nanos_.fetch_add(spent.count(), std::memory_order_relaxed);
    }
    std::chrono::steady_clock::duration total() const {
        return std::chrono::steady_clock::duration(nanos_.load(std::memory_order_relaxed));
    }

  private:
    std::atomic<std::chrono::steady_clock::duration::rep> nanos_{0};
};

// Times one connect: start it before the first step, hand `dns()` to the lookups, and finish with whether
// the connect succeeded. Only a success is recorded.
class ConnectTimer {
  public:
    ConnectTimer(const platform::Clock& clock, SharedServerInfo info);
    DnsTime& dns() { return dns_; }
    // The net time (never below zero) when recorded, none for a failure.
    std::optional<ServerInfo::Duration> finish(bool connected);

  private:
    const platform::Clock& clock_;
    SharedServerInfo info_;
    platform::Clock::SteadyTime start_;
    DnsTime dns_;
};

// Runs `connect(DnsTime&)` (an awaitable of std::expected) under a timer and passes its result on unchanged.
template <class Connect>
auto measure_connect(const platform::Clock& clock, SharedServerInfo info, Connect connect)
    -> decltype(connect(std::declval<DnsTime&>())) {
    ConnectTimer timer(clock, std::move(info));
    auto pending = connect(timer.dns());
    auto result = co_await std::move(pending);
    timer.finish(result.has_value());
    co_return result;
}

// Hosts (ASCII lower case) and the family to leave out for each; one entry per host, newest last.
using AvoidedFamilies = std::vector<std::pair<std::string, IpFamily>>;

// Replaces any entry for the host (compared without ASCII case) by one at the end.
void set_avoided_family(AvoidedFamilies& avoided, std::string_view host, IpFamily family);
std::optional<IpFamily> avoided_family(const AvoidedFamilies& avoided, std::string_view host);

struct FamilySwitch {
    std::string host;
    IpFamily failed = IpFamily::V4;
};

// "{host} refused over {family}, downloading over {other}", for the download's log.
std::string describe_family_switch(const FamilySwitch& change);

// The host and IP address that gave a 403, when the client knew the remote address.
using AnsweringServer = std::pair<std::string, asio::ip::address>;

// Where the link resolution notes the server of a 403 while one send runs; a later 403 replaces an earlier
// one. The sender makes one per send and hands it down with the request.
class AnsweringServerSlot {
  public:
    void note(std::string host, asio::ip::address ip);
    std::optional<AnsweringServer> take();

  private:
    std::mutex mutex_;
    std::optional<AnsweringServer> server_;
};

// The first step of the fallback: whether to try the other family at all. For a Switch the caller builds a
// client from `options` with the family avoided and resolves once; for a Refused the caller logs `text`.
struct FallbackStart {
    enum class Kind { Keep, Switch, Refused };
    Kind kind = Kind::Keep;
    FamilySwitch change;  // Switch
    std::string text;     // Refused: the line for the download's log
};
FallbackStart start_family_fallback(std::optional<std::uint16_t> failed_status,
                                    const std::optional<AnsweringServer>& server,
                                    const AdapterBinding& binding);

// How the one attempt over the other family ended.
enum class SecondAttempt { Answered, Cancelled, AdapterFailed, OtherFailure };

// What the caller returns.
enum class FallbackEnd {
    KeepPrevious,   // any other failure, a second 403 included: the first answer stands
    ReturnFailure,  // cancelled or the adapter refused: that failure, not the 403
    UseNewAnswer,   // the family is now avoided for the host and the log line written
    NotTheFile,     // the new answer is too small for the file the browser announced
};

inline constexpr std::uint64_t kSmallAnswerLimit = 262144;

// True when the browser announced a file above 256 KiB and the answer's total is 256 KiB or less: the
// server answered with something other than the file (a page, a refusal in disguise).
bool answer_too_small(std::optional<std::uint64_t> browser_size, std::optional<std::uint64_t> answer_total);

// Decides the end of the fallback. On an answer it records the family for the host in `avoided` and gives
// the log line through `log_line`, before the size check, as the download's log must say the switch
// happened even when the answer is then refused.
FallbackEnd finish_family_fallback(SecondAttempt attempt, const FamilySwitch& change,
                                   AvoidedFamilies& avoided, std::optional<std::uint64_t> browser_size,
                                   std::optional<std::uint64_t> answer_total, std::string* log_line);

}  // namespace kzo::net

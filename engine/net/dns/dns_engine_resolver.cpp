#include "engine/net/dns/dns_engine_resolver.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <mutex>

#include "engine/net/addresses/bound_connect.hpp"
#include "engine/net/dns/lookup_runtime.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"

namespace kzo::net {

namespace {

using Clock = std::chrono::steady_clock;
using Built = std::expected<std::shared_ptr<const DnsResolver>, LookupError>;
using Signal = asio::experimental::concurrent_channel<void(asio::error_code, int)>;

struct AnswerRecord {
    std::mutex mutex;
    std::map<std::string, IpList> answers;
};
AnswerRecord& answer_record() {
    // Process-wide: the servers' answers are shared by every download's look-ups.
    static AnswerRecord record;
    return record;
}

struct ReachableMemory {
    std::mutex mutex;
    std::map<std::string, std::pair<asio::ip::address, Clock::time_point>> winners;
};
ReachableMemory& reachable_memory() {
    // Process-wide: which server answered first is shared by every download's look-ups.
    static ReachableMemory memory;
    return memory;
}

// A connection race between the addresses of one answer, run on one strand so that the attempts, their
// cancellation and the race's own waits never touch each other from two threads.
struct Race {
    explicit Race(asio::any_io_executor executor) : wake(executor) {}
    asio::steady_timer wake;
    std::vector<std::pair<std::size_t, bool>> ended;  // (index, connected), not yet seen by the race
    std::vector<std::unique_ptr<asio::cancellation_signal>> signals;
    std::vector<bool> running;
};

asio::awaitable<void> probe_address(std::shared_ptr<Race> race, std::size_t index, AdapterBinding binding,
                                    asio::ip::tcp::endpoint target) {
    auto connect = connect_bound(std::move(binding), target);
    auto connected = co_await std::move(connect);
    bool ok = connected.has_value();
    if (ok) {
        asio::error_code ignored;
        connected->close(ignored);
    }
    race->ended.emplace_back(index, ok);
    race->wake.cancel();
}

asio::awaitable<std::optional<std::size_t>> run_race(IpList addresses, AdapterBinding binding,
                                                     std::uint16_t port, Clock::duration limit,
                                                     Clock::duration step) {
    auto executor = co_await asio::this_coro::executor;
    auto race = std::make_shared<Race>(executor);
    race->running.assign(addresses.size(), false);
    auto deadline = Clock::now() + limit;
    std::size_t next = 0;
    std::size_t running = 0;
    std::optional<std::size_t> winner;
    for (;;) {
        Clock::time_point wait_until;
        if (next < addresses.size()) {
            race->signals.push_back(std::make_unique<asio::cancellation_signal>());
            race->running[next] = true;
            ++running;
            auto attempt = probe_address(race, next, binding, asio::ip::tcp::endpoint(addresses[next], port));
            asio::co_spawn(executor, std::move(attempt),
                           asio::bind_cancellation_slot(race->signals.back()->slot(), asio::detached));
            ++next;
            wait_until = next < addresses.size() ? Clock::now() + step : deadline;
        } else {
            if (running == 0) break;
            wait_until = deadline;
        }
        bool timed_out = false;
        if (race->ended.empty()) {
            race->wake.expires_at(wait_until);
            asio::error_code ec;
            co_await race->wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            timed_out = !ec;
        }
        for (auto [index, connected] : race->ended) {
            race->running[index] = false;
            --running;
            if (connected && !winner) winner = index;
        }
        race->ended.clear();
        if (winner) break;
        if (timed_out && next >= addresses.size()) break;
        if (Clock::now() >= deadline) break;  // else a failure lets the next address start at once
    }
    for (std::size_t i = 0; i < race->signals.size(); ++i)
        if (race->running[i]) race->signals[i]->emit(asio::cancellation_type::terminal);
    co_return winner;
}

void move_to_front(IpList& list, std::size_t index) {
    std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(index),
                list.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

}  // namespace

// No runtime here: the build task holds this on the look-up runtime's own thread, and must not be what
// lets that runtime go.
struct EngineResolver::Shared {
    DnsChoice choice;
    ExtraCertificates extra;
    AdapterBinding binding;
    EngineResolverTuning tuning;

    std::mutex mutex;
    bool building = false;
    std::optional<Built> built;
    // Each waiter's signal belongs to its query, on the query's executor: one that gave up, or went with its
    // executor, is not kept here past it.
    std::vector<std::weak_ptr<Signal>> waiters;
};

namespace {

// Runs on `runtime`, which outlives it: the runtime's end drops the task with it.
asio::awaitable<void> build_once(platform::Runtime& runtime, std::shared_ptr<EngineResolver::Shared> shared) {
    auto build = build_resolver(runtime, shared->choice, shared->extra, shared->binding, shared->tuning.dns);
    Built outcome = co_await std::move(build);
    std::vector<std::weak_ptr<Signal>> waiters;
    {
        std::lock_guard lock(shared->mutex);
        shared->built = std::move(outcome);
        waiters.swap(shared->waiters);
    }
    for (auto& waiter : waiters)
        if (auto signal = waiter.lock()) signal->try_send(asio::error_code{}, 0);
}

// The chosen servers' resolver: the first caller starts one build (a task of its own, so an abandoned
// query does not abandon it) and every caller waits for its outcome. A failed build stays the answer.
asio::awaitable<Built> built_resolver(platform::Runtime& runtime,
                                      std::shared_ptr<EngineResolver::Shared> shared) {
    auto executor = co_await asio::this_coro::executor;
    auto signal = std::make_shared<Signal>(executor, 1);
    bool start = false;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->built) co_return *shared->built;
        shared->waiters.push_back(signal);
        start = !shared->building;
        shared->building = true;
    }
    if (start) {
        auto task = build_once(runtime, shared);
        asio::co_spawn(runtime.executor(), std::move(task), asio::detached);
    }
    asio::error_code ec;
    co_await signal->async_receive(asio::redirect_error(asio::use_awaitable, ec));
    std::lock_guard lock(shared->mutex);
    if (shared->built) co_return *shared->built;
    co_return std::unexpected(
        LookupError::setup(shared->choice.name, DnsProblem::of(DnsProblemKind::ResolverNotBuilt)));
}

using Step = std::expected<IpList, EngineResolveError>;

// `lookups` is the resolver's, which the look-up's caller keeps until this ends.
asio::awaitable<Step> lookup_addresses(LookupRuntime& lookups, std::shared_ptr<EngineResolver::Shared> shared,
                                       std::string host, std::optional<IpList> fixed, bool system,
                                       std::uint16_t port) {
    if (fixed) co_return std::move(*fixed);
    platform::Runtime* runtime = lookups.runtime();
    if (!runtime) {
        DnsName server = system ? DnsName::system() : shared->choice.name;
        co_return std::unexpected(EngineResolveError{
            LookupError::failed(server, host, DnsProblem::of(DnsProblemKind::ProgramClosing)), {}});
    }
    if (system) {
        auto lookup = system_lookup(*runtime, host, port);
        auto answer = co_await std::move(lookup);
        if (!answer) co_return std::unexpected(EngineResolveError{std::nullopt, answer.error()});
        co_return std::move(*answer);
    }
    auto get = built_resolver(*runtime, shared);
    Built resolver = co_await std::move(get);
    if (!resolver) co_return std::unexpected(EngineResolveError{resolver.error(), {}});
    auto ask = ask_resolver(*runtime, *resolver, shared->choice, host, port);
    auto answer = co_await std::move(ask);
    if (!answer) co_return std::unexpected(EngineResolveError{answer.error(), {}});
    co_return std::move(*answer);
}

}  // namespace

EngineResolver::EngineResolver(std::shared_ptr<LookupRuntime> lookups, FixedAddresses fixed,
                               std::uint16_t probe_port, DnsChoice choice, ExtraCertificates extra,
                               AdapterBinding binding,
                               std::optional<std::chrono::steady_clock::duration> timeout,
                               EngineResolverTuning tuning)
    : lookups_(std::move(lookups)), shared_(std::make_shared<Shared>()), probe_port_(probe_port) {
    shared_->choice = std::move(choice);
    shared_->extra = std::move(extra);
    shared_->binding = std::move(binding);
    shared_->tuning = std::move(tuning);
    for (auto& [host, addresses] : fixed) fixed_.insert_or_assign(host, std::move(addresses));
    // A limit too far away for the clock means no limit.
    if (timeout && *timeout < std::chrono::hours(24 * 365 * 100)) {
        double seconds = std::chrono::duration<double>(*timeout).count() * 0.9;
        timeout_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
}

EngineResolver::EngineResolver(platform::Runtime& runtime, FixedAddresses fixed, std::uint16_t probe_port,
                               DnsChoice choice, ExtraCertificates extra, AdapterBinding binding,
                               std::optional<std::chrono::steady_clock::duration> timeout,
                               EngineResolverTuning tuning)
    : EngineResolver(std::make_shared<LookupRuntime>(runtime), std::move(fixed), probe_port,
                     std::move(choice), std::move(extra), std::move(binding), timeout, std::move(tuning)) {}

EngineResolver EngineResolver::with_avoided_families(
    const std::vector<std::pair<std::string, IpFamily>>& families) const {
    EngineResolver copy = *this;
    copy.avoided_.clear();
    for (const auto& [host, family] : families) copy.avoided_.insert_or_assign(host, family);
    return copy;
}

asio::awaitable<std::expected<std::vector<asio::ip::tcp::endpoint>, EngineResolveError>>
EngineResolver::resolve(std::string host) const {
    using namespace asio::experimental::awaitable_operators;
    std::shared_ptr<Shared> shared = shared_;
    if (auto* named = shared->binding.as_named())
        co_return std::unexpected(
            EngineResolveError{LookupError::from_adapter(AdapterError::down(named->name)), {}});
    std::optional<IpList> fixed;
    if (auto found = fixed_.find(host); found != fixed_.end()) fixed = found->second;
    std::optional<IpFamily> avoided;
    if (auto found = avoided_.find(host); found != avoided_.end()) avoided = found->second;
    bool system = shared->choice.is_system() || is_local_name(host);

    Step step;
    auto lookup = lookup_addresses(*lookups_, shared, host, std::move(fixed), system, probe_port_);
    if (!timeout_) {
        step = co_await std::move(lookup);
    } else {
        asio::steady_timer timer(co_await asio::this_coro::executor);
        timer.expires_after(*timeout_);
        auto wait = timer.async_wait(asio::use_awaitable);
        auto either = std::move(lookup) || std::move(wait);
        auto outcome = co_await std::move(either);
        if (outcome.index() == 0) {
            step = std::move(std::get<0>(outcome));
        } else {
            auto reason = DnsProblem::no_answer_in(std::chrono::duration<double>(*timeout_).count());
            DnsName server = system ? DnsName::system() : shared->choice.name;
            step = std::unexpected(EngineResolveError{LookupError::failed(server, host, reason), {}});
        }
    }
    if (!step) co_return std::unexpected(std::move(step.error()));
    record_answer(host, *step);

    auto kept = keep_reachable(std::move(*step), shared->binding);
    if (!kept) co_return std::unexpected(EngineResolveError{std::move(kept.error()), {}});
    IpList list = std::move(*kept);

    if (avoided && std::ranges::any_of(list, [&](const auto& a) { return family_of(a) != *avoided; }))
        std::erase_if(list, [&](const auto& a) { return family_of(a) == *avoided; });

    if (list.size() >= 2) {
        const auto& tuning = shared->tuning;
        auto now = tuning.clock->steady_now();
        std::optional<std::size_t> remembered;
        {
            auto& memory = reachable_memory();
            std::lock_guard lock(memory.mutex);
            auto entry = memory.winners.find(host);
            if (entry != memory.winners.end() && now - entry->second.second < tuning.winner_memory) {
                auto at = std::ranges::find(list, entry->second.first);
                if (at != list.end()) {
                    remembered = static_cast<std::size_t>(at - list.begin());
                    entry->second.second = now;
                }
            }
        }
        if (remembered) {
            move_to_front(list, *remembered);
        } else {
            auto strand = asio::make_strand(co_await asio::this_coro::executor);
            auto racing = run_race(list, shared->binding, probe_port_, tuning.race_limit, tuning.race_step);
            std::optional<std::size_t> winner =
                co_await asio::co_spawn(strand, std::move(racing), asio::use_awaitable);
            if (winner) {
                auto& memory = reachable_memory();
                std::lock_guard lock(memory.mutex);
                memory.winners.insert_or_assign(host,
                                                std::make_pair(list[*winner], tuning.clock->steady_now()));
            }
            if (winner) move_to_front(list, *winner);
        }
    }

    std::vector<asio::ip::tcp::endpoint> out;
    out.reserve(list.size());
    for (const auto& address : list) out.emplace_back(address, 0);
    co_return out;
}

std::optional<IpList> recorded_answer(std::string_view host) {
    auto& record = answer_record();
    std::lock_guard lock(record.mutex);
    auto found = record.answers.find(platform::to_ascii_lower(host));
    if (found == record.answers.end()) return std::nullopt;
    return found->second;
}

void record_answer(std::string_view host, IpList addresses) {
    auto& record = answer_record();
    std::lock_guard lock(record.mutex);
    record.answers.insert_or_assign(platform::to_ascii_lower(host), std::move(addresses));
}

void forget_race_winners() {
    auto& memory = reachable_memory();
    std::lock_guard lock(memory.mutex);
    memory.winners.clear();
}

FamilyPick pick_ip_family(const std::optional<std::pair<std::string, asio::ip::address>>& failed,
                          const AdapterBinding& binding) {
    if (!failed) return {};
    std::string host = platform::to_ascii_lower(failed->first);
    auto answer = recorded_answer(host);
    if (!answer || std::ranges::find(*answer, failed->second) == answer->end()) return {};
    IpFamily failed_family = family_of(failed->second);
    IpList other;
    for (const auto& a : *answer)
        if (family_of(a) != failed_family) other.push_back(a);
    if (other.empty()) return {};
    std::erase_if(other, [&](const auto& a) { return !adapter_binding_for_ip(binding, a).has_value(); });
    if (other.empty()) {
        IpFamily other_family = failed_family == IpFamily::V4 ? IpFamily::V6 : IpFamily::V4;
        return FamilyPick{FamilyPick::Kind::Refused, host, failed_family,
                          host + " refused over " + family_name(failed_family) + "; its " +
                              family_name(other_family) + " addresses can't be reached through " +
                              binding.label()};
    }
    return FamilyPick{FamilyPick::Kind::Switch, host, failed_family, {}};
}

std::vector<std::string> fixed_address_entries(const FixedAddresses& fixed, std::string_view host,
                                               std::uint16_t port, std::optional<IpFamily> avoided) {
    std::vector<std::string> entries;
    for (const auto& [name, addresses] : fixed) {
        if (!platform::equal_ignoring_ascii_case(name, host) || addresses.empty()) continue;
        std::string entry = std::string(host) + ":" + std::to_string(port) + ":";
        bool first = true;
        for (const auto& address : addresses) {
            if (avoided && family_of(address) == *avoided) continue;
            if (!first) entry += ",";
            first = false;
            entry += address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
        }
        if (!first) entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace kzo::net

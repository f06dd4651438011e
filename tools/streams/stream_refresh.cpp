/*
 * Gets a fresh address or piece list for a format by asking yt-dlp again. StreamLink::unlock does
 * this for the engine as a coroutine, while refresh_pieces does it for a playlist and blocks its
 * thread. Both run the shared look-up, pass the record through stream_plan and wait until the
 * stream is available. StreamLink gives out the link it was made with once, and only later unlocks
 * ask; its mutex guards that link and the record of a file whose size changed.
 */
#include "tools/streams/stream_refresh.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "engine/failure/records.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/streams/playlist_fetch.hpp"

namespace kzo::tools {

namespace {

// The Unix epoch, 1970, counted in 100-nanosecond ticks from 1601, the unit and start of a Windows
// file time.
constexpr std::uint64_t kUnixEpochFiletime = 116444736000000000ull;
// The asynchronous wait of a renewal never goes past 30 years.
constexpr std::uint64_t kMostWaitSeconds = 946080000;
constexpr std::string_view kWaiting =
    "Waiting {seconds} s before the streams, as the site requires (yt-dlp waits as long)";

// yt-dlp's refusal as the engine keeps it: a catalogue message worded where the download's failure is
// shown, else outside words (an adapter's own text) as they came.
engine::ServiceFault refused_fault(engine::RunError error) {
    engine::ServiceFault fault;
    auto* message = std::get_if<engine::RunError::Message>(&error.detail);
    // A message with errors inside it is more than the fault's message holds: its English then.
    if (message && error.causes.empty()) {
        fault.kind = engine::ServiceFaultKind::HelperRefused;
        fault.message = std::move(*message);
    } else {
        fault.kind = engine::ServiceFaultKind::Other;
        fault.text = engine::run_error_log_text(error);
    }
    return fault;
}

}  // namespace

std::uint64_t filetime_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
    // A clock set before 1970 gives 0, which seconds_until takes as no time to wait for.
    return ticks < 0 ? 0 : kUnixEpochFiletime + static_cast<std::uint64_t>(ticks);
}

// With a current time of 1000.9 Unix seconds and available_at 1030, the time is cut to 1000 and
// the answer is 30. Cutting the current time lengthens the wait by less than a second, so it does
// not end early. A time already reached gives none, never 0.
std::optional<std::uint64_t> seconds_until(std::optional<std::uint64_t> available_at, std::uint64_t now) {
    if (!available_at || now < kUnixEpochFiletime) return std::nullopt;
    const std::uint64_t unix_now = (now - kUnixEpochFiletime) / 10000000;
    if (*available_at <= unix_now) return std::nullopt;
    return *available_at - unix_now;
}

std::string waiting_notice(std::uint64_t seconds) {
    return i18n::format_named(i18n::translate(kWaiting), {{"seconds", std::to_string(seconds)}});
}

// Blocks the calling thread and returns true only when stopped; with nothing to wait for it
// returns false without a notice or a look at stop. The notice names the full time even where the
// wait itself is capped.
bool wait_for_availability(std::optional<std::uint64_t> available_at,
                           const std::function<void(std::string)>& notice,
                           const std::function<bool()>& stop) {
    const auto seconds = seconds_until(available_at, filetime_now());
    if (!seconds) return false;
    // A run's log line, worded as it is written.
    notice(waiting_notice(*seconds));
    const auto capped = std::min(*seconds, kMostWaitSeconds);
    // Measured on the steady clock, so a change of the system time during the wait does not move
    // the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(capped);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // Asks once more at the end, so a stop that came during the last sleep still counts.
        if (now >= deadline) return stop();
        if (stop()) return true;
        // Sleeps at most 200 ms at a time, which bounds how long a stop goes unnoticed.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(200)));
    }
}

engine::UnlockedLink stream_link_for(const net::Url& address, const HeaderList& headers,
                                     std::optional<std::uint64_t> known_size) {
    engine::UnlockedLink link;
    link.size = known_size;
    link.headers = headers_from_pairs(headers);
    link.address = address;
    return link;
}

StreamLink::StreamLink(platform::Runtime& runtime, std::optional<std::uint64_t> known_size,
                       std::string format_id, std::shared_ptr<const FormatRelookup> relookup,
                       engine::UnlockedLink first)
    : runtime_(runtime),
      known_size_(known_size),
      format_id_(std::move(format_id)),
      relookup_(std::move(relookup)),
      first_(std::move(first)) {}

std::string StreamLink::debug_text() const {
    return fmt::format("StreamLink({})", format_id_);
}

engine::CatalogueMessage StreamLink::unlocked_note(const engine::UnlockedLink& link) const {
    const std::string& host = link.address.host();
    return {"yt-dlp's address for format {format}: from {host}",
            {{"format", format_id_}, {"host", host.empty() ? std::string("?") : host}}};
}

// The engine's address argument is ignored: a renewal goes by the format id alone. Failures come
// back as a ServiceFault value, and an exception from the look-up becomes one too.
asio::awaitable<engine::UnlockOutcome> StreamLink::unlock(net::Url,
                                                          std::shared_ptr<engine::UnlockStatus> status,
                                                          platform::CancelToken cancel) {
    using namespace asio::experimental::awaitable_operators;
    {
        // The lock ends with this block, before any co_await, so it is never held while the
        // coroutine is suspended.
        std::lock_guard lock(mutex_);
        if (first_) {
            engine::UnlockedLink first = std::move(*first_);
            first_.reset();
            co_return first;
        }
    }
    if (status)
        status->report(
            i18n::format_named(i18n::translate("Asking yt-dlp for a new address for format {format}"),
                               {{"format", format_id_}}));
    // The work holds its own share of the look-up and its own copy of the id, so it does not read
    // this object from the thread it runs on.
    auto work = [relookup = relookup_, id = format_id_] { return (*relookup)(id); };
    std::optional<std::expected<json::Value, RelookupFailure>> looked;
    try {
        looked = co_await runtime_.blocking(std::move(work));
    } catch (...) {
    }
    // Still empty only when the look-up threw; its own refusals arrive inside the expected and are
    // worded on the next line.
    if (!looked) co_return engine::ServiceFault{engine::ServiceFaultKind::HelperStopped, {}, {}};
    if (!*looked) co_return refused_fault(relookup_failure_message(looked->error()));
    // The path is empty because only the address, headers, size and time of this plan are used. A
    // refused plan and an address that does not parse end in the same message.
    auto plan = stream_plan(**looked, {});
    auto url = plan ? net::Url::parse(plan->address) : std::nullopt;
    if (!url) co_return refused_fault(no_stream_address_message());
    if (auto seconds = seconds_until(plan->available_at, filetime_now())) {
        if (status) status->report(waiting_notice(*seconds));
        asio::steady_timer timer(co_await asio::this_coro::executor,
                                 std::chrono::seconds(std::min(*seconds, kMostWaitSeconds)));
        auto waiting = timer.async_wait(asio::use_awaitable);
        auto cancelled = cancel.wait();
        // Whichever finishes first cancels the other; index 1 is the cancel token, the second
        // operand.
        auto race = co_await (std::move(waiting) || std::move(cancelled));
        // Never the download's failure: the engine's own race with the stop has ended the unlock first.
        if (race.index() == 1)
            co_return engine::ServiceFault{
                engine::ServiceFaultKind::Other, {}, {}, engine::ServiceReason::Cancelled};
    }
    // Both sizes must be known and the new one exact. With 5000 known, an exact 6000 goes into the
    // link and is kept for renewed_other_file; an approximate 6000 is ignored and the link keeps
    // 5000.
    const bool other_size = plan->size_exact && plan->size && known_size_ && *plan->size != *known_size_;
    engine::UnlockedLink renewed =
        stream_link_for(*url, plan->headers, other_size ? plan->size : known_size_);
    if (other_size) {
        std::lock_guard lock(mutex_);
        other_file_ = renewed;
    }
    co_return renewed;
}

std::optional<engine::UnlockedLink> StreamLink::renewed_other_file() const {
    std::lock_guard lock(mutex_);
    return other_file_;
}

// The look-up, the wait and the playlist read follow one another on the calling thread. Each way
// to fail has its own RefreshMiss; where the plan is refused, only the format id is passed on, not
// the refusal's reason.
std::expected<std::vector<Piece>, RefreshMiss> refresh_pieces(const PiecesRefresh& refresh) {
    using Miss = std::unexpected<RefreshMiss>;
    auto looked = (*refresh.relookup)(refresh.format_id);
    if (!looked) return Miss(refresh_failure::Lookup{std::move(looked.error())});
    auto plan = stream_plan(*looked, {});
    if (!plan) return Miss(refresh_failure::NoAddress{refresh.format_id});
    // The notice is dropped here, so this wait leaves no line in the log.
    const bool stopped = wait_for_availability(
        plan->available_at, [](std::string) {}, [&] { return refresh.stop.is_cancelled(); });
    if (stopped) return Miss(RefreshStopped{});
    auto read = refresh.runtime.run_on_this_thread(fetch_media_playlist(*plan, refresh.options));
    // Two layers are tested in turn: the outer one is empty when the run gave no result at all,
    // the inner one holds the playlist read's own error.
    if (!read) return Miss(refresh_failure::ReadLost{});
    if (!*read) return Miss(refresh_failure::Playlist{std::move(read->error())});
    return std::move((*read)->pieces);
}

}  // namespace kzo::tools

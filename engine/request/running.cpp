/*
 * Words run errors for the screen or the log, and hands readers copies of a download's state and
 * result. The state is copied under the download's mutex and the result under the outcome's own,
 * so a reader works on its copy without holding either lock. The handle functions reach both
 * through the shared pointers the starter keeps.
 */
#include "engine/request/running.hpp"

#include <algorithm>

#include "engine/failure/failure_texts.hpp"
#include "engine/part/limiter.hpp"
#include "i18n/io_error_text.hpp"

namespace kzo::engine {

namespace {

// Serves both public wordings; `english` is passed down to the causes, so a sentence and the
// errors inside it come out in the same language.
std::string run_error_text_in(const RunError& error, bool english) {
    return std::visit(
        [&error, english](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, DownloadFailure>) {
                if (english) return failure_log_text(e);
                std::string shown = failure_text(e);
                return shown.empty() ? failure_log_text(e) : shown;
            } else if constexpr (std::is_same_v<E, RunError::Words>) {
                // Words without a reason read the same in both wordings; a reason replaces the
                // text only where it is shown.
                return english || !e.reason ? e.text : i18n::io_reason_text(*e.reason);
            } else if (error.causes.empty()) {
                return english ? catalogue_message_log_text(e) : catalogue_message_text(e);
            } else {
                // The causes are filled into a copy, so the stored error keeps them unworded and
                // can be worded again in another language. A cause may itself hold causes, hence
                // the recursion.
                CatalogueMessage filled = e;
                for (const auto& [name, cause] : error.causes)
                    filled.values.emplace_back(name, run_error_text_in(cause, english));
                return english ? catalogue_message_log_text(filled) : catalogue_message_text(filled);
            }
        },
        error.detail);
}

}  // namespace

RunError RunError::within(Message message, std::string name, RunError cause) {
    RunError error(std::move(message));
    error.causes.emplace_back(std::move(name), std::move(cause));
    return error;
}

// The reason is copied out from behind the pointer, so the result does not depend on `error`
// staying alive.
RunError io_run_error(const platform::IoError& error) {
    const platform::IoReason* reason = error.current_reason();
    return RunError::Words{error.text, reason ? std::optional(*reason) : std::nullopt};
}

std::string run_error_text(const RunError& error) {
    return run_error_text_in(error, false);
}

std::string run_error_log_text(const RunError& error) {
    return run_error_text_in(error, true);
}

std::string run_error_text(const std::optional<RunError>& error) {
    return error ? run_error_text(*error) : std::string();
}

std::string run_error_log_text(const std::optional<RunError>& error) {
    return error ? run_error_log_text(*error) : std::string();
}

RunError service_fault_error(const ServiceFault& fault) {
    const auto source = service_fault_source(fault);
    // A fault with no catalogue source keeps the service's own text, which is then shown
    // untranslated.
    if (!source) return RunError::Words{fault.text};
    return RunError::Message{*source, service_fault_values(fault), net::kFailureContext};
}

Snapshot download_snapshot(const RunningDownload& running) {
    // Held for the whole copy, so the fields belong to one moment: the fraction, for example,
    // matches the byte count beside it.
    std::lock_guard lock(running.mutex);
    Snapshot s;
    s.state = running.state;
    s.size = running.size;
    s.bytes_done = running.bytes_done;
    s.speed = running.speed;
    // An unknown or zero size leaves the fraction empty, which also avoids dividing by zero. Bytes
    // beyond the size are capped: 150 of 100 gives 1.0.
    if (running.size && *running.size > 0) {
        s.fraction = std::min(1.0f, static_cast<float>(static_cast<double>(running.bytes_done) /
                                                       static_cast<double>(*running.size)));
    }
    s.segments = running.segments;
    s.rows = running.rows;
    s.log.assign(running.log.begin(), running.log.end());
    s.error = running.error;
    if (!running.current_url.empty()) s.current_url = running.current_url;
    s.dest = running.dest;
    s.path = running.path;
    s.path_is_text = running.path_is_text;
    if (running.server) s.server = running.server->summary();
    s.resumable = running.resumable;
    s.checksum_warning = running.checksum_warning;
    if (running.service) {
        s.detail.service = running.service->name;
        s.detail.service_fraction = running.service->fraction;
    }
    s.detail.after_fraction = running.after_fraction;
    return s;
}

Snapshot download_snapshot(const DownloadHandle& handle) {
    return download_snapshot(*handle.running);
}

// Accepts a null handle or one without a running download, both of which the overloads above would
// dereference.
std::optional<Snapshot> try_download_snapshot(const DownloadHandle* handle) {
    if (!handle || !handle->running) return std::nullopt;
    return download_snapshot(*handle);
}

asio::awaitable<DownloadResult> wait_download(DownloadHandle& handle) {
    // This copy of the shared pointer keeps the outcome alive while the coroutine is suspended,
    // whatever happens to the handle meanwhile.
    auto outcome = handle.join;
    co_await outcome->done.wait();
    std::lock_guard lock(outcome->mutex);
    if (outcome->thrown) std::rethrow_exception(outcome->thrown);
    // Relies on the task having stored either a result or an exception before it fires `done`. The
    // result is copied, so waiting again gives the same answer.
    co_return *outcome->result;
}

// Never waits for the task: before the end the stored optional is still empty and is returned as
// it is. A stored exception is rethrown on every call.
std::optional<DownloadResult> download_result(const DownloadHandle& handle) {
    std::lock_guard lock(handle.join->mutex);
    if (handle.join->thrown) std::rethrow_exception(handle.join->thrown);
    return handle.join->result;
}

void set_download_speed_limit(const DownloadHandle& handle, std::optional<std::uint64_t> rate) {
    // A handle without a limiter ignores the new rate.
    if (handle.limiter) limiter_set_rate(handle.limiter, rate);
}

std::optional<std::uint64_t> download_speed_limit(const DownloadHandle& handle) {
    return handle.limiter ? limiter_rate(handle.limiter) : std::nullopt;
}

}  // namespace kzo::engine

#include "engine/request/link_source.hpp"

#include <asio/experimental/awaitable_operators.hpp>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/net/http/request.hpp"
#include "engine/request/send_request.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::engine {

namespace {

class RunningStatus final : public UnlockStatus {
  public:
    RunningStatus(std::shared_ptr<RunningDownload> running, std::string service)
        : running_(std::move(running)), service_(std::move(service)) {}

    void report(std::string text, std::optional<float> fraction) override {
        if (!running_) return;
        engine::push_log_line(*running_, std::move(text));
        std::lock_guard lock(running_->mutex);
        running_->service = ServiceStatus{service_, fraction};
    }

  private:
    std::shared_ptr<RunningDownload> running_;
    std::string service_;
};

void clear_service(const std::shared_ptr<RunningDownload>& running) {
    if (!running) return;
    std::lock_guard lock(running->mutex);
    running->service.reset();
}

void log_line(const std::shared_ptr<RunningDownload>& running, std::string text) {
    kzo::log::info("kzo_engine::task", text);
    if (running) engine::push_log_line(*running, std::move(text));
}

void log_note(const std::shared_ptr<RunningDownload>& running, const CatalogueMessage& note) {
    kzo::log::info("kzo_engine::task", engine::catalogue_message_log_text(note));
    if (running) engine::push_log_line(*running, engine::catalogue_message_text(note));
}

// The outcome wrapped, so that racing it does not merge its alternatives with the token's.
asio::awaitable<std::optional<UnlockOutcome>> wrapped_unlock(std::shared_ptr<LinkUnlocker> unlocker,
                                                             net::Url link,
                                                             std::shared_ptr<UnlockStatus> status,
                                                             platform::CancelToken cancel) {
    auto unlocking = unlocker->unlock(std::move(link), std::move(status), std::move(cancel));
    co_return co_await std::move(unlocking);
}

// The unlock raced with the token; none when the token won.
asio::awaitable<std::optional<UnlockOutcome>> unlock_once(std::shared_ptr<LinkUnlocker> unlocker,
                                                          net::Url link, std::shared_ptr<UnlockStatus> status,
                                                          platform::CancelToken cancel) {
    using namespace asio::experimental::awaitable_operators;
    if (cancel.is_cancelled()) co_return std::nullopt;
    auto unlocking = wrapped_unlock(std::move(unlocker), std::move(link), std::move(status), cancel);
    auto cancelled = cancel.wait();
    auto race = std::move(unlocking) || std::move(cancelled);
    auto outcome = co_await std::move(race);
    if (outcome.index() == 0) co_return std::move(std::get<0>(outcome));
    co_return std::nullopt;
}

}  // namespace

std::shared_ptr<UnlockStatus> on_status(std::shared_ptr<RunningDownload> running, std::string service_name) {
    return std::make_shared<RunningStatus>(std::move(running), std::move(service_name));
}

asio::awaitable<std::expected<LinkSource, engine::DownloadFailure>> unlock_link(
    std::shared_ptr<LinkUnlocker> unlocker, net::Url link, std::shared_ptr<RunningDownload> running,
    platform::CancelToken cancel, std::uint32_t retry_limit) {
    const std::string service = unlocker->service_name();
    for (std::uint32_t attempt = 0;; ++attempt) {
        auto status = on_status(running, service);
        auto unlocking = unlock_once(unlocker, link, status, cancel);
        std::optional<UnlockOutcome> outcome = co_await std::move(unlocking);
        clear_service(running);
        if (!outcome) co_return std::unexpected(engine::DownloadFailure(net::fail::Cancelled{}));
        if (auto* unlocked = std::get_if<UnlockedLink>(&*outcome)) {
            log_note(running, unlocker->unlocked_note(*unlocked));
            LinkSource source{unlocked->address, std::move(unlocked->headers), true,
                              unlocked->size,    std::move(unlocked->name),    unlocked->max_connections,
                              unlocked->expires};
            co_return source;
        }
        if (std::holds_alternative<NotHandled>(*outcome))
            co_return LinkSource{std::move(link), {}, false, {}, {}, {}, {}};
        engine::ServiceFault fault = std::get<engine::ServiceFault>(std::move(*outcome));
        const auto wait = engine::service_retry_after(fault);
        engine::DownloadFailure error =
            engine::fail::Refused{engine::SiteError{engine::SiteErrorKind::Service, service, fault}};
        if (!wait || attempt >= retry_limit) co_return std::unexpected(std::move(error));
        log_line(running, engine::failure_log_text(error) + "; asking again");
        if (wait->count() > 0) {
            auto sleeping = platform::sleep_for(*wait, cancel);
            if (!co_await std::move(sleeping))
                co_return std::unexpected(engine::DownloadFailure(net::fail::Cancelled{}));
        }
    }
}

}  // namespace kzo::engine

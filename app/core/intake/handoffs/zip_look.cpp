/*
 * Starts the reading of a ZIP's table of contents on its server and hands the caller a shared slot
 * whose answer stays empty until the read ends. Everything passed by reference is used on the
 * calling thread, in prepare and before the spawn, and the coroutine then works from its own
 * Prepared, so it may outlive the call. The result is written under the slot's mutex, and the task
 * asks for its repaint after releasing it. When a coroutine throws, its completion handler fills a
 * slot that is still empty, so a reader isn't left waiting.
 */
#include "app/core/intake/handoffs/zip_look.hpp"
#include "app/core/commands/services_request.hpp"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>

#include "app/core/commands/download_request.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/ports/core_ports.hpp"
#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/net/error_texts.hpp"
#include "engine/task/network_options.hpp"
#include "extract/remote_zip.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::zip";

using Listed = std::expected<std::optional<extract::ZipListing>, engine::DownloadFailure>;

// What a read carries into its coroutine. The options are shared and const, so whoever holds them
// during the read sees the same values throughout.
struct Prepared {
    net::Url url;
    net::HeaderPairs headers;
    std::shared_ptr<const engine::DownloadOptions> options;
};

// The request the download itself would send, with the certificates let through; none for no address.
std::optional<Prepared> prepare(const Reach& reach, const SettingsDoor& settings,
                                const platform::Clock& clock, DebridPort& debrid, const ZipReadAsk& ask) {
    const std::optional<net::Url> url = net::Url::parse(ask.address);
    // A reach without a runtime ends like an unreadable address, so each caller's failure for an
    // empty result stands for both.
    if (!url || !reach.runtime) return std::nullopt;
    RequestContext context =
        services_request_context(settings.now(), reach.network, reach.limiter, &debrid, &clock);
    DownloadRequest built = build_download_request(context, *url, ask.login, ask.no_debrid, ask.request);
    // An allowance that connection_allowance can't turn into an entry is left out. The entries
    // have to go in here, because the options are const once the return below has wrapped them.
    for (const CertAllowance& a : ask.allowed)
        if (std::optional<net::AllowedCert> entry = connection_allowance(a))
            built.options.connection.allowed_certs.push_back(std::move(*entry));
    return Prepared{*url, std::move(built.headers),
                    std::make_shared<const engine::DownloadOptions>(std::move(built.options))};
}

// Prepared comes by value, so the coroutine's frame keeps it across every suspension. The answer
// has three forms: a failure, a success without a listing, which listing_task expects only of a
// tail-only read, or the listing.
asio::awaitable<Listed> read_table(Prepared prepared, std::optional<std::uint64_t> size, bool tail_only) {
    auto executor = co_await asio::this_coro::executor;
    auto opened = extract::open_remote_zip(executor, prepared.url, prepared.headers, prepared.options);
    if (!opened) co_return std::unexpected(std::move(opened.error()));
    // Kept as a local of this coroutine, so it lives until the awaited read has finished with it.
    extract::RemoteZip remote = std::move(*opened);
    co_return co_await extract::read_zip_directory(remote, size, tail_only);
}

asio::awaitable<void> look_task(Prepared prepared, std::optional<std::uint64_t> size,
                                std::shared_ptr<ZipLookSlot> slot, Repaint repaint) {
    // A success without a listing is stored as it is and not logged; only a failure is.
    Listed answer = co_await read_table(std::move(prepared), size, true);
    if (!answer)
        log::info(kLogTarget, "zip preview: no look inside: " + engine::failure_log_text(answer.error()));
    {
        // The lock ends with this block, so a reader woken by the repaint doesn't find the mutex
        // held by this task.
        std::lock_guard lock(slot->mutex);
        slot->answer = std::move(answer);
    }
    // The window's Preview and status line follow the answer without waiting for the pointer to move.
    if (repaint) repaint();
}

asio::awaitable<void> listing_task(Prepared prepared, std::optional<std::uint64_t> size,
                                   std::shared_ptr<ZipListingSlot> slot, Repaint repaint) {
    Listed answer = co_await read_table(std::move(prepared), size, false);
    {
        std::lock_guard lock(slot->mutex);
        // Two layers are opened: the expected tells whether the read worked, the optional inside
        // it whether a listing came.
        if (answer && *answer) {
            slot->answer = std::move(**answer);
        } else if (answer) {
            // Never with every range fetched; said as a damaged table should it come.
            slot->answer = std::unexpected(JobFailure(
                engine::DownloadFailure(engine::fail::Zip{extract::zip_damaged("no table of contents")})));
        } else {
            log::info(kLogTarget,
                      "zip preview: the table couldn't be read: " + engine::failure_log_text(answer.error()));
            slot->answer = std::unexpected(JobFailure(answer.error()));
        }
    }
    if (repaint) repaint();
}

}  // namespace

std::shared_ptr<ZipLookSlot> look_inside_zip(const Reach& reach, const SettingsDoor& settings,
                                             const platform::Clock& clock, DebridPort& debrid,
                                             const std::shared_ptr<AppFace>& face, const ZipReadAsk& ask) {
    auto slot = std::make_shared<ZipLookSlot>();
    std::optional<Prepared> prepared = prepare(reach, settings, clock, debrid, ask);
    // The slot goes back already filled, with no task started and no repaint asked for.
    if (!prepared) {
        std::lock_guard lock(slot->mutex);
        slot->answer = std::unexpected(
            engine::DownloadFailure(engine::fail::Zip{extract::zip_fault(engine::ZipFaultKind::NotZip)}));
        return slot;
    }
    // Caller, task and completion handler share the slot, so a caller that drops its copy neither
    // ends the read nor takes the slot away from it. The strand keeps the steps of this one read
    // from overlapping.
    asio::co_spawn(asio::make_strand(reach.runtime->executor()),
                   look_task(std::move(*prepared), ask.size, slot, face_repaint(face)),
                   [slot](std::exception_ptr thrown) {
                       // A null pointer means the coroutine ran to its end and has filled the slot
                       // itself.
                       if (!thrown) return;
                       log::info(kLogTarget,
                                 "zip preview: no look inside: " + platform::describe_exception(thrown));
                       std::lock_guard lock(slot->mutex);
                       // An exception may come after the answer was stored, for instance out of
                       // the repaint; the stored answer is then kept.
                       if (!slot->answer)
                           slot->answer = std::unexpected(engine::DownloadFailure(net::fail::Cancelled{}));
                   });
    return slot;
}

std::shared_ptr<ZipListingSlot> read_zip_preview(const Reach& reach, const SettingsDoor& settings,
                                                 const platform::Clock& clock, DebridPort& debrid,
                                                 const std::shared_ptr<AppFace>& face,
                                                 const ZipReadAsk& ask) {
    auto slot = std::make_shared<ZipListingSlot>();
    std::optional<Prepared> prepared = prepare(reach, settings, clock, debrid, ask);
    if (!prepared) {
        std::lock_guard lock(slot->mutex);
        slot->answer = std::unexpected(JobFailure(NotAnAddress{ask.address}));
        return slot;
    }
    // Made once and copied into both task and handler, so a read that throws is followed by a
    // repaint too.
    Repaint repaint = face_repaint(face);
    asio::co_spawn(asio::make_strand(reach.runtime->executor()),
                   listing_task(std::move(*prepared), ask.size, slot, repaint),
                   [slot, repaint](std::exception_ptr thrown) {
                       if (!thrown) return;
                       {
                           std::lock_guard lock(slot->mutex);
                           if (!slot->answer)
                               slot->answer = std::unexpected(
                                   JobFailure(PlainText{platform::describe_exception(thrown)}));
                       }
                       if (repaint) repaint();
                   });
    return slot;
}

}  // namespace kzo::app

#pragma once
// A stream's address asked of yt-dlp again while a transfer runs: for the engine (a link source whose
// first answer is the plan's own address) and for the pieces (a fresh piece list); and the wait until a
// stream's announced time.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/request/link_source.hpp"
#include "engine/request/options.hpp"
#include "json/value.hpp"
#include "platform/runtime/cancel_token.hpp"
#include "tools/streams/refresh_failure.hpp"
#include "tools/streams/relookup_failure.hpp"
#include "tools/streams/stream_plan.hpp"

namespace kzo::platform {
class Runtime;
}  // namespace kzo::platform

namespace kzo::tools {

// Asks yt-dlp again for one format: its JSON object, or why not. Blocks its thread.
using FormatRelookup =
    std::function<std::expected<json::Value, RelookupFailure>(const std::string& format_id)>;

// Whole seconds from `now` (a Windows FILETIME) until `available_at` (Unix seconds); none when it is not
// ahead.
std::optional<std::uint64_t> seconds_until(std::optional<std::uint64_t> available_at,
                                           std::uint64_t now_filetime);
std::uint64_t filetime_now();
// Waits until `available_at`, looking at `stop` at least every 200 ms; true when stopped. The notice of the
// wait is worded in the interface language.
bool wait_for_availability(std::optional<std::uint64_t> available_at,
                           const std::function<void(std::string)>& notice, const std::function<bool()>& stop);
// The wait's notice in the interface language, as a run's log line and the unlock's status line take it.
std::string waiting_notice(std::uint64_t seconds);

engine::UnlockedLink stream_link_for(const net::Url& address, const HeaderList& headers,
                                     std::optional<std::uint64_t> known_size);

// The engine's link source of a stream fetched as one file.
class StreamLink : public engine::LinkUnlocker {
  public:
    StreamLink(platform::Runtime& runtime, std::optional<std::uint64_t> known_size, std::string format_id,
               std::shared_ptr<const FormatRelookup> relookup, engine::UnlockedLink first);

    std::string debug_text() const override;
    std::string service_name() const override { return "yt-dlp"; }
    asio::awaitable<engine::UnlockOutcome> unlock(net::Url link, std::shared_ptr<engine::UnlockStatus> status,
                                                  platform::CancelToken cancel) override;
    engine::CatalogueMessage unlocked_note(const engine::UnlockedLink& link) const override;
    // The last renewal whose exact size differs from the one known at the start: another file, which the
    // fetch starts over from.
    std::optional<engine::UnlockedLink> renewed_other_file() const;

  private:
    platform::Runtime& runtime_;
    std::optional<std::uint64_t> known_size_;
    std::string format_id_;
    std::shared_ptr<const FormatRelookup> relookup_;
    mutable std::mutex mutex_;
    std::optional<engine::UnlockedLink> first_;
    std::optional<engine::UnlockedLink> other_file_;
};

// The pieces' renewal: yt-dlp asked again, its playlist read anew. Runs on a blocking thread.
struct PiecesRefresh {
    platform::Runtime& runtime;
    engine::DownloadOptions options;
    std::string format_id;
    std::shared_ptr<const FormatRelookup> relookup;
    platform::CancelToken stop;
};
// The new list, or why there is none: a stop while it waited for the stream's time is no failure.
std::expected<std::vector<Piece>, RefreshMiss> refresh_pieces(const PiecesRefresh& refresh);

}  // namespace kzo::tools

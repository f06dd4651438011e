#pragma once
// The browser panel's video look-ups as the owning thread keeps them: the recent look-ups and the tickets
// handed to the panel, their upkeep, and the answers to the panel's look-up, poll and pick. Look-ups run
// yt-dlp on worker threads (panel_lookup); a pick adds the chosen quality as a video download.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/intake/lookup_state.hpp"
#include "ipc/request.hpp"
#include "ipc/video_answers.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/runs/video/video_attempt.hpp"
#include "tools/video/choice_rules.hpp"
#include "tools/video/video_info.hpp"

namespace kzo::app {

struct IntakeState;
struct LinkParts;

inline constexpr auto kLookupLife = std::chrono::seconds(600);
inline constexpr std::size_t kMaxLookupChoices = 64;
inline constexpr std::size_t kMaxLookups = 20;
inline constexpr int kMaxLookupWorkers = 2;
// A running look-up younger than this is joined by an equal one.
inline constexpr auto kJoinRunning = std::chrono::seconds(190);

// Removes, keeping the order of the rest, every entry started kLookupLife or more before `now`; an entry
// that seems to start after `now` (a clock that went back) stays.
void drop_stale_lookups(std::vector<LookupEntry>& list, std::chrono::steady_clock::time_point now);
// Removes, keeping the order of the rest, every entry whose key equals `key`.
void drop_equal_lookups(std::vector<LookupEntry>& list, const LookupKey& key);

// Once a pass: both lists of the core lose their stale entries.
void drop_stale_video_lookups(IntakeState& intake, const platform::Clock& clock);

// The answer for one ticket: "gone" when there is none with that token.
ipc::VideoLookupAnswer lookup_answer(const VideoLookups& lookups, std::string_view token);

// A request with `video_lookup`, `video_poll` or `video_pick`; never waits.
ipc::VideoLookupAnswer handle_video_lookup_request(const LinkParts& links, const ipc::IpcRequest& request);
// Its answer line.
std::string answer_video_lookup(const LinkParts& links, const ipc::IpcRequest& request);

}  // namespace kzo::app

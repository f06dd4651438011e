#include "app/core/intake/video_lookups.hpp"

#include <algorithm>

#include "app/core/intake/intake_context.hpp"
#include "platform/text.hpp"

namespace kzo::app {

namespace {

constexpr std::size_t kTitleChars = 300;
constexpr std::size_t kMessageChars = 2000;
constexpr std::uint64_t kLastChoice = 63;

std::string first_chars(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n)
        at += platform::next_code_point(text, at).length;
    return std::string(text.substr(0, at));
}

std::optional<std::string> counted_store_id(const std::optional<std::string>& id) {
    if (!id || platform::trim_unicode_space(*id).empty()) return std::nullopt;
    return id;
}

ipc::VideoLookupAnswer use_window() {
    return ipc::video_lookup_answer("use-window");
}

bool web_address(std::string_view address) {
    return address.size() >= 7 && (address.starts_with("http://") || address.starts_with("https://"));
}

ipc::VideoLookupAnswer look_up(const ipc::VideoLookup& lookup) {
    if (!web_address(lookup.address)) return use_window();
    // The helper program that reads video pages is not part of this build yet.
    ipc::VideoLookupAnswer out = ipc::video_lookup_answer("failed");
    out.reason = "no-ytdlp";
    return out;
}

ipc::VideoLookupAnswer pick(const IntakeContext& ctx, const ipc::IpcRequest& request,
                            const ipc::VideoPick& chosen) {
    VideoLookups& lookups = ctx.intake.video_lookups;
    const auto now = ctx.clock->steady_now();
    drop_stale_lookups(lookups.tickets, now);
    drop_stale_lookups(lookups.recent, now);
    auto ticket = std::ranges::find(lookups.tickets, chosen.token, &LookupEntry::token);
    if (ticket == lookups.tickets.end() || !ticket->state) return use_window();
    if (ticket->key.is_private != request.is_private) return use_window();
    if (ticket->key.store_id != counted_store_id(chosen.store_id)) return use_window();
    if (chosen.choice > kLastChoice) return use_window();
    {
        std::lock_guard lock(ticket->state->mutex);
        if (ticket->state->phase != LookupPhase::Found || chosen.choice >= ticket->state->choices.size())
            return use_window();
    }
    // A ticket serves one pick; the recent look-up stays for reuse.
    lookups.tickets.erase(ticket);
    // The video download that would follow comes with the video component: the window takes the pick.
    return use_window();
}

}  // namespace

void drop_stale_lookups(std::vector<LookupEntry>& list, std::chrono::steady_clock::time_point now) {
    std::erase_if(list, [now](const LookupEntry& entry) {
        return entry.started <= now && now - entry.started >= kLookupLife;
    });
}

void drop_equal_lookups(std::vector<LookupEntry>& list, const LookupKey& key) {
    std::erase_if(list, [&key](const LookupEntry& entry) { return entry.key == key; });
}

void drop_stale_video_lookups(const IntakeContext& ctx) {
    const auto now = ctx.clock->steady_now();
    drop_stale_lookups(ctx.intake.video_lookups.recent, now);
    drop_stale_lookups(ctx.intake.video_lookups.tickets, now);
}

ipc::VideoLookupAnswer lookup_answer(const VideoLookups& lookups, std::string_view token) {
    auto ticket = std::ranges::find(lookups.tickets, token, &LookupEntry::token);
    if (ticket == lookups.tickets.end() || !ticket->state) return ipc::video_lookup_answer("gone");
    LookupState& state = *ticket->state;
    std::lock_guard lock(state.mutex);
    switch (state.phase) {
        case LookupPhase::Running:
            return ipc::pending_lookup_answer(ticket->token);
        case LookupPhase::Found: {
            if (state.choices.empty()) {
                ipc::VideoLookupAnswer out = ipc::video_lookup_answer("failed");
                out.reason = "no-choices";
                out.notice = state.notice;
                return out;
            }
            ipc::VideoLookupAnswer out = ipc::video_lookup_answer("ready");
            out.token = ticket->token;
            if (const auto& title = ticket->title ? ticket->title : state.title)
                out.title = first_chars(*title, kTitleChars);
            const std::size_t shown = std::min(state.choices.size(), kMaxLookupChoices);
            out.choices.assign(state.choices.begin(),
                               state.choices.begin() + static_cast<std::ptrdiff_t>(shown));
            out.notice = state.notice;
            return out;
        }
        case LookupPhase::Playlist:
            return ipc::video_lookup_answer("list");
        case LookupPhase::Failed:
            return ipc::failed_lookup_answer("error", first_chars(state.failure, kMessageChars));
    }
    return ipc::video_lookup_answer("gone");
}

ipc::VideoLookupAnswer handle_video_lookup_request(const IntakeContext& ctx, const ipc::IpcRequest& request) {
    if (ctx.intake.video_lookups.use_window) return use_window();
    if (request.video_lookup) return look_up(*request.video_lookup);
    if (request.video_poll) return lookup_answer(ctx.intake.video_lookups, *request.video_poll);
    if (request.video_pick) return pick(ctx, request, *request.video_pick);
    return use_window();
}

std::string answer_video_lookup(const IntakeContext& ctx, const ipc::IpcRequest& request) {
    return ipc::write_video_lookup_answer(handle_video_lookup_request(ctx, request));
}

}  // namespace kzo::app

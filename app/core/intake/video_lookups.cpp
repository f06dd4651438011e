/*
 * Answers the browser's video questions: a new look-up, a poll by token, or a pick among the
 * choices found. A new look-up goes into the recent list, where an equal question can join it, and
 * each asker gets a ticket with its own token. Entry, ticket and worker share one LookupState,
 * which is read and written here under its mutex, while the two lists are used without a lock. A
 * poll reads the state through the ticket, and an accepted pick uses the ticket up.
 */
#include "app/core/intake/video_lookups.hpp"

#include <algorithm>

#include "app/core/intake/drive_view.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/lookup_texts.hpp"
#include "app/core/intake/panel_lookup.hpp"
#include "ipc/endpoint.hpp"
#include "platform/text.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/runs/video_settings.hpp"
#include "tools/video/site_addresses.hpp"

namespace kzo::app {

namespace {

constexpr std::size_t kTitleChars = 300;
constexpr std::size_t kMessageChars = 2000;
constexpr std::uint64_t kLastChoice = 63;

// Counts code points, not bytes, so a cut does not split a character: two characters of "aéb" in
// UTF-8 give the three bytes of "aé".
std::string first_chars(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n)
        at += platform::next_code_point(text, at).length;
    return std::string(text.substr(0, at));
}

// A blank id counts as none, so a request with a blank id and one without any compare equal. The
// trimming is only for the test; an id that counts keeps its spaces.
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

// Holds what the browser sent along with the address, so a result got with one set of cookies,
// store or private window is not handed to a request with another. The title stays out, since it
// belongs to the ticket. The request must carry a video_lookup.
LookupKey key_of(const ipc::IpcRequest& request, std::string address, bool has_ffmpeg) {
    LookupKey key;
    key.address = std::move(address);
    key.cookie_jar = request.cookie_jar;
    key.referer = request.referer;
    key.origin = request.origin;
    key.cookies = request.cookies;
    key.user_agent = request.user_agent;
    key.store_id = counted_store_id(request.video_lookup->store_id);
    key.is_private = request.is_private;
    key.has_ffmpeg = has_ffmpeg;
    return key;
}

// Rebuilt from the key for the run and again when a failure is worded, so a ticket need not keep
// the request.
tools::BrowserData browser_data_of(const LookupKey& key) {
    tools::BrowserData data;
    data.cookie_jar = key.cookie_jar;
    data.referer = key.referer;
    data.origin = key.origin;
    data.user_agent = key.user_agent;
    data.cookies = key.cookies;
    data.private_window = key.is_private;
    return data;
}

// A blank title becomes none, which lets lookup_answer fall back to the title the look-up found.
std::optional<std::string> shown_title(const std::optional<std::string>& title) {
    if (!title) return std::nullopt;
    std::string trimmed(platform::trim_unicode_space(*title));
    if (trimmed.empty()) return std::nullopt;
    return first_chars(trimmed, kTitleChars);
}

// A running look-up can be joined until kJoinRunning, a found one until kLookupLife. One that
// failed or met a playlist is not joined, so asking again starts a new run.
bool joinable(const LookupEntry& entry, const LookupKey& key, std::chrono::steady_clock::time_point now) {
    if (entry.key != key || !entry.state || entry.started > now) return false;
    std::lock_guard lock(entry.state->mutex);
    const auto age = now - entry.started;
    if (entry.state->phase == LookupPhase::Running) return age < kJoinRunning;
    return entry.state->phase == LookupPhase::Found && age < kLookupLife;
}

// A new ticket that shares the look-up's state; the earliest tickets make room.
ipc::VideoLookupAnswer add_ticket(VideoLookups& lookups, const LookupEntry& lookup,
                                  std::optional<std::string> title,
                                  std::chrono::steady_clock::time_point now) {
    while (lookups.tickets.size() >= kMaxLookups) lookups.tickets.erase(lookups.tickets.begin());
    // The copy shares the state but not the age: its life counts from this request, even when the
    // look-up it joins is older.
    LookupEntry ticket = lookup;
    ticket.started = now;
    ticket.token = ipc::make_token();
    ticket.title = std::move(title);
    lookups.tickets.push_back(std::move(ticket));
    return lookup_answer(lookups, lookups.tickets.back().token);
}

// The order matters: what the window must handle leaves first, then a missing yt-dlp is told, then
// an equal look-up is joined, and only then is a new worker considered.
ipc::VideoLookupAnswer look_up(const IntakeContext& ctx, const ipc::IpcRequest& request) {
    const ipc::VideoLookup& lookup = *request.video_lookup;
    if (!web_address(lookup.address) || drive_view_address(request)) return use_window();
    VideoLookups& lookups = ctx.intake.video_lookups;
    auto ytdlp = lookups.find_program(tools::ToolKind::YtDlp);
    if (!ytdlp) {
        ipc::VideoLookupAnswer out = ipc::video_lookup_answer("failed");
        out.reason = "no-ytdlp";
        return out;
    }
    const bool has_ffmpeg = lookups.find_program(tools::ToolKind::Ffmpeg).has_value();
    // One reading of the clock serves the clearing, the joining and the new stamps, so they agree
    // on every entry's age.
    const auto now = ctx.clock->steady_now();
    drop_stale_lookups(lookups.tickets, now);
    drop_stale_lookups(lookups.recent, now);
    LookupKey key = key_of(request, tools::video_page_address(lookup.address), has_ffmpeg);
    std::optional<std::string> title = shown_title(lookup.title);
    for (const LookupEntry& entry : lookups.recent)
        if (joinable(entry, key, now)) return add_ticket(lookups, entry, std::move(title), now);
    // Checked after the joining, which needs no worker: a repeated question is still answered
    // while all workers are taken.
    if (lookups.running->load() >= kMaxLookupWorkers) return ipc::video_lookup_answer("busy");

    LookupEntry entry;
    entry.key = key;
    entry.started = now;
    entry.state = std::make_shared<LookupState>();
    // An equal entry still here could not be joined, being too old, failed or a playlist. Dropping
    // it keeps one entry per key in the recent list.
    drop_equal_lookups(lookups.recent, key);
    while (lookups.recent.size() >= kMaxLookups) lookups.recent.erase(lookups.recent.begin());
    lookups.recent.push_back(entry);
    ipc::VideoLookupAnswer answer = add_ticket(lookups, entry, std::move(title), now);

    // Counted before the start, so the thread cannot be running while uncounted; a failed start
    // takes the count back below.
    lookups.running->fetch_add(1);
    PanelLookupJob job{
        *ytdlp,      key.address,    browser_data_of(key), has_ffmpeg, tools::published_sound_language(),
        entry.state, lookups.running};
    if (auto started = start_lookup_worker(std::move(job)); !started) {
        lookups.running->fetch_sub(1);
        // The ticket shares this state, so the failure reaches it too. The answer made above
        // predates the failure and is therefore built again from the ticket.
        settle_failed(*entry.state, started.error());
        return lookup_answer(lookups, *answer.token);
    }
    return answer;
}

// Every path ends at the window; what differs is the ticket. A refused pick leaves it in the list,
// an accepted one removes it.
ipc::VideoLookupAnswer pick(const IntakeContext& ctx, const ipc::IpcRequest& request,
                            const ipc::VideoPick& chosen) {
    VideoLookups& lookups = ctx.intake.video_lookups;
    const auto now = ctx.clock->steady_now();
    drop_stale_lookups(lookups.tickets, now);
    drop_stale_lookups(lookups.recent, now);
    auto ticket = std::ranges::find(lookups.tickets, chosen.token, &LookupEntry::token);
    if (ticket == lookups.tickets.end() || !ticket->state) return use_window();
    // A pick must come from the same kind of window and the same store as the look-up, or one
    // browser session could use what another one found.
    if (ticket->key.is_private != request.is_private) return use_window();
    if (ticket->key.store_id != counted_store_id(chosen.store_id)) return use_window();
    if (chosen.choice > kLastChoice) return use_window();
    {
        // The lock ends with this block, before the ticket is erased: the ticket may be the
        // state's last owner, and the mutex must not be destroyed while held. With five choices, 0
        // to 4 pass.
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

std::optional<std::filesystem::path> find_helper_program(tools::ToolKind kind) {
    auto tools = tools::tools_dir();
    if (!tools) return std::nullopt;
    auto found = tools::find_helper(*tools, kind);
    if (!found) return std::nullopt;
    return found->exe;
}

// An entry exactly kLookupLife old goes. Dropping it gives up only this list's share of the state,
// so a worker still running keeps a valid one.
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

// Changes neither list, so a token can be polled repeatedly and a poll does not lengthen its life.
// The answer is filled under the lock, since a worker may be settling the same state.
ipc::VideoLookupAnswer lookup_answer(const VideoLookups& lookups, std::string_view token) {
    auto ticket = std::ranges::find(lookups.tickets, token, &LookupEntry::token);
    if (ticket == lookups.tickets.end() || !ticket->state) return ipc::video_lookup_answer("gone");
    LookupState& state = *ticket->state;
    std::lock_guard lock(state.mutex);
    switch (state.phase) {
        case LookupPhase::Running:
            return ipc::pending_lookup_answer(ticket->token);
        case LookupPhase::Found: {
            // A look-up that found nothing to offer is told as a failure, with its notice kept.
            if (state.choices.empty()) {
                ipc::VideoLookupAnswer out = ipc::video_lookup_answer("failed");
                out.reason = "no-choices";
                out.notice = state.notice;
                return out;
            }
            ipc::VideoLookupAnswer out = ipc::video_lookup_answer("ready");
            out.token = ticket->token;
            // The title the browser sent wins over the one found.
            if (const auto& title = ticket->title ? ticket->title : state.title)
                out.title = first_chars(*title, kTitleChars);
            // Only the tail is cut, so an index in the shown list means the same choice in the
            // full list that pick checks.
            const std::size_t shown = std::min(state.choices.size(), kMaxLookupChoices);
            out.choices.assign(state.choices.begin(),
                               state.choices.begin() + static_cast<std::ptrdiff_t>(shown));
            out.notice = state.notice;
            return out;
        }
        case LookupPhase::Playlist:
            return ipc::video_lookup_answer("list");
        case LookupPhase::Failed:
            return ipc::failed_lookup_answer(
                "error", first_chars(explain_lookup_failure(state.failure, browser_data_of(ticket->key)),
                                     kMessageChars));
    }
    return ipc::video_lookup_answer("gone");
}

// The window setting overrides everything. If a request carries several parts, only the first in
// this order is answered.
ipc::VideoLookupAnswer handle_video_lookup_request(const IntakeContext& ctx, const ipc::IpcRequest& request) {
    if (ctx.intake.video_lookups.use_window) return use_window();
    if (request.video_lookup) return look_up(ctx, request);
    if (request.video_poll) return lookup_answer(ctx.intake.video_lookups, *request.video_poll);
    if (request.video_pick) return pick(ctx, request, *request.video_pick);
    return use_window();
}

std::string answer_video_lookup(const IntakeContext& ctx, const ipc::IpcRequest& request) {
    return ipc::write_video_lookup_answer(handle_video_lookup_request(ctx, request));
}

}  // namespace kzo::app

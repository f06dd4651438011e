/*
 * Serves a video panel in three steps: a look-up starts a yt-dlp worker or joins a recent equal
 * run, a poll reads the state by token, and a pick turns a ticket into a download. Two lists point
 * at the same LookupState objects: recent keeps runs for reuse, tickets keeps what each asker was
 * given. The state is read under its mutex because the worker shares it, but the lists have no
 * lock here, so their users must stay on one thread. Requests that the panel cannot serve are
 * answered with "use-window".
 */
#include "app/core/intake/video/video_lookups.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/links/drive_view.hpp"
#include "app/core/intake/video/lookup_texts.hpp"
#include "app/core/intake/video/panel_lookup.hpp"
#include "app/core/intake/video/video_requests.hpp"
#include "app/core/intake/video/video_settings.hpp"
#include "app/core/view/categories/categories.hpp"
#include "engine/naming/file_name.hpp"
#include "ipc/endpoint.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/runs/video/ytdlp_args.hpp"
#include "tools/video/site_addresses.hpp"

namespace kzo::app {

namespace {

// This limit and the next count code points, not bytes.
constexpr std::size_t kTitleChars = 300;
constexpr std::size_t kMessageChars = 2000;
constexpr std::uint64_t kLastChoice = 63;
constexpr std::string_view kLogTarget = "kzo_app::videolookup";

// Cuts between code points, so a UTF-8 character is never split: for "éa" and a count of 1 the cut
// falls after two bytes and gives "é". A shorter text comes back whole.
std::string first_chars(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n)
        at += platform::next_code_point(text, at).length;
    return std::string(text.substr(0, at));
}

// A blank id counts as none, so a missing id and "  " compare equal. The key and the pick must
// both go through here, or the same store could fail to match itself.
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

// Two requests share a run only when their whole keys are equal, so the browser data belongs in
// here: without it, one session could be given what was found with another's cookies. has_ffmpeg
// is included so that a run made without ffmpeg is not joined once it is there.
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

// A blank title becomes none, so that the title found by the look-up can take its place.
std::optional<std::string> shown_title(const std::optional<std::string>& title) {
    if (!title) return std::nullopt;
    std::string trimmed(platform::trim_unicode_space(*title));
    if (trimmed.empty()) return std::nullopt;
    return first_chars(trimmed, kTitleChars);
}

// A running look-up can be joined until kJoinRunning, a found one until kLookupLife. Other phases
// are refused, so asking again after a failure starts a new run. The key is compared before the
// lock is taken, and a start later than now is refused, which keeps the age from being negative.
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
    // The copy carries the shared pointers to the state and the memo, so the ticket follows the
    // same run. Its start is set to now, which gives it a full life of its own even when the
    // joined run is nearly stale.
    LookupEntry ticket = lookup;
    ticket.started = now;
    ticket.token = ipc::make_token();
    ticket.title = std::move(title);
    lookups.tickets.push_back(std::move(ticket));
    return lookup_answer(lookups, lookups.tickets.back().token);
}

// A panel request carries its page in the look-up, not where a captured video's page goes; Drive's own
// viewer plays what yt-dlp cannot fetch, so such a page is the window's.
bool is_drive_video(const ipc::IpcRequest& request) {
    ipc::IpcRequest page;
    page.video_page = request.video_lookup->address;
    page.referer = request.referer;
    return drive_view_address(page).has_value();
}

ipc::VideoLookupAnswer look_up(IntakeState& intake, const Reach& reach, const SettingsDoor& settings,
                               const platform::Clock& clock, OwnedThreads& workers,
                               const ipc::IpcRequest& request) {
    const ipc::VideoLookup& lookup = *request.video_lookup;
    if (!web_address(lookup.address) || is_drive_video(request)) return use_window();
    VideoLookups& lookups = intake.video_lookups;
    auto ytdlp = lookups.find_program(tools::ToolKind::YtDlp);
    if (!ytdlp) {
        ipc::VideoLookupAnswer out = ipc::video_lookup_answer("failed");
        out.reason = "no-ytdlp";
        return out;
    }
    const bool has_ffmpeg = lookups.find_program(tools::ToolKind::Ffmpeg).has_value();
    const auto now = clock.steady_now();
    // Stale entries go first, so they neither get joined nor take up places under the limits
    // below.
    drop_stale_lookups(lookups.tickets, now);
    drop_stale_lookups(lookups.recent, now);
    LookupKey key = key_of(request, tools::video_page_address(lookup.address), has_ffmpeg);
    std::optional<std::string> title = shown_title(lookup.title);
    // Joining comes before the worker limit: a request that can share a run is served even when no
    // further worker may start.
    for (const LookupEntry& entry : lookups.recent)
        if (joinable(entry, key, now)) return add_ticket(lookups, entry, std::move(title), now);
    if (lookups.running->load() >= kMaxLookupWorkers) return ipc::video_lookup_answer("busy");

    LookupEntry entry;
    entry.key = key;
    entry.started = now;
    entry.state = std::make_shared<LookupState>();
    entry.memo = std::make_shared<tools::FirstLookupSlot>();
    // One snapshot of the settings and the network serves the whole run. The cookies browser is
    // kept in the entry so that a later failure text speaks of the one this run used.
    tools::RunSettings run = run_settings_of(settings.now(), *reach.network.snapshot(), reach.relay);
    entry.cookies_browser = run.video.cookies_browser;
    // An equal entry still here was not joinable, and the new run replaces it. Tickets already
    // given out for the old run keep its state alive through their own pointers.
    drop_equal_lookups(lookups.recent, key);
    while (lookups.recent.size() >= kMaxLookups) lookups.recent.erase(lookups.recent.begin());
    lookups.recent.push_back(entry);
    ipc::VideoLookupAnswer answer = add_ticket(lookups, entry, std::move(title), now);

    // Counted before the thread starts, so a worker that ends at once cannot lower a count that
    // was not yet raised.
    lookups.running->fetch_add(1);
    // Braced initialisers are evaluated left to right, so the sound language and network options
    // are copied out of run before the last one moves it away. Keep run last.
    PanelLookupJob job{*ytdlp,
                       key.address,
                       browser_data_of(key),
                       has_ffmpeg,
                       run.video.sound_language,
                       reach.runtime,
                       entry.state,
                       entry.memo,
                       lookups.running,
                       std::make_shared<const engine::NetworkOptions>(run.network),
                       std::move(run)};
    // No worker exists to settle the run, so the count, the state and the memo are settled here.
    // The answer must be read again, since the first one was made while the look-up still counted
    // as running.
    if (auto started = start_lookup_worker(workers, std::move(job)); !started) {
        lookups.running->fetch_sub(1);
        settle_failed(*entry.state, started.error());
        settle_memo(entry.memo, nullptr);
        return lookup_answer(lookups, *answer.token);
    }
    return answer;
}

// What the chosen quality's download needs of the look-up, copied under its lock.
struct PickedVideo {
    tools::Choice choice;
    std::optional<std::string> title;
    std::vector<tools::SubtitleChoice> subtitles;
    std::optional<double> duration;
};

bool sound_only(const tools::Choice& choice) {
    return tools::check_format_option(choice.selector, choice.ext);
}

// The subtitles the setting asks for among the video's: all of the uploader's, or the first language it
// names that the video has.
model::Subs default_subtitles(const model::Subs& setting, const std::vector<tools::SubtitleChoice>& offered,
                              const tools::Choice& choice) {
    // The order of the setting decides, not the order offered. With "fr", "en" wanted and only an
    // automatic "en" offered, "fr" is passed over and the result is "en" with automatic set. Sound
    // alone gets no subtitles.
    model::Subs out;
    if (sound_only(choice)) return out;
    const auto own = std::ranges::count_if(offered, [](const auto& s) { return !s.automatic; });
    for (const std::string& wanted : setting.langs) {
        // "all" needs at least two subtitles from the uploader. With fewer it is looked up like a
        // language name, normally matches nothing, and the next wanted language gets its turn.
        if (wanted == "all" && own >= 2) {
            out.langs = {"all"};
            break;
        }
        auto found = std::ranges::find(offered, wanted, &tools::SubtitleChoice::language);
        if (found != offered.end()) {
            out.langs = {found->language};
            out.automatic = found->automatic;
            break;
        }
    }
    // Embedding needs both the setting and a file type that can hold subtitles.
    if (!out.langs.empty()) out.embed = setting.embed && tools::holds_subtitles(choice.ext);
    return out;
}

// An entry with an empty path counts as no folder.
bool has_own_folder(const model::Settings& settings, std::string_view key) {
    return std::ranges::any_of(settings.category_dirs, [&](const auto& entry) {
        return entry.first == key && !entry.second.empty();
    });
}

VideoDownloadRequest picked_request(const std::optional<std::string>& downloads_folder_override,
                                    const model::Settings& settings,
                                    const std::filesystem::path& default_download_folder,
                                    const LookupEntry& ticket, net::Url address, const PickedVideo& video,
                                    const ipc::IpcRequest& request) {
    VideoDownloadRequest out;
    // The download goes with the browser data the look-up had, from the page that was looked up.
    out.request = request;
    out.request.video_pick.reset();
    out.request.cookie_jar = ticket.key.cookie_jar;
    out.request.referer = ticket.key.referer;
    out.request.origin = ticket.key.origin;
    out.request.cookies = ticket.key.cookies;
    out.request.user_agent = ticket.key.user_agent;
    out.request.is_private = ticket.key.is_private;
    // A page the request already names is kept; the looked-up address only fills a gap.
    if (!out.request.page_url) out.request.page_url = ticket.key.address;
    out.address = std::move(address);
    out.selector = video.choice.selector;
    // Sound goes to Music only if that category has a folder of its own; otherwise it stays with
    // the videos.
    const bool to_music = sound_only(video.choice) && has_own_folder(settings, "Music");
    out.category = model::CategoryKind{to_music ? model::Category::Music : model::Category::Video, 0};
    // With one_folder the default kind picks the folder, while the download keeps its real
    // category.
    const model::CategoryKind folder_of = settings.one_folder ? model::CategoryKind{} : out.category;
    // A headless server's --downloads folder holds all it downloads.
    const std::filesystem::path folder = downloads_folder_override
                                             ? std::filesystem::path(*downloads_folder_override)
                                             : category_folder(settings, folder_of, default_download_folder);
    // The ticket's title wins over the one the look-up found, as it does in lookup_answer, so the
    // file is named after the title the panel was given.
    const std::string title = ticket.title ? *ticket.title : video.title.value_or("video");
    // The title is cleaned alone, then again with its extension, so the joined name meets the same
    // rules: "Clip" and "mp4" give "Clip.mp4".
    out.path = folder / engine::safe_file_name(engine::safe_file_name(title) + "." + video.choice.ext);
    out.subs = default_subtitles(settings.video_subs, video.subtitles, video.choice);
    // The bounds are checked before the conversion, and a value that is not a number fails them
    // too. 299.6 becomes 300, while 0.7 leaves the duration unset.
    if (video.duration && *video.duration >= 1 && *video.duration < 4294967295.0)
        out.duration = static_cast<std::uint32_t>(std::lround(*video.duration));
    out.start_now = !settings.only_add_to_queue;
    // Hands the memo of the panel's run to the download, with the choice and ffmpeg state it
    // belongs to.
    if (ticket.memo)
        out.first_lookup =
            tools::FirstLookup{video.choice.selector, video.choice.label, ticket.key.has_ffmpeg, ticket.memo};
    return out;
}

// The folder is made beside the loop: a slow disk never holds the answer up.
void make_folder_beside(OwnedThreads& owner, const std::filesystem::path& folder) {
    // The folder is captured by copy, because the caller's path is a temporary that may be gone
    // before the thread runs.
    auto started = owner.start("video folder", [folder] {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    });
    if (!started)
        log::warn(kLogTarget, "video folder: no thread to run it on: " +
                                  platform::thread_start_failure_text(started.error()));
}

ipc::VideoLookupAnswer pick(const LinkParts& links, const ipc::IpcRequest& request,
                            const ipc::VideoPick& chosen) {
    VideoLookups& lookups = links.intake.video_lookups;
    const auto now = links.store.clock->steady_now();
    drop_stale_lookups(lookups.tickets, now);
    drop_stale_lookups(lookups.recent, now);
    auto ticket = std::ranges::find(lookups.tickets, chosen.token, &LookupEntry::token);
    if (ticket == lookups.tickets.end() || !ticket->state) return use_window();
    // The token alone is not enough: the private flag and the cookie store must match those of the
    // look-up, so a ticket from a private window cannot be used from a normal one. These refusals
    // leave the ticket in the list.
    if (ticket->key.is_private != request.is_private) return use_window();
    if (ticket->key.store_id != counted_store_id(chosen.store_id)) return use_window();
    // The choice counts from zero, so 63 is the last index accepted here and 64 goes to the
    // window.
    if (chosen.choice > kLastChoice) return use_window();
    std::optional<PickedVideo> video;
    {
        // What the download needs is copied inside this block, so the lock is released before the
        // ticket that leads to the mutex is moved from.
        std::lock_guard lock(ticket->state->mutex);
        if (ticket->state->phase != LookupPhase::Found || chosen.choice >= ticket->state->choices.size())
            return use_window();
        // An index within choices but past the end of offered leaves video empty; the ticket is
        // then used up and the window takes over.
        if (chosen.choice < ticket->state->offered.size())
            video = PickedVideo{ticket->state->offered[chosen.choice], ticket->state->title,
                                ticket->state->subtitles, ticket->state->duration};
    }
    // A ticket serves one pick; the recent look-up stays for reuse.
    const LookupEntry picked = std::move(*ticket);
    // The entry had to be moved out first, since erasing invalidates the iterator. A pick that
    // fails after this point cannot be repeated with the same token.
    lookups.tickets.erase(ticket);
    auto address = net::Url::parse(picked.key.address);
    if (!video || !address || (address->scheme() != "http" && address->scheme() != "https"))
        return use_window();
    VideoDownloadRequest download =
        picked_request(links.folders.downloads_folder_override, links.settings.now(),
                       links.folders.default_download_folder, picked, *address, *video, request);
    make_folder_beside(links.store.jobs.workers, download.path.parent_path());
    // Read now, because the next line moves the download away.
    const bool later = !download.start_now;
    const VideoTaken taken = take_video_request(links, std::move(download), false);
    // Only a newly added download is reported as "queued" or "started". Other outcomes, such as an
    // existing one resumed or a question asked, give "sent".
    if (taken.outcome != VideoTake::Added && taken.outcome != VideoTake::ReplacedAndAdded)
        return ipc::video_lookup_answer("sent");
    return ipc::video_lookup_answer(later ? "queued" : "started");
}

}  // namespace

// An entry exactly kLookupLife old is dropped, matching the strict comparison in joinable. One
// that starts after now is kept, since its age would be negative.
void drop_stale_lookups(std::vector<LookupEntry>& list, std::chrono::steady_clock::time_point now) {
    std::erase_if(list, [now](const LookupEntry& entry) {
        return entry.started <= now && now - entry.started >= kLookupLife;
    });
}

void drop_equal_lookups(std::vector<LookupEntry>& list, const LookupKey& key) {
    std::erase_if(list, [&key](const LookupEntry& entry) { return entry.key == key; });
}

void drop_stale_video_lookups(IntakeState& intake, const platform::Clock& clock) {
    const auto now = clock.steady_now();
    drop_stale_lookups(intake.video_lookups.recent, now);
    drop_stale_lookups(intake.video_lookups.tickets, now);
}

// Reading leaves the ticket in place, so the same token can be polled repeatedly. Nothing is swept
// here: a token is "gone" once a sweep, the ticket limit or a pick has removed it.
ipc::VideoLookupAnswer lookup_answer(const VideoLookups& lookups, std::string_view token) {
    auto ticket = std::ranges::find(lookups.tickets, token, &LookupEntry::token);
    if (ticket == lookups.tickets.end() || !ticket->state) return ipc::video_lookup_answer("gone");
    LookupState& state = *ticket->state;
    std::lock_guard lock(state.mutex);
    switch (state.phase) {
        case LookupPhase::Running:
            return ipc::pending_lookup_answer(ticket->token);
        case LookupPhase::Found: {
            // A run that found the video but no usable quality is reported as a failure, along
            // with its notice.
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
            // The panel gets at most kMaxLookupChoices, taken from the front, so an index it sends
            // back means the same place in the full list.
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
                "error", first_chars(lookup_failure_user_text(state.failure, browser_data_of(ticket->key),
                                                              ticket->cookies_browser),
                                     kMessageChars));
    }
    return ipc::video_lookup_answer("gone");
}

// The use_window switch overrides everything. After that the first part present decides, in the
// order look-up, poll, pick, and a request with none of them goes to the window.
ipc::VideoLookupAnswer handle_video_lookup_request(const LinkParts& links, const ipc::IpcRequest& request) {
    if (links.intake.video_lookups.use_window) return use_window();
    if (request.video_lookup)
        return look_up(links.intake, links.reach, links.settings, *links.store.clock,
                       links.store.jobs.workers, request);
    if (request.video_poll) return lookup_answer(links.intake.video_lookups, *request.video_poll);
    if (request.video_pick) return pick(links, request, *request.video_pick);
    return use_window();
}

std::string answer_video_lookup(const LinkParts& links, const ipc::IpcRequest& request) {
    return ipc::write_video_lookup_answer(handle_video_lookup_request(links, request));
}

}  // namespace kzo::app

// The listing's thread: starts yt-dlp, reads its flat playlist lines into the shared record, waits for
// its end.

#include <future>
#include <thread>

#include "platform/text/text.hpp"
#include "tools/runs/lookups.hpp"
#include "tools/runs/playlist_listing.hpp"

namespace kzo::tools {

namespace {

using namespace std::chrono_literals;

// What the thread owns for its run. The cookie file travels with it so that it lasts while yt-dlp
// is being read, and `shared` is an owner beside the handle's.
struct ListingInputs {
    HelperCommand command;
    std::optional<CookieFile> cookie_file;
    std::shared_ptr<ListingShared> shared;
    std::uint64_t from = 1;
};

// One kept entry into the record; false when reading is to stop (stopped, or the limit reached).
bool add_entry(ListingShared& shared, const RawEntry& raw, PlaylistEntry entry) {
    std::lock_guard lock(shared.mutex);
    if (shared.state.finished) return false;
    // Checked before adding, so a list of exactly 20,000 entries is not marked capped; it takes
    // one more entry to do that.
    if (shared.entries.size() >= kMaxListedEntries) {
        shared.state.capped = true;
        return false;
    }
    // Total and title each come from the first kept entry that has them, and later lines don't
    // change them.
    if (!shared.state.total) shared.state.total = raw.playlist_count;
    if (!shared.state.title && raw.playlist_title &&
        !platform::trim_unicode_space(*raw.playlist_title).empty())
        shared.state.title = raw.playlist_title;
    shared.entries.push_back(std::move(entry));
    shared.state.listed = shared.entries.size();
    return true;
}

void read_entries(ListingShared& shared, HelperChild& child, std::uint64_t from) {
    // Moves only when an entry is made: a line that can't be read or has no web address uses up no
    // number.
    std::uint64_t next = from;
    bool skipping = false;
    while (auto piece = child.next_line()) {
        // The pieces of an overlong line are read past, up to its end.
        if (skipping || piece->cut) {
            // An overlong line in three pieces arrives as cut, cut, not cut: the third clears the
            // flag but is skipped as well, being only the line's tail.
            skipping = piece->cut;
            continue;
        }
        auto raw = read_raw_entry(platform::lossy_utf8(piece->text));
        if (!raw) continue;
        auto entry = playlist_entry_of(*raw, next);
        if (entry && !add_entry(shared, *raw, std::move(*entry))) break;
    }
    if (child.gave_up()) log_helper_line("yt-dlp");
}

// How the ended helper failed; none when it went well or was taken away.
std::optional<ProcError> await_listing_end(ListingShared& shared) {
    // Polled rather than waited on under the lock, so that stop_playlist_listing can take the
    // helper between two looks. Whoever takes the pointer out deals with the helper's end; finding
    // it empty means the listing was stopped, which is no failure.
    while (true) {
        std::shared_ptr<HelperChild> ended;
        {
            std::lock_guard lock(shared.helper_mutex);
            if (!shared.helper) return std::nullopt;
            if (shared.helper->exited()) ended = std::exchange(shared.helper, nullptr);
        }
        if (ended) {
            auto result = ended->wait();
            if (!result || result->exit_code == 0) return std::nullopt;
            return error_line_text(*ended);
        }
        std::this_thread::sleep_for(100ms);
    }
}

void listing_thread(ListingInputs in, std::promise<std::optional<ProcError>> started) {
    ListingShared& shared = *in.shared;
    auto child = spawn_helper(in.command, "yt-dlp", HelperOptions{kPlaylistLineLimit});
    if (!child) {
        started.set_value(child.error());
        return;
    }
    auto helper = std::make_shared<HelperChild>(std::move(*child));
    {
        // Has to be in place before `started` is answered: the caller then gets its handle, and a
        // stop through it must find the helper.
        std::lock_guard lock(shared.helper_mutex);
        shared.helper = helper;
    }
    started.set_value(std::nullopt);
    read_entries(shared, *helper, in.from);
    bool capped = false;
    {
        std::lock_guard lock(shared.mutex);
        capped = shared.state.capped;
    }
    // Nothing reads the output past the limit, so yt-dlp is ended here instead of running on
    // through a long list.
    if (capped) helper->stop();
    helper.reset();
    std::optional<ProcError> error = await_listing_end(shared);
    {
        std::lock_guard lock(shared.mutex);
        // At the limit the helper was stopped on purpose, so its exit is not reported as an error.
        // Error and `finished` change under one lock, so a poller sees them together.
        if (!shared.state.capped) shared.state.error = std::move(error);
        shared.state.finished = true;
    }
    // Released after the wait above, and before `ended` is set; `keep` holds the record alive for
    // that last write.
    in.cookie_file.reset();
    std::shared_ptr<ListingShared> keep = std::move(in.shared);
    keep->ended = true;
}

}  // namespace

std::expected<ListingHandle, ProcError> start_playlist_listing(const std::filesystem::path& ytdlp,
                                                               std::string_view page,
                                                               const BrowserData& context, std::uint64_t from,
                                                               std::optional<std::uint64_t> to,
                                                               const RunSettings& settings) {
    // Clamped here as well as in playlist_range because the reader numbers entries from this
    // value: a 0 asks yt-dlp for "1:" and has to count from 1 too.
    from = std::max<std::uint64_t>(from, 1);
    std::vector<std::string> args = {"--flat-playlist",  "--lazy-playlist",        "-j",
                                     "--playlist-items", playlist_range(from, to), "--no-warnings"};
    auto request = write_cookie_file(context, page);
    if (!request) return std::unexpected(request.error());
    args.insert(args.end(), request->args.begin(), request->args.end());
    auto command = lookup_command(ytdlp, args, page, settings);
    if (!command) return std::unexpected(command.error());
    // The 90 s limit is a look-up's: a long list may take longer, and its reader stops it when asked.
    command->time_limit.reset();
    auto shared = std::make_shared<ListingShared>();
    ListingInputs in{std::move(*command), std::move(request->cookie_file), shared, from};
    std::promise<std::optional<ProcError>> started;
    auto start_result = started.get_future();
    std::thread thread;
    try {
        thread = std::thread(listing_thread, std::move(in), std::move(started));
    } catch (const std::system_error& e) {
        return std::unexpected(ProcError{ProcErrorKind::Start, "yt-dlp", e.what()});
    }
    // Blocks until the thread has answered; an empty answer means yt-dlp is running.
    if (auto failure = start_result.get()) {
        thread.join();  // it has said it could not start: it ends now
        return std::unexpected(std::move(*failure));
    }
    return ListingHandle(std::move(shared), std::move(thread));
}

}  // namespace kzo::tools

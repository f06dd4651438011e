/*
 * Turns the JSON lines of a flat listing into checked entries, and gives other threads the calls
 * that watch and stop a listing while it runs. A line becomes a RawEntry, where one value of the
 * wrong kind drops the whole line, and then a PlaylistEntry with a link, a title and a position.
 * The running listing is shared through ListingShared: `mutex` guards the state and the entries,
 * `helper_mutex` the helper pointer, and no function here holds both at once. A handle stops its
 * listing before it joins the thread.
 */
#include "tools/runs/playlist_listing.hpp"

#include <algorithm>
#include <cmath>

#include "json/reader.hpp"
#include "json/value.hpp"
#include "platform/text/text.hpp"

namespace kzo::tools {

namespace {

// The order matters: a position here is both the case number in read_field and the place of the
// value in the array form.
constexpr std::string_view kFields[] = {"id",
                                        "url",
                                        "webpage_url",
                                        "title",
                                        "duration",
                                        "playlist_index",
                                        "playlist_count",
                                        "playlist_title",
                                        "availability"};

// One field into the entry; false for a value of the wrong kind.
bool read_field(RawEntry& raw, std::size_t field, const json::Value& value) {
    // A null counts as a field that was not given, so the member stays empty and the line is kept.
    if (value.is_null()) return true;
    auto text = [&](std::optional<std::string>& into) {
        const std::string* s = value.if_string();
        if (!s) return false;
        into = *s;
        return true;
    };
    auto count = [&](std::optional<std::uint64_t>& into) {
        const std::uint64_t* n = value.if_u64();
        if (!n) return false;
        into = *n;
        return true;
    };
    switch (field) {
        case 0:
            return text(raw.id);
        case 1:
            return text(raw.url);
        case 2:
            return text(raw.webpage_url);
        case 3:
            return text(raw.title);
        case 4:
            if (!value.is_number()) return false;
            raw.duration = value.as_f64();
            return true;
        case 5:
            return count(raw.playlist_index);
        case 6:
            return count(raw.playlist_count);
        case 7:
            return text(raw.playlist_title);
        default:
            return text(raw.availability);
    }
}

std::optional<std::size_t> field_number(std::string_view key) {
    for (std::size_t i = 0; i < std::size(kFields); ++i)
        if (kFields[i] == key) return i;
    return std::nullopt;
}

bool is_web_link(std::string_view link) {
    return link.starts_with("http://") || link.starts_with("https://");
}

}  // namespace

std::optional<RawEntry> read_raw_entry(std::string_view line) {
    auto value = json::parse(line);
    if (!value) return std::nullopt;
    RawEntry raw;
    if (const json::Elements* items = value->if_array()) {
        if (items->size() != std::size(kFields)) return std::nullopt;
        for (std::size_t i = 0; i < items->size(); ++i)
            if (!read_field(raw, i, (*items)[i])) return std::nullopt;
        return raw;
    }
    const json::Members* members = value->if_object();
    if (!members) return std::nullopt;
    // Set for null values too, so a null id followed by a second id drops the line. Unknown keys
    // are passed over before this check and may repeat.
    bool seen[std::size(kFields)] = {};
    for (const json::Member& member : *members) {
        const auto field = field_number(member.key);
        if (!field) continue;
        if (seen[*field] || !read_field(raw, *field, member.value)) return std::nullopt;
        seen[*field] = true;
    }
    return raw;
}

std::optional<PlaylistEntry> playlist_entry_of(const RawEntry& raw, std::uint64_t& next) {
    // webpage_url wins whenever it is given: url is used only when it is missing, not when it
    // fails the web address check.
    const std::optional<std::string>& link = raw.webpage_url ? raw.webpage_url : raw.url;
    if (!link || !is_web_link(*link)) return std::nullopt;
    PlaylistEntry entry;
    entry.link = *link;
    const std::string trimmed = raw.title ? std::string(platform::trim_unicode_space(*raw.title)) : "";
    // A title of nothing but blanks gives way to the id, and an empty id to the link, which has
    // passed the address check and so can't be empty.
    entry.title = !trimmed.empty() ? trimmed : raw.id ? *raw.id : entry.link;
    if (entry.title.empty()) entry.title = entry.link;
    static constexpr std::string_view kGoneTitles[] = {"[Private video]", "[Deleted video]",
                                                       "[Unavailable video]"};
    static constexpr std::string_view kClosed[] = {"private", "needs_auth", "premium_only",
                                                   "subscriber_only"};
    entry.unavailable =
        std::ranges::find(kGoneTitles, std::string_view(entry.title)) != std::end(kGoneTitles) ||
        (raw.availability &&
         std::ranges::find(kClosed, std::string_view(*raw.availability)) != std::end(kClosed));
    // NaN, infinite and negative durations are left out; adding 0.0 turns a -0.0, which passes the
    // test, into plain 0.0.
    if (raw.duration && std::isfinite(*raw.duration) && *raw.duration >= 0)
        entry.duration = *raw.duration + 0.0;
    entry.position = raw.playlist_index.value_or(next);
    // Numbering goes on from a given index: after an entry with index 7, one without gets 8. At
    // the largest value it stays put rather than wrapping to 0.
    next = entry.position == UINT64_MAX ? entry.position : entry.position + 1;
    return entry;
}

std::string playlist_range(std::uint64_t from, std::optional<std::uint64_t> to) {
    // 0 to 3 gives "1:3", and 5 to 2 gives "5:5".
    from = std::max<std::uint64_t>(from, 1);
    if (!to) return std::to_string(from) + ":";
    return std::to_string(from) + ":" + std::to_string(std::max(*to, from));
}

void ListingHandle::end() {
    // A handle that was moved from has no record left to stop.
    if (shared_) stop_playlist_listing(*this);
    if (thread_.joinable()) thread_.join();  // stopped: yt-dlp is ended, so this is short
}

ListingHandle& ListingHandle::operator=(ListingHandle&& other) noexcept {
    if (this != &other) {
        // The listing held so far is ended first: assigning over a thread that is still joinable
        // would terminate the program.
        end();
        shared_ = std::move(other.shared_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

ListingHandle::~ListingHandle() {
    end();
}

ListingSnapshot playlist_listing_snapshot(const ListingHandle& handle) {
    std::lock_guard lock(handle.shared().mutex);
    return handle.shared().state;
}

std::vector<PlaylistEntry> playlist_entries_from(const ListingHandle& handle, std::size_t index) {
    ListingShared& shared = handle.shared();
    std::lock_guard lock(shared.mutex);
    if (index >= shared.entries.size()) return {};
    return {shared.entries.begin() + static_cast<std::ptrdiff_t>(index), shared.entries.end()};
}

void stop_playlist_listing(const ListingHandle& handle) {
    ListingShared& shared = handle.shared();
    std::shared_ptr<HelperChild> helper;
    {
        std::lock_guard lock(shared.helper_mutex);
        // Taken out under the lock but stopped outside it, so the reader's polling isn't held up.
        // A second call finds no helper and just marks the listing finished again.
        helper = std::exchange(shared.helper, nullptr);
    }
    if (helper) helper->stop();
    std::lock_guard lock(shared.mutex);
    shared.state.finished = true;
}

bool playlist_listing_ended(const ListingHandle& handle) {
    return handle.shared().ended.load();
}

}  // namespace kzo::tools

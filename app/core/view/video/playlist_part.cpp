/*
 * Collects a playlist's entries from listings that run one at a time, and keeps their ticks.
 * start_playlist_page opens a listing, poll_playlist_part is called again and again to move new
 * entries into the part, and when the listing ends it settles `more` and the note.
 * stop_part_listing ends it early, and list_more goes on after the last entry. `entries` and
 * `ticked` run in parallel and `ticked_count` is kept by hand, so code that changes one must
 * change the others. playlist_file_names stands apart and needs no part.
 */
#include "app/core/view/video/playlist_part.hpp"

#include <algorithm>
#include <utility>

#include "engine/naming/file_name.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "model/download_info.hpp"
#include "platform/runtime/overloaded.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/run_captured.hpp"

namespace kzo::app {

namespace {

// `taken` counts within the running listing while `entries` grows over all pages: on a second page
// `taken` starts at 0 with 50 entries already held. Because it is the position to read from, a
// repeated call adds only what is new.
void take_new_entries(PlaylistPart& part, const tools::ListingHandle& handle) {
    for (tools::PlaylistEntry& entry : tools::playlist_entries_from(handle, part.taken)) {
        ++part.taken;
        const bool tick = !entry.unavailable;
        part.ticked.push_back(tick);
        if (tick) ++part.ticked_count;
        part.entries.push_back(std::move(entry));
    }
}

std::optional<PlaylistNote> finished_note(const PlaylistPart& part,
                                          const std::optional<tools::ProcError>& error) {
    // Counted over all pages, so a second page that fails at once after 50 entries says
    // StoppedAfter 50, not Failed, and an empty later page leaves no note.
    const std::uint64_t listed = part.entries.size();
    if (!error) {
        if (listed == 0) return playlist_note::NoVideos{};
        return std::nullopt;
    }
    if (listed == 0) return playlist_note::Failed{*error};
    return playlist_note::StoppedAfter{listed, *error};
}

}  // namespace

std::string playlist_note_text(const PlaylistNote& note) {
    using namespace playlist_note;
    return std::visit(
        platform::Overloaded{
            [](const NoVideos&) { return std::string(i18n::translate("This list has no videos")); },
            [](const Failed& e) { return engine::run_error_text(tools::proc_error_message(e.error)); },
            [](const StoppedAfter& e) {
                return i18n::format_named(
                    i18n::translate("Listing stopped after {n} videos: {error}"),
                    {{"n", i18n::format_count(e.listed)},
                     {"error", engine::run_error_text(tools::proc_error_message(e.error))}});
            },
        },
        note);
}

PlaylistPart new_playlist_part(std::optional<std::uint64_t> total, std::string title,
                               std::filesystem::path ytdlp, std::string address, tools::BrowserData context,
                               tools::RunSettings settings) {
    PlaylistPart part;
    part.total = total;
    part.title = std::move(title);
    part.ytdlp = std::move(ytdlp);
    part.address = std::move(address);
    part.context = std::move(context);
    part.settings = std::move(settings);
    part.paged = !total.has_value();
    return part;
}

void start_playlist_page(PlaylistPart& part, std::uint64_t from) {
    // Both ends are included: from 51 the page runs to 51 + 50 - 1 = 100.
    const std::optional<std::uint64_t> to =
        part.paged ? std::optional<std::uint64_t>(from + kPlaylistPage - 1) : std::nullopt;
    auto started =
        tools::start_playlist_listing(part.ytdlp, part.address, part.context, from, to, part.settings);
    if (!started) {
        part.note = playlist_note::Failed{std::move(started.error())};
        return;
    }
    part.listing.reset();
    part.listing.emplace(std::move(*started));
    // The new handle is read from its own beginning; entries and ticks of earlier pages stay.
    part.taken = 0;
    part.more = false;
    part.note.reset();
}

// Unpaged, only a known total not yet reached leaves more: 80 of 120 does, 80 of an unknown total
// does not. Paged, a full page of 50 suggests another unless the total is reached, while a short
// one of 30 means the end of the list, unless it failed. The entry limit overrides all of this.
bool more_after_listing(bool paged, std::optional<std::uint64_t> total, std::uint64_t listed_all,
                        std::uint64_t taken, bool failed) {
    if (listed_all >= tools::kMaxListedEntries) return false;
    const bool short_of_total = total && listed_all < *total;
    if (!paged) return short_of_total;
    if (taken < kPlaylistPage) return failed;
    return failed || !(total && listed_all >= *total);
}

bool poll_playlist_part(PlaylistPart& part) {
    if (!part.listing) return false;
    const tools::ListingSnapshot snapshot = tools::playlist_listing_snapshot(*part.listing);
    take_new_entries(part, *part.listing);
    // A total or title the part already has wins over the listing's. `paged` stays as it was made,
    // even when a total arrives here.
    if (!part.total) part.total = snapshot.total;
    if (platform::trim_unicode_space(part.title).empty() && snapshot.title) part.title = *snapshot.title;
    if (!snapshot.finished) return true;
    // Entries the reader added after the snapshot are taken before the listing goes.
    take_new_entries(part, *part.listing);
    if (snapshot.capped) part.capped = true;
    part.more = more_after_listing(part.paged, part.total, part.entries.size(), part.taken,
                                   snapshot.error.has_value());
    part.note = finished_note(part, snapshot.error);
    part.listing.reset();
    return false;
}

void stop_part_listing(PlaylistPart& part) {
    if (!part.listing) return;
    tools::stop_playlist_listing(*part.listing);
    // Taken after the stop and before the handle goes, so entries that had been read but not yet
    // polled are kept.
    take_new_entries(part, *part.listing);
    part.listing.reset();
    const std::uint64_t listed = part.entries.size();
    // A stopped page is short because it was cut, so unlike in more_after_listing its size says
    // nothing about the end of the list.
    part.more = listed < tools::kMaxListedEntries && (part.paged || (part.total && listed < *part.total));
}

void list_more(PlaylistPart& part) {
    // Goes by the last entry's own position, not by the number of entries, so a gap in the
    // positions does not make the next listing repeat any. Positions start at 1.
    const std::uint64_t from = part.entries.empty() ? 1 : part.entries.back().position + 1;
    start_playlist_page(part, from);
}

void select_all_entries(PlaylistPart& part) {
    // Recounted from zero, since some entries may be ticked already.
    part.ticked_count = 0;
    for (std::size_t i = 0; i < part.entries.size(); ++i) {
        part.ticked[i] = !part.entries[i].unavailable;
        if (part.ticked[i]) ++part.ticked_count;
    }
}

void select_no_entries(PlaylistPart& part) {
    // Keeps the length, which must match `entries`.
    part.ticked.assign(part.ticked.size(), false);
    part.ticked_count = 0;
}

void toggle_entry(PlaylistPart& part, std::size_t index) {
    if (index >= part.entries.size() || part.entries[index].unavailable) return;
    part.ticked[index] = !part.ticked[index];
    if (part.ticked[index])
        ++part.ticked_count;
    else
        --part.ticked_count;
}

bool part_listing(const PlaylistPart& part) {
    return part.listing.has_value();
}

// Each name is settled before the next title is looked at, so the order of titles decides who gets
// the plain name. "Talk", "talk" and "Talk" with "mp4" become "Talk.mp4", "talk (1).mp4" and "Talk
// (2).mp4". A later title "Talk (1)" would meet the second name and become "Talk (1) (1).mp4".
std::vector<std::string> playlist_file_names(const std::vector<std::string>& titles,
                                             std::string_view extension,
                                             const std::function<bool(std::string_view)>& taken) {
    std::vector<std::string> names;
    std::vector<std::string> stems;  // lower case, of this go
    const std::string dot_ext = extension.empty() ? std::string() : "." + std::string(extension);
    for (const std::string& title : titles) {
        const std::string stem = engine::safe_file_name(title);
        std::string candidate = stem;
        // The first pass tests the bare stem; n is used only once that is refused.
        for (std::uint64_t n = 1;; ++n) {
            const std::string key = model::search_lower(candidate);
            const bool seen = std::ranges::find(stems, key) != stems.end();
            // An empty `taken` is allowed and means that no name is held elsewhere. It is asked
            // with the extension, whereas `stems` holds names without it.
            if (!seen && !(taken && taken(candidate + dot_ext))) break;
            // Built from the stem, not from the last candidate, so numbers do not pile up as "Talk
            // (1) (2)".
            candidate = stem + " (" + std::to_string(n) + ")";
        }
        stems.push_back(model::search_lower(candidate));
        names.push_back(candidate + dot_ext);
    }
    return names;
}

}  // namespace kzo::app

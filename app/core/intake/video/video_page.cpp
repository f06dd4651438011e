/*
 * Carries a video page from the request that opened it to the download requests it produces.
 * Starting a look-up or an install puts a shared slot on the page, and take_video_page_results
 * later empties whichever slot has an answer, so it has to be called repeatedly while one is
 * pending. What a look-up was started with is kept on the page, and downloads are blocked while
 * the typed address differs from the one looked up. Once download_block gives nothing, the page is
 * turned into one request for a single video or one for each usable ticked playlist entry.
 */
#include "app/core/view/video/video_page.hpp"

#include <algorithm>
#include <utility>

#include "app/core/helpers/install_failed_text.hpp"
#include "app/core/helpers/jobs.hpp"
#include "app/core/intake/video/lookup_texts.hpp"
#include "app/core/view/video/video_lookup_apply.hpp"
#include "app/core/view/video/video_page_fields.hpp"
#include "app/core/view/video/video_presets.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/net/addresses/url.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "tools/video/site_addresses.hpp"

namespace kzo::app {

namespace {

// Exactly 500 ticked entries go through without a question; 501 is the first count that asks.
constexpr std::uint64_t kManyDownloads = 500;

bool web_address(std::string_view text) {
    const auto url = net::Url::parse(text);
    return url && (url->scheme() == "http" || url->scheme() == "https");
}

std::string_view install_name(DialogInstall kind) {
    switch (kind) {
        case DialogInstall::YtDlp:
            return "yt-dlp";
        case DialogInstall::Ffmpeg:
            return "ffmpeg";
        case DialogInstall::Node:
            break;
    }
    return "Node.js";
}

void take_lookup(VideoPage& page) {
    if (!page.lookup) return;
    std::optional<DialogLookupOutcome> outcome = page.lookup->get();
    // No outcome yet means the look-up is still running, so the slot stays and the page remains
    // busy.
    if (!outcome) return;
    page.lookup.reset();
    if (auto* video = std::get_if<tools::VideoInfo>(&*outcome)) {
        apply_video_lookup(page, std::move(*video));
    } else if (auto* list = std::get_if<tools::PagePlaylist>(&*outcome)) {
        // The list is built from the address, data and settings saved when the look-up began, not
        // from what the address field holds now.
        page.playlist = new_playlist_part(list->count, list->title, page.lookup_ytdlp, page.looked_up_address,
                                          page.lookup_data, page.lookup_settings);
        start_playlist_page(*page.playlist, 1);
        sync_kind_folder(page);
    } else {
        // Only the two failure kinds are left at this point. std::get throws on any other
        // alternative, so a new outcome type needs its own branch above.
        auto* run = std::get_if<tools::ProcError>(&*outcome);
        LookupFailure failure = run ? LookupFailure(std::move(*run))
                                    : std::move(std::get<platform::ThreadStartFailure>(*outcome));
        page.error = VideoLookupFailed{std::move(failure), page.lookup_data,
                                       page.lookup_settings.video.cookies_browser};
    }
}

void take_install(VideoPage& page) {
    if (!page.install || !page.install_kind) return;
    auto done = page.install->get();
    if (!done) return;
    // Copied before the resets below clear it; both the failure and the follow-up steps need to
    // know which helper it was.
    const DialogInstall kind = *page.install_kind;
    page.install.reset();
    page.install_kind.reset();
    // Dropped after a failed install as well. Until the helpers are filled in again,
    // lookup_possible and begin_video_install both refuse.
    page.helpers.reset();
    if (!*done) {
        page.error = VideoInstallFailed{kind, std::move(done->error())};
        return;
    }
    // The result already held is applied again, so no second look-up is needed.
    if (kind == DialogInstall::Ffmpeg && page.result) apply_video_lookup(page, *page.result);
    // Asks for a look-up through the same flag that a page opened with a request sets.
    if (kind == DialogInstall::Node) page.lookup_on_open = true;
}

model::Subs chosen_subtitles(const VideoPage& page, const tools::Choice& choice) {
    model::Subs out;
    // Index 0 stands for no subtitles, and a cut part never gets any.
    if (page.subtitle_index == 0 || page.only_part || page.subtitles.empty()) return out;
    if (tools::check_format_option(choice.selector, choice.ext)) return out;
    // The offset is the number of menu rows before the first language. With an offset of 2, row 1
    // means all languages and row 3 gives subtitles[1]; a row past the end picks no language.
    const std::size_t offset = subtitle_offset(page.subtitles);
    if (offset == 2 && page.subtitle_index == 1) {
        out.langs = {"all"};
    } else if (page.subtitle_index >= offset && page.subtitle_index - offset < page.subtitles.size()) {
        const tools::SubtitleChoice& sub = page.subtitles[page.subtitle_index - offset];
        out.langs = {sub.language};
        out.automatic = sub.automatic;
    }
    // Embedding takes the user's wish, a present ffmpeg and a file type that can hold subtitles;
    // if one is lacking, embed is false.
    out.embed =
        page.embed_subtitles && page.helpers && page.helpers->ffmpeg && tools::holds_subtitles(choice.ext);
    return out;
}

}  // namespace

std::string video_page_error_text(const VideoPageError& error) {
    if (const auto* lookup = std::get_if<VideoLookupFailed>(&error))
        return lookup_failure_user_text(lookup->failure, lookup->data, lookup->browser);
    if (const auto* install = std::get_if<VideoInstallFailed>(&error))
        return install_failed_text(install_name(install->kind), install->failure);
    return std::string(i18n::translate("No video this can download on that page"));
}

VideoPage video_page_state(const VideoPageDefaults& defaults, std::optional<ipc::IpcRequest> initial) {
    VideoPage page;
    page.video_folder = defaults.video_folder;
    page.audio_folder = defaults.audio_folder;
    page.folder = defaults.video_folder;
    // Without settings the page keeps its own initial values for these options.
    if (defaults.settings) {
        page.wanted_subs = defaults.settings->video_subs;
        page.embed_subtitles = defaults.settings->video_subs.embed;
        page.embed_chapters = defaults.settings->video_chapters;
        page.split_chapters = defaults.settings->video_split_chapters;
        page.cover = defaults.settings->video_cover;
    }
    if (!initial) return page;
    // The page address wins over the plain link; with neither, the page opens with an empty
    // address.
    std::string address = initial->video_page.value_or(initial->url.value_or(""));
    address = tools::video_page_address(platform::trim_unicode_space(address));
    page.start_request = initial->video_part_from;
    // A folder the request names (a command line's `-o`) is where it goes.
    if (initial->dir && !platform::trim_unicode_space(*initial->dir).empty()) page.folder = *initial->dir;
    // The request is moved last, after the address, start time and folder have been read from it.
    page.opened_with = std::move(*initial);
    // Kept in its rewritten form, because request_for_address compares it with the address field
    // later.
    page.opened_address = address;
    page.address = std::move(address);
    page.lookup_on_open = true;
    return page;
}

std::string trimmed_address(const VideoPage& page) {
    return std::string(platform::trim_unicode_space(page.address));
}

ipc::IpcRequest request_for_address(const VideoPage& page) {
    // Cookies, referer and the rest of the opening request go only with the address they came
    // with. Once the user types another address, an empty request is used, so they are not sent to
    // a different site.
    if (trimmed_address(page) == page.opened_address && !page.opened_address.empty()) return page.opened_with;
    return ipc::IpcRequest{};
}

tools::BrowserData browser_data_of_request(const ipc::IpcRequest& request) {
    return tools::BrowserData{request.cookie_jar, request.referer, request.origin,
                              request.user_agent, request.cookies, request.is_private};
}

bool lookup_possible(const VideoPage& page) {
    return web_address(trimmed_address(page)) && page.helpers && page.helpers->ytdlp && !page.lookup &&
           !page.install;
}

LookupStart begin_video_lookup(VideoPage& page, std::function<void()> wake, tools::RunSettings settings) {
    // Rewritten before request_for_address is called below. The opening address went through the
    // same function, so an unedited one still compares equal and keeps its browser data.
    page.address = tools::video_page_address(trimmed_address(page));
    // The page and the returned start both own the slot, so it outlives the page's share if that
    // is dropped first.
    auto slot = std::make_shared<DialogLookupSlot>(std::move(wake));
    page.lookup_data = browser_data_of_request(request_for_address(page));
    // Call this only when lookup_possible agrees; without yt-dlp the path is simply empty.
    page.lookup_ytdlp = page.helpers && page.helpers->ytdlp ? *page.helpers->ytdlp : std::filesystem::path();
    page.lookup_settings = std::move(settings);
    page.lookup = slot;
    page.looked_up_address = trimmed_address(page);
    // The old result, choices, list and error all go at once, so nothing from the previous address
    // can be downloaded while the new look-up runs.
    page.result.reset();
    page.choices.clear();
    page.playlist.reset();
    page.error.reset();
    return {std::move(slot), page.lookup_ytdlp, page.looked_up_address, page.lookup_data,
            page.lookup_settings};
}

std::shared_ptr<VideoInstallSlot> new_install_slot(std::function<void()> wake) {
    return std::make_shared<VideoInstallSlot>(std::move(wake));
}

bool begin_video_install(VideoPage& page, DialogInstall kind, std::shared_ptr<VideoInstallSlot> slot) {
    // A refusal leaves the page as it was, with its error still showing.
    if (!page.helpers || !page.helpers->tools) return false;
    page.install_kind = kind;
    page.install = std::move(slot);
    page.error.reset();
    return true;
}

void take_video_page_results(VideoPage& page) {
    // The look-up goes first, so an ffmpeg install that ends in the same pass finds the new result
    // and applies it again.
    take_lookup(page);
    take_install(page);
}

std::optional<DownloadBlock> download_block(const VideoPage& page) {
    // The order of these checks decides which reason is reported: busy, nothing to download,
    // changed address, then a bad part.
    if (page.lookup || page.install) return DownloadBlock::Busy;
    bool nothing = true;
    // A playlist takes precedence over a single result, and counts as nothing while it is still
    // being listed or has no ticks.
    if (page.playlist)
        nothing = part_listing(*page.playlist) || page.playlist->ticked_count == 0;
    else if (page.result)
        nothing = page.choices.empty() || platform::trim_unicode_space(page.file_name).empty();
    if (nothing) return DownloadBlock::NothingToDownload;
    if (trimmed_address(page) != page.looked_up_address) return DownloadBlock::AddressChanged;
    if (std::holds_alternative<PartInvalid>(check_part_range(page))) return DownloadBlock::PartError;
    return std::nullopt;
}

std::string download_hover(const VideoPage& page) {
    const bool shown = page.result || page.playlist;
    if (shown && trimmed_address(page) != page.looked_up_address)
        return std::string(i18n::translate("Look up the new address first"));
    if (page.playlist && part_listing(*page.playlist))
        return std::string(i18n::translate("Wait for the list, or stop listing"));
    // This guard is what makes the std::get below valid: PartError is returned only when
    // check_part_range holds a PartInvalid.
    if (download_block(page) != DownloadBlock::PartError) return {};
    switch (std::get<PartInvalid>(check_part_range(page))) {
        case PartInvalid::Unreadable:
            return std::string(i18n::translate("Type the times as 1:30 or 1:02:03"));
        case PartInvalid::NotAfter:
            return std::string(i18n::translate("To must come after From"));
        case PartInvalid::PastEnd:
            return std::string(i18n::translate("To is past the end of the video"));
        case PartInvalid::Whole:
            break;
    }
    return std::string(i18n::translate("That's the whole video: change From or To, or untick Only a part"));
}

bool ask_many_downloads(VideoPage& page, bool start_now) {
    // True means the question was prepared and the caller must hold the downloads back; the start
    // choice is stored so that it survives until the answer.
    if (!page.playlist || page.playlist->ticked_count <= kManyDownloads) return false;
    const std::string n = i18n::format_count(page.playlist->ticked_count);
    page.confirm_text = i18n::format_named(
        i18n::translate("Add {n} downloads to the list? Each video gets its own row."), {{"n", n}});
    page.confirm_title = std::string(i18n::translate("Add many downloads"));
    page.confirm_start_now = start_now;
    return true;
}

std::optional<VideoDownloadRequest> video_download_of(const VideoPage& page,
                                                      const std::filesystem::path& folder) {
    const tools::Choice* choice = chosen_choice(page);
    auto address = net::Url::parse(trimmed_address(page));
    if (choice == nullptr || !address) return std::nullopt;
    VideoDownloadRequest out;
    out.request = request_for_address(page);
    out.address = std::move(*address);
    out.selector = choice->selector;
    out.path = folder / engine::safe_file_name(platform::trim_unicode_space(page.file_name));
    out.subs = chosen_subtitles(page, *choice);
    out.duration = known_duration(page.result->duration);
    // A result other than a range leaves the part unset, which means the whole video. An invalid
    // range is stopped earlier by download_block, not here.
    const PartCheck check = check_part_range(page);
    if (const auto* part = std::get_if<PartRange>(&check))
        out.part = model::VideoCut{part->from, part->to, part->exact};
    const bool sound = selected_choice_kind(page) == ChoiceKind::Sound;
    out.category = model::CategoryKind{sound ? model::Category::Music : model::Category::Video, 0};
    out.start_now = page.start_now;
    // Only a name that differs from the last automatic one counts as the user's own, and
    // add_video_download then uses it unfitted.
    out.named = page.file_name != page.last_auto_name;
    return out;
}

std::vector<VideoDownloadRequest> playlist_downloads_of(const VideoPage& page,
                                                        const std::filesystem::path& folder,
                                                        const std::function<bool(std::string_view)>& taken) {
    std::vector<VideoDownloadRequest> out;
    if (!page.playlist) return out;
    const PlaylistPart& part = *page.playlist;
    const std::vector<QualityPreset> presets = quality_presets(page.helpers && page.helpers->ffmpeg);
    // The preset list depends on ffmpeg, so a stored index may lie past its end and is clamped:
    // index 5 of 4 presets uses the last, 3.
    const QualityPreset& preset = presets[std::min(part.preset, presets.size() - 1)];
    std::vector<std::string> titles;
    // Runs in step with titles, so names[i] belongs to chosen[i]. The pointers refer to the page's
    // own entries, which must not change during this call.
    std::vector<const tools::PlaylistEntry*> chosen;
    for (std::size_t i = 0; i < part.entries.size(); ++i) {
        if (!part.ticked[i]) continue;
        chosen.push_back(&part.entries[i]);
        titles.push_back(part.entries[i].title);
    }
    const std::vector<std::string> names = playlist_file_names(titles, part.preset_ext, taken);
    const ipc::IpcRequest request = request_for_address(page);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        auto address = net::Url::parse(chosen[i]->link);
        // A link that can't be parsed is left out only after all names are given, so the remaining
        // names keep their indexes.
        if (!address) continue;
        VideoDownloadRequest one;
        one.request = request;
        one.address = std::move(*address);
        one.selector = preset.selector;
        one.path = folder / names[i];
        one.duration = known_duration(chosen[i]->duration);
        one.category =
            model::CategoryKind{part.preset_audio ? model::Category::Music : model::Category::Video, 0};
        one.start_now = page.start_now;
        one.named = true;  // numbered against each other already
        out.push_back(std::move(one));
    }
    return out;
}

}  // namespace kzo::app

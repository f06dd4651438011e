/*
 * Fills the video window's record from a finished look-up and finds the helpers it depends on.
 * apply_video_lookup runs the steps in a fixed order: title, helpers, sound track, qualities for
 * that track, subtitles, part times, and last the file name. The indexes it sets point into lists
 * replaced in the same call, so list and index must change together. The helpers come either from
 * a direct probe or from a scan already made, in the same form.
 */
#include "app/core/view/video/video_lookup_apply.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "app/core/view/video/video_page_fields.hpp"
#include "engine/net/addresses/url.hpp"
#include "i18n/active_language.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/js_runtime.hpp"
#include "tools/helpers/releases/builds_list.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/runs/video/reencode.hpp"
#include "tools/runs/video_settings.hpp"

namespace kzo::app {

namespace {

// The extensions of the media types a direct link's name may end in.
constexpr std::array<std::string_view, 22> kMediaExtensions{
    "mp4", "m4v", "webm", "mkv", "mov", "avi",  "wmv", "flv",  "mpg",  "ts",  "3gp",
    "3g2", "ogv", "mp3",  "m4a", "aac", "weba", "ogg", "opus", "flac", "wav", "wma"};

#if defined(__aarch64__)
constexpr std::string_view kArch = "aarch64";
#else
constexpr std::string_view kArch = "x86_64";
#endif

// "clip.MP4" gives "clip", "talk.v2" stays whole because its ending is not in the list, and ".mp4"
// gives none. Only one ending is cut, so "a.mp4.mp4" becomes "a.mp4".
std::optional<std::string> name_without_media_extension(std::string_view name) {
    std::string_view trimmed = platform::trim_unicode_space(name);
    if (const std::size_t dot = trimmed.rfind('.'); dot != std::string_view::npos) {
        const std::string ext = platform::to_ascii_lower(trimmed.substr(dot + 1));
        if (std::ranges::find(kMediaExtensions, ext) != kMediaExtensions.end())
            trimmed = platform::trim_unicode_space_end(trimmed.substr(0, dot));
    }
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Keeps the language chosen before, then tries the preferred one from the settings, then the first
// track. It reads the page's old list and index, so it must run before they are replaced. 0 is
// also the answer for no tracks, so the caller checks for an empty list before using it.
std::size_t chosen_sound(const VideoPage& page, const std::vector<tools::AudioLanguage>& tracks) {
    if (page.sound_index < page.sound_languages.size()) {
        const std::string& before = page.sound_languages[page.sound_index].language;
        const auto same = std::ranges::find(tracks, before, &tools::AudioLanguage::language);
        if (same != tracks.end()) return static_cast<std::size_t>(same - tracks.begin());
    }
    const std::string& preferred = page.lookup_settings.video.sound_language;
    if (!platform::trim_unicode_space(preferred).empty()) {
        if (const auto found = tools::find_audio_language(tracks, preferred)) {
            const auto at = std::ranges::find(tracks, *found);
            if (at != tracks.end()) return static_cast<std::size_t>(at - tracks.begin());
        }
    }
    return 0;
}

void apply_part_fields(VideoPage& page, const tools::VideoInfo& info) {
    const std::optional<std::uint32_t> n = known_duration(info.duration);
    const bool long_video = n && *n >= 3600;
    std::uint32_t start = page.start_request.value_or(0);
    // A start past the end is pulled back to the length: 500 in a 300 s video becomes 300.
    if (n && *n < start) start = *n;
    page.from_text = tools::format_clock(start, long_video);
    page.to_text = n ? tools::format_clock(*n, long_video) : std::string();
    if (page.start_request && n) page.only_part = true;
    // The requested start serves one look-up only; the next one begins at 0 unless a new request
    // is set.
    page.start_request.reset();
}

}  // namespace

// The number of menu entries ahead of the first choice: "none", and "all" when the uploader has at
// least two subtitles of their own.
std::size_t subtitle_offset(const std::vector<tools::SubtitleChoice>& choices) {
    const auto own = std::ranges::count_if(choices, [](const auto& c) { return !c.automatic; });
    return own >= 2 ? 2 : 1;
}

// Only the first wanted language counts. With own "en", own "de" and automatic "fr" the offset is
// 2, so "de" at place 1 gives entry 3, and "all" gives entry 1. With a single own subtitle there
// is no "all" entry, and "all" picks that one instead.
std::size_t preselect_subtitle(const std::vector<tools::SubtitleChoice>& choices, const model::Subs& wanted) {
    const std::size_t offset = subtitle_offset(choices);
    if (wanted.langs.empty()) return 0;
    const std::string& first = wanted.langs.front();
    if (first == "all") {
        if (offset == 2) return 1;
        const auto own = std::ranges::find_if(choices, [](const auto& c) { return !c.automatic; });
        return own == choices.end() ? 0 : static_cast<std::size_t>(own - choices.begin()) + offset;
    }
    const auto primary = [](std::string_view code) {
        // "pt-BR" and "pt_PT" both become "pt"; a code without a separator is kept whole.
        return platform::to_ascii_lower(code.substr(0, code.find_first_of("-_")));
    };
    // From strict to loose: same language and same origin, then same language of either origin,
    // then same primary code, so "en-US" can still settle on "en-GB".
    auto at = std::ranges::find_if(
        choices, [&](const auto& c) { return c.language == first && c.automatic == wanted.automatic; });
    if (at == choices.end()) at = std::ranges::find(choices, first, &tools::SubtitleChoice::language);
    if (at == choices.end())
        at = std::ranges::find_if(choices,
                                  [&](const auto& c) { return primary(c.language) == primary(first); });
    return at == choices.end() ? 0 : static_cast<std::size_t>(at - choices.begin()) + offset;
}

std::optional<std::string> direct_link_title(const VideoPage& page, const tools::VideoInfo& info,
                                             std::string_view address) {
    if (!page.opened_with.name) return std::nullopt;
    const std::optional<std::string> name = name_without_media_extension(*page.opened_with.name);
    if (!name) return std::nullopt;
    if (info.generic_page) return name;
    const auto url = net::Url::parse(address);
    if (!url) return std::nullopt;
    const std::string& path = url->path();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken.
    std::string last = platform::percent_decoded(path.substr(path.rfind('/') + 1));
    if (const std::size_t dot = last.rfind('.'); dot != std::string::npos) last.resize(dot);
    // A title equal to the link's last part, such as "clip 1" for "/media/clip%201.mp4", tells
    // nothing beyond the address, so the browser's name replaces it. Any other title stands.
    if (platform::trim_unicode_space(last) == info.title) return name;
    return std::nullopt;
}

VideoHelpers probe_video_helpers() {
    VideoHelpers out;
    out.tools = tools::tools_dir();
    out.ffmpeg_build = tools::build_arch_name("linux", kArch).has_value();
    // Without a tools folder the rest stays unset; only ffmpeg_build, which depends on the
    // architecture alone, is filled.
    if (!out.tools) return out;
    if (auto y = tools::find_helper(*out.tools, tools::ToolKind::YtDlp)) out.ytdlp = y->exe;
    if (auto f = tools::find_helper(*out.tools, tools::ToolKind::Ffmpeg)) out.ffmpeg = f->exe;
    out.own_node = tools::managed_node(*out.tools).has_value();
    return out;
}

VideoHelpers video_helpers_of(const HelpersView& view) {
    VideoHelpers out;
    out.tools = view.tools_folder;
    out.ffmpeg_build = tools::build_arch_name("linux", kArch).has_value();
    if (!out.tools || !view.scan) return out;
    const HelpersState& scan = *view.scan;
    if (scan.ytdlp) out.ytdlp = scan.ytdlp->exe;
    if (scan.ffmpeg) out.ffmpeg = scan.ffmpeg->exe;
    // The own copy is the one inside the tools folder's node folder.
    const auto& node = scan.own[static_cast<std::size_t>(tools::ToolKind::JsRuntime)].installed;
    const std::filesystem::path folder = *out.tools / tools::tool_folder_name(tools::ToolKind::JsRuntime);
    // Compares the paths as text, without touching the disk. From folder "/t/n", "/t/n/bin/x"
    // gives "bin/x" and is the own copy, while "/usr/bin/x" starts with ".." and is not. The test
    // for an empty result comes first, because begin() of an empty path must not be read.
    out.own_node = node && !node->exe.lexically_relative(folder).empty() &&
                   *node->exe.lexically_relative(folder).begin() != "..";
    return out;
}

void apply_video_lookup(VideoPage& page, tools::VideoInfo info) {
    // The browser's name belongs to the address that was looked up, so it is left out once the
    // field holds another one.
    if (trimmed_address(page) == page.looked_up_address)
        if (auto title = direct_link_title(page, info, trimmed_address(page))) info.title = std::move(*title);
    // Needed before the qualities, whose offer depends on whether ffmpeg was found.
    if (!page.helpers) page.helpers = probe_video_helpers();
    std::vector<tools::AudioLanguage> tracks = tools::audio_languages(info);
    page.sound_index = chosen_sound(page, tracks);
    page.sound_languages = std::move(tracks);
    const std::optional<std::string> sound =
        page.sound_languages.empty()
            ? std::nullopt
            : std::optional<std::string>(page.sound_languages[page.sound_index].language);
    page.choices = tools::offered_choices(info, page.helpers->ffmpeg.has_value(), sound);
    // Both refer to rows of the replaced list.
    page.chosen = 0;
    page.list_top = 0;
    if (page.choices.empty())
        page.error = NoVideoToDownload{};
    else
        page.error.reset();
    page.subtitles = tools::subtitle_choices(info, i18n::active_language_code());
    page.subtitle_index = preselect_subtitle(page.subtitles, page.wanted_subs);
    apply_part_fields(page, info);
    // Moves `info` away, so every step that reads it has to stand above.
    page.result = std::move(info);
    refresh_video_file_name(page);
}

}  // namespace kzo::app

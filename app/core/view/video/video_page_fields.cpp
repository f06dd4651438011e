/*
 * Keeps the fields that depend on each other in step when the quality, the sound language or the
 * part's times change. A new sound language rebuilds the choices and then refreshes the file name,
 * which in turn puts the part suffix back and lets the folder follow the kind of download. The
 * part check reads the two time texts and gives a range, a reason or no part, and the suffix is
 * built from that answer. The name last made here is remembered in the record, which is how a
 * typed name is told apart.
 */
#include "app/core/view/video/video_page_fields.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/core/view/categories/categories.hpp"
#include "engine/naming/file_name.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/helper_texts.hpp"
#include "tools/runs/video/reencode.hpp"
#include "tools/runs/video/ytdlp_args.hpp"
#include "tools/video/sound_language.hpp"

namespace kzo::app {

namespace {

// "1m30s", "2h05m07s", "45s": the times of an earlier part suffix.
bool is_part_time(std::string_view text) {
    // A loose test on characters only: the first must be a digit and the last an "s", while the
    // order of the units between them is not looked at.
    if (text.empty() || text.back() != 's') return false;
    return text.find_first_not_of("0123456789hms") == std::string_view::npos &&
           std::isdigit(static_cast<unsigned char>(text.front()));
}

bool is_part_suffix(std::string_view inner) {
    const std::size_t dash = inner.find('-');
    if (dash == std::string_view::npos) return false;
    return is_part_time(inner.substr(0, dash)) && is_part_time(inner.substr(dash + 1));
}

struct NameParts {
    std::string_view stem;
    std::optional<std::string_view> extension;
};

// The extension is what follows the last dot, if it has at most 5 characters and no space.
// "clip.mp4" gives "clip" and "mp4", but "Vol. 2" stays whole, and so does ".mp4", whose only dot
// comes first.
NameParts split_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
    const std::string_view ext = name.substr(dot + 1);
    if (ext.size() > 5 || ext.find(' ') != std::string_view::npos) return {name, std::nullopt};
    return {name.substr(0, dot), ext};
}

std::string_view without_part_suffix(std::string_view stem) {
    if (!stem.ends_with(')')) return stem;
    const std::size_t open = stem.rfind(" (");
    if (open == std::string_view::npos) return stem;
    // The inner text leaves out " (" and ")": in "Talk (1m30s-2m00s)" the 11 characters from index
    // 6 are tested, and "Talk" is returned. Other brackets, as in "Talk (live)", stay in the name.
    if (!is_part_suffix(stem.substr(open + 2, stem.size() - open - 3))) return stem;
    return stem.substr(0, open);
}

// Makes two spellings of one folder compare equal, such as "a/./b" and "a/b". The normalising
// works on the text alone, so links are not followed.
std::string folder_key(std::string_view text) {
    return expand_user_folder(platform::trim_unicode_space(text)).lexically_normal().string();
}

// Works in signed 64 bits so that a step below zero is seen as negative and becomes 0 rather than
// wrapping to a huge time.
std::uint32_t clamp_seconds(std::int64_t value, std::optional<std::uint32_t> maximum) {
    const std::int64_t top = maximum ? *maximum : kLongestSeconds;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, top));
}

}  // namespace

std::optional<std::uint32_t> known_duration(const std::optional<double>& duration) {
    if (!duration || !std::isfinite(*duration) || *duration < 1 || *duration >= 4294967295.0)
        return std::nullopt;
    // Rounded up, so a 89.2 s video counts as 90 s and a part may reach its very end. The limit
    // above guarantees that the rounded value fits 32 bits.
    return static_cast<std::uint32_t>(std::ceil(*duration));
}

const tools::Choice* chosen_choice(const VideoPage& page) {
    if (!page.result || page.chosen >= page.choices.size()) return nullptr;
    return &page.choices[page.chosen];
}

std::string default_video_file_name(std::string_view title, const tools::Choice& choice) {
    return engine::safe_file_name(title) + "." + choice.ext;
}

void refresh_video_file_name(VideoPage& page) {
    if (const tools::Choice* choice = chosen_choice(page)) {
        page.file_name = default_video_file_name(page.result->title, *choice);
        // Forgetting the last made name lets the suffix step below accept the new default, which
        // would otherwise look like a typed name.
        page.last_auto_name.clear();
        apply_part_suffix(page);
    }
    sync_kind_folder(page);
}

void select_sound_language(VideoPage& page, std::size_t index) {
    if (index == page.sound_index || index >= page.sound_languages.size()) return;
    page.sound_index = index;
    if (!page.result) return;
    const tools::Choice* before = chosen_choice(page);
    // The label is copied because the list that `before` points into is replaced below. The chosen
    // row is then found again by its label, and the first row is taken when no label matches.
    const std::string label = before ? before->label : std::string();
    const bool ffmpeg = page.helpers && page.helpers->ffmpeg;
    page.choices = tools::offered_choices(*page.result, ffmpeg, page.sound_languages[index].language);
    const auto same = std::ranges::find(page.choices, label, &tools::Choice::label);
    page.chosen = same == page.choices.end() ? 0 : static_cast<std::size_t>(same - page.choices.begin());
    // Scrolls only as far as needed to show the chosen row: with 8 visible rows and the top at 0,
    // choosing row 10 moves the top to 3.
    if (page.chosen < page.list_top)
        page.list_top = page.chosen;
    else if (page.chosen >= page.list_top + kQualityRows)
        page.list_top = page.chosen - (kQualityRows - 1);
    refresh_video_file_name(page);
}

PartCheck check_part_range(const VideoPage& page) {
    if (!page.only_part || page.playlist) return NoPart{};
    const auto from = tools::parse_clock_time(page.from_text);
    const auto to = tools::parse_clock_time(page.to_text);
    if (!from || !to) return PartInvalid::Unreadable;
    if (*to <= *from) return PartInvalid::NotAfter;
    if (page.result) {
        // The end and whole-video checks need a known length, so without one any readable, ordered
        // range passes. For a length of 90, "to" at 91 is past the end, and 0 to 90 is the whole
        // video.
        if (const auto d = known_duration(page.result->duration)) {
            if (*to > *d) return PartInvalid::PastEnd;
            if (*from == 0 && *to == *d) return PartInvalid::Whole;
        }
    }
    return PartRange{*from, *to, page.exact_cut};
}

void apply_part_suffix(VideoPage& page) {
    if (!page.last_auto_name.empty() && page.last_auto_name != page.file_name) return;
    const NameParts parts = split_name(page.file_name);
    const std::string_view stem = without_part_suffix(parts.stem);
    // Built as a string of its own because the stem and the extension are views into
    // `page.file_name`, which is overwritten below.
    const std::string base =
        parts.extension ? std::string(stem) + "." + std::string(*parts.extension) : std::string(stem);
    const PartCheck check = check_part_range(page);
    // While the times do not make a valid range the name stays as it was, so it does not flicker
    // between edits.
    if (std::holds_alternative<PartInvalid>(check)) return;
    std::string name = base;
    if (const auto* part = std::get_if<PartRange>(&check))
        name = tools::cut_part_name(base, part->from, part->to);
    page.file_name = name;
    page.last_auto_name = std::move(name);
}

ChoiceKind selected_choice_kind(const VideoPage& page) {
    if (page.playlist) return page.playlist->preset_audio ? ChoiceKind::Sound : ChoiceKind::Video;
    const tools::Choice* choice = chosen_choice(page);
    if (choice == nullptr) return ChoiceKind::Unknown;
    return tools::check_format_option(choice->selector, choice->ext) ? ChoiceKind::Sound : ChoiceKind::Video;
}

void sync_kind_folder(VideoPage& page) {
    const ChoiceKind kind = selected_choice_kind(page);
    if (kind == ChoiceKind::Unknown || page.last_kind == kind) return;
    page.last_kind = kind;
    if (!page.audio_folder) return;
    const std::string& other = kind == ChoiceKind::Sound ? page.video_folder : *page.audio_folder;
    const std::string& wanted = kind == ChoiceKind::Sound ? *page.audio_folder : page.video_folder;
    // The folder moves only while it is still the other kind's default; one the user picked stays.
    if (folder_key(page.folder) == folder_key(other)) page.folder = wanted;
}

std::string time_field_text(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if ((c >= '0' && c <= '9') || c == ':') out.push_back(c);
        if (out.size() == 10) break;
    }
    return out;
}

std::string step_time_text(std::string_view text, std::int64_t delta, std::optional<std::uint32_t> maximum,
                           bool always_hours) {
    const std::int64_t value = tools::parse_clock_time(text).value_or(0);
    return tools::format_clock(clamp_seconds(value + delta, maximum), always_hours);
}

std::optional<std::string> settle_time_text(std::string_view text, std::optional<std::uint32_t> maximum,
                                            bool always_hours) {
    const auto value = tools::parse_clock_time(text);
    if (!value) return std::nullopt;
    return tools::format_clock(clamp_seconds(*value, maximum), always_hours);
}

}  // namespace kzo::app

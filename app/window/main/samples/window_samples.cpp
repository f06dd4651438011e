/*
 * Reads the arguments of windows opened by name, finds the format, preset or downloads they mean,
 * and keeps one table of sample steps by name. A step has to be registered before
 * run_window_sample can call it; until then the false result tells the caller that nothing ran.
 * Apart from that table the functions share no state and work on what they are passed.
 */
#include "app/window/main/samples/window_samples.hpp"

#include <algorithm>
#include <charconv>
#include <map>

#include "app/core/view/jobs.hpp"
#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "extract/volume_set.hpp"
#include "platform/text/text.hpp"

namespace kzo::window {

namespace {

// Made at first use, so even a registration during static initialisation finds it ready.
// std::less<> lets a string_view be looked up without building a string. No lock guards the table,
// so calls must not overlap.
std::map<std::string, SampleStep, std::less<>>& samples() {
    // Process-wide: the test mode's sample steps, one table for every window.
    static std::map<std::string, SampleStep, std::less<>> registry;
    return registry;
}

bool begins_with_word(std::string_view label, std::string_view word) {
    return label.starts_with(word);
}

}  // namespace

// Both views point into the caller's text, which must outlive them. "a:b:c" gives "a" and "b:c".
TwoWords split_two_words(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return {text, {}};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

std::optional<std::uint64_t> read_unsigned(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without an error at the first character that is no digit, so the end is
    // checked too: "12x" reads as 12 but is refused.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<FormatPick> pick_format_by_label(std::span<const std::string> labels, std::string_view word,
                                               std::size_t first_visible) {
    if (word.empty()) return std::nullopt;
    const std::string wanted = platform::to_ascii_lower(word);
    constexpr std::string_view kAudio = "audio only, ";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string label = platform::to_ascii_lower(labels[i]);
        // The prefix test must come first, because substr throws when the label is shorter than
        // the prefix.
        const bool audio = label.starts_with(kAudio) && begins_with_word(label.substr(kAudio.size()), wanted);
        if (!begins_with_word(label, wanted) && !audio) continue;
        // With the view starting at 0, a match at 10 lies past row 7 and moves the start to 10 - 7
        // = 3, making it the last row. With the start at 5, a match at 2 moves it to 2.
        FormatPick pick{i, first_visible};
        if (i < first_visible)
            pick.first_visible = i;
        else if (i >= first_visible + kFormatRows)
            pick.first_visible = i - (kFormatRows - 1);
        return pick;
    }
    return std::nullopt;
}

std::size_t playlist_preset_choice(std::string_view argument, std::size_t presets) {
    if (const auto n = read_unsigned(argument); n && *n < presets) return static_cast<std::size_t>(*n);
    constexpr std::size_t kDefault = 4;
    // Zero is tested first because presets - 1 would wrap around. With 3 presets the argument "9"
    // gives min(4, 2) = 2.
    return presets == 0 ? 0 : std::min(kDefault, presets - 1);
}

const model::Item* latest_finished_archive(std::span<const model::Item> items) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->status != model::DownloadStatus::Complete || !app::has_archive_extension(it->file_name))
            continue;
        // A spanned ZIP opens at its final ".zip"; a numbered set at its first volume.
        if (const auto span = extract::zip_span_name(it->file_name); span && span->part) continue;
        const auto volume = extract::volume_names(it->file_name);
        // The pointer leads into the caller's items and lasts only as long as they do.
        if (!volume || volume->number <= 1) return &*it;
    }
    return nullptr;
}

std::vector<std::uint64_t> all_download_ids(std::span<const model::Item> items) {
    std::vector<std::uint64_t> out;
    for (const model::Item& item : items) out.push_back(item.id);
    return out;
}

std::vector<std::uint64_t> download_ids_in(std::span<const model::Item> items, model::DownloadStatus status) {
    std::vector<std::uint64_t> out;
    for (const model::Item& item : items)
        if (item.status == status) out.push_back(item.id);
    return out;
}

std::vector<std::uint64_t> running_download_ids(const WindowModel& door) {
    std::vector<std::uint64_t> out;
    for (const model::Item& item : door.list().items())
        if (door.is_running(item.id)) out.push_back(item.id);
    return out;
}

void register_window_sample(std::string name, SampleStep step) {
    samples().insert_or_assign(std::move(name), std::move(step));
}

void forget_window_sample(std::string_view name) {
    if (auto it = samples().find(name); it != samples().end()) samples().erase(it);
}

bool run_window_sample(WindowModel& door, MainWindow& window, std::string_view name,
                       std::string_view argument) {
    const auto it = samples().find(name);
    if (it == samples().end()) return false;
    // A copy: a step may register or forget others.
    const SampleStep step = it->second;
    step(door, window, argument);
    return true;
}

}  // namespace kzo::window

#pragma once
// The sample contents and test steps of windows opened by name, shared by every window kind: the pieces
// their arguments are read with, the downloads they pick, and the register each window kind adds its own
// sample step to. A name whose window registered no step yet waits as that window's request.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/main_window.hpp"
#include "model/item.hpp"

namespace kzo::window {

struct TwoWords {
    std::string_view first, second;
    bool operator==(const TwoWords&) const = default;
};
// Split at the first colon; without one, all of it is the first word.
TwoWords split_two_words(std::string_view text);

// An unsigned decimal number, a leading "+" allowed; none for a lone sign, any other character, an empty
// text or an overflow.
std::optional<std::uint64_t> read_unsigned(std::string_view text);

// A format chosen by its label in a list shown eight rows at a time.
struct FormatPick {
    std::size_t chosen = 0;
    std::size_t first_visible = 0;
    bool operator==(const FormatPick&) const = default;
};
inline constexpr std::size_t kFormatRows = 8;
// Lower-cased: the first label that begins with the word, or reads "audio only, " and then something that
// does; the view scrolls just enough to show it. None: no label matches (or the word is empty).
std::optional<FormatPick> pick_format_by_label(std::span<const std::string> labels, std::string_view word,
                                               std::size_t first_visible);

// The playlist's quality preset: the argument's position when it is below `presets`, else position 4
// (the last one when there are fewer).
std::size_t playlist_preset_choice(std::string_view argument, std::size_t presets);

// From the list's end: the first Complete download whose name is an archive's and which is a single
// archive or the first volume of its set.
const model::Item* latest_finished_archive(std::span<const model::Item> items);

// Identifiers in list order: all of them, those in one state, those with a running transfer.
std::vector<std::uint64_t> all_download_ids(std::span<const model::Item> items);
std::vector<std::uint64_t> download_ids_in(std::span<const model::Item> items, model::DownloadStatus status);
std::vector<std::uint64_t> running_download_ids(const WindowModel& door);

// A window kind's sample step: the door, the window state and the name's argument.
using SampleStep = std::function<void(WindowModel&, MainWindow&, std::string_view argument)>;
// Replaces an earlier step of that name.
void register_window_sample(std::string name, SampleStep step);
void forget_window_sample(std::string_view name);
// Runs the step registered under `name`; false when none is.
bool run_window_sample(WindowModel& door, MainWindow& window, std::string_view name,
                       std::string_view argument);

}  // namespace kzo::window

#pragma once
// The video window's fields kept consistent with each other: the file name follows the title and the
// chosen quality (and a part range shows in it, unless the user typed a name of their own), the folder
// follows whether the download is a video or sound only, another sound language rebuilds the qualities
// keeping the chosen one, and the part's times are read, checked and stepped. Window thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/core/view/video/video_page.hpp"

namespace kzo::app {

inline constexpr std::size_t kQualityRows = 8;  // visible rows of the quality list
inline constexpr std::uint32_t kLongestSeconds = 4294967295u;

// 0 a time does not read, 1 "to" is not after "from", 2 "to" is past the end, 3 the whole video.
enum class PartInvalid : std::uint8_t { Unreadable = 0, NotAfter = 1, PastEnd = 2, Whole = 3 };
struct PartRange {
    std::uint32_t from = 0, to = 0;
    bool exact = false;
    bool operator==(const PartRange&) const = default;
};
struct NoPart {
    bool operator==(const NoPart&) const = default;
};
using PartCheck = std::variant<NoPart, PartInvalid, PartRange>;

std::string default_video_file_name(std::string_view title, const tools::Choice& choice);
void refresh_video_file_name(VideoPage& page);
void select_sound_language(VideoPage& page, std::size_t index);
PartCheck check_part_range(const VideoPage& page);
void apply_part_suffix(VideoPage& page);
void sync_kind_folder(VideoPage& page);
ChoiceKind selected_choice_kind(const VideoPage& page);
// The video's length in whole seconds when it is known (at least 1 s, below 2^32 - 1 s, finite).
std::optional<std::uint32_t> known_duration(const std::optional<double>& duration);
const tools::Choice* chosen_choice(const VideoPage& page);

// A time field's text after an edit: only digits and ":" kept, at most 10 characters.
std::string time_field_text(std::string_view text);
// Stepped by `delta` seconds from its value (0 when it does not read), kept within 0 and `maximum`.
std::string step_time_text(std::string_view text, std::int64_t delta, std::optional<std::uint32_t> maximum,
                           bool always_hours);
// Rewritten when the field loses the focus: none when the text does not read.
std::optional<std::string> settle_time_text(std::string_view text, std::optional<std::uint32_t> maximum,
                                            bool always_hours);

}  // namespace kzo::app

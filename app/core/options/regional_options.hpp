#pragma once
// The Regional page's rules without its drawing: the record the example and the dates follow (the user's
// own choices, else the locale's), the three choice rows' items, and the videos' sound-language list with
// the names it shows ("Français · French"). Pure apart from reading the locale; the page edits the Options
// working copy.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/settings.hpp"

namespace kzo::app {

// The item a week start shows: 1 Monday, 6 Saturday, anything else Sunday; and back.
std::size_t week_start_item(std::uint8_t week_start);
std::uint8_t week_start_of_item(std::size_t item);

// The 31 languages always offered, as codes.
inline constexpr std::array<std::string_view, 31> kSoundLanguageCodes = {
    "ar", "bn", "zh", "nl", "en", "fil", "fr", "de", "el", "he", "hi", "id", "it", "ja", "ko", "ml",
    "ms", "fa", "pl", "pt", "ro", "ru",  "es", "sv", "ta", "te", "th", "tr", "uk", "ur", "vi"};

// 1 to 24 ASCII letters, digits, "-" or "_" after trimming, and not "und" or "none".
bool valid_language_code(std::string_view code);
// The offered codes, the interface language's and the stored one added when new, sorted by their English
// names.
std::vector<std::string> sound_language_list(std::string_view interface_code, std::string_view stored);
// The item showing `stored` among "Each video's original" and the list: 0 when none matches.
std::size_t shown_sound_language(const std::vector<std::string>& list, std::string_view stored);
// "Français · French", "Deutsch" in a German interface, "{language}, audio description" for "-desc"
// codes, the code itself when no language has it.
std::string sound_language_label(std::string_view code, bool original, std::string_view interface_code);
// The part before " (", trimmed.
std::string name_without_region(std::string_view text);

}  // namespace kzo::app

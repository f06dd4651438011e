#pragma once
// The interface font set: the toolkit's font data and families built from this system's fonts for an
// interface language. Noto Sans stands where the ordinary text font goes ("segoe-ui", "system-ui"), Wine's
// Tahoma clones are the dialog fonts ("tahoma", "tahoma-bold"), Liberation Sans Bold is "arial-bold", each
// script's Noto font follows as a fallback when the language needs it (the Noto Sans CJK face named for
// Chinese, Japanese or Korean), then Noto Sans Symbols 2, and DejaVu Sans last, for the signs the others
// lack. A font file the user chose leads.
//
// Pure work on files (any thread). Process-wide, each behind its own lock: the chosen font, and the face
// map and warned paths of font_files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/text/fonts.hpp"
#include "ui/theme/fonts/font_files.hpp"

namespace kzo::ui::fonts {

struct ScriptRow {
    std::string_view name;  // also the name of its font data entry
    std::vector<FontSource> files;
    std::vector<std::string_view> languages;
    std::string_view sample = {};  // every character must map, or the file is passed over
    std::string_view label = {};   // for messages
};

// The rows in order: "han-sc", "han-tc", "japanese", "hangul", then one row per other script.
const std::vector<ScriptRow>& script_font_table();

// The rows whose languages hold `language`, or every row when `all_scripts` is on, in table order.
std::vector<std::string_view> script_rows_for_language(std::string_view language, bool all_scripts);

// The row's font: the first file that reads as a font (and, for the Chinese rows, maps every character of
// the sample; they log which file served, or warn that none did). The face is the row's named face of a
// collection when it has one.
std::optional<FontData> load_script_font(const ScriptRow& row);

FontDefinitions build_font_definitions(std::string_view language, bool all_scripts);

// The font file the user chose for the interface (its path and bytes), or none for the system font. Each
// change raises font_choice_generation().
void set_chosen_font(std::optional<std::filesystem::path> path, FontBytes bytes = {});
std::optional<std::filesystem::path> chosen_font();
std::uint64_t font_choice_generation();

// The toolkit's own fonts (DejaVu Sans and DejaVu Sans Mono): the start of every set.
FontDefinitions toolkit_default_fonts();

}  // namespace kzo::ui::fonts

#pragma once
// One file-name component made from outside text (addresses, server headers, titles, archive entries).
// The rules keep names valid on FAT, NTFS and SMB shares as well as on Linux.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::engine {

// What a name gets when nothing usable is left of it.
inline constexpr std::string_view kFallbackName = "download";
// Longest name in UTF-16 units (the Windows rule).
inline constexpr std::size_t kMaxNameUnits = 230;
// Room every name keeps under NAME_MAX for ".kzo.part", ".kzo.json" and the safe-save temporary name.
inline constexpr std::size_t kNameSpareBytes = 67;
inline constexpr std::size_t kMaxComponentBytes = 255;
inline constexpr std::size_t kMaxNameBytes = kMaxComponentBytes - kNameSpareBytes;

// Format characters dropped, controls and < > : " / \ | ? * made "_", white space trimmed at both ends and
// trailing dots and blanks removed, cut to 230 UTF-16 units and 188 bytes, a side file's suffix mended
// (without_side_suffix), "_" before a reserved device name. Empty when nothing is left.
std::string safe_file_name_or_empty(std::string_view text);
// The same, with "download" for nothing: never empty.
std::string safe_file_name(std::string_view text);

// Whether the name ends in the suffix of a file kept beside a download (".kzo.part", ".kzo.json",
// ".kzo.pieces"), ASCII letter case ignored as file systems that ignore case do.
bool ends_with_side_suffix(std::string_view name);
// Such a name with the suffix's last dot made "_" ("x.kzo.part" -> "x.kzo_part"): the part file of a later
// download named "x" would otherwise overwrite it. Any other name as it is; the length never changes.
std::string without_side_suffix(std::string name);

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9 and COM/LPT with ¹ ² ³, in any case, judged on the
// part before the first "." with white space trimmed.
bool is_reserved_device_name(std::string_view name);

// As safe_file_name_or_empty, but when the caps cut the name, the stem is shortened and a short extension
// kept: a server's long name still ends in its type.
std::string safe_name_keeping_extension_or_empty(std::string_view text);

// The part after the last "/" or "\" made safe, its extension kept; none when nothing is left.
std::optional<std::string> name_from_path_text(std::string_view text);

struct NameParts {
    std::string stem;
    std::string ext;  // with its dot; empty when there is none
};
// Split at the last dot. No dot, or a dot only as the first character (".bashrc"), gives no extension.
NameParts split_extension(std::string_view name);

// UTF-16 units of a text; a character outside the BMP counts 2, each malformed byte 1.
std::uint64_t utf16_length(std::string_view text);
// The longest start of the text, ending on a character boundary, within both limits.
std::string_view cut_to_limits(std::string_view text, std::uint64_t max_units, std::uint64_t max_bytes);
// Without trailing dots and Unicode white space (names ending so are refused or mangled by Windows).
std::string_view trim_name_end(std::string_view text);

}  // namespace kzo::engine

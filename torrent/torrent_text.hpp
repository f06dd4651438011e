#pragma once
// Texts inside a torrent: names and paths are bytes, most often UTF-8, sometimes in the encoding of the
// computer that made the torrent. One guess per torrent decides how the others read.

#include <string>
#include <string_view>
#include <vector>

namespace kzo::torrent {

// The encoding a detector guesses from the torrent's texts, fed in order; a WHATWG label ICU knows
// ("windows-1252" when nothing better is found).
std::string guess_text_encoding(const std::vector<std::string_view>& texts);

// UTF-8 as it is, also after a byte-order mark; else a UTF-16 byte-order mark decides; else the guessed
// encoding. Malformed sequences become U+FFFD.
std::string decode_torrent_text(std::string_view bytes, std::string_view encoding);

// Full Unicode lower-casing, as a case-insensitive file system compares names.
std::string fold_case(std::string_view text);

}  // namespace kzo::torrent

#pragma once
// A small bencode scanner that lets the program edit a .torrent file's tracker keys without decoding the
// rest: every value it does not look at passes through as raw bytes, so the info hash never changes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::torrent {

struct BencodeEntry {
    std::string_view key;
    std::string_view raw_value;  // the value's bytes as they stand
};

// The top-level dictionary's entries in order, every key kept, duplicates included; none unless the data
// is exactly one dictionary.
std::optional<std::vector<BencodeEntry>> read_dictionary_entries(std::string_view bytes);
// The same with only the first "announce" and the first "announce-list" entry kept.
std::optional<std::vector<BencodeEntry>> read_top_dictionary(std::string_view bytes);

// An "announce-list" value: tiers of addresses, empty tiers kept.
using TrackerTiers = std::vector<std::vector<std::string_view>>;
std::optional<TrackerTiers> read_announce_list(std::string_view raw_value);

// The first rule that keeps one bencoded value from being canonical, worded where the refusal is shown.
enum class BencodeFaultKind : std::uint8_t {
    PaddedInteger,  // a leading zero, or "i-0e"
    PaddedLength,   // a byte string's length with a leading zero
    RepeatedKey,
    UnsortedKey,
};
struct BencodeFault {
    BencodeFaultKind kind = BencodeFaultKind::PaddedInteger;
    std::string digits;    // PaddedInteger: as written
    std::string key;       // RepeatedKey, UnsortedKey: as UTF-8, a byte that is none replaced
    std::string previous;  // UnsortedKey: the key before it
    bool operator==(const BencodeFault&) const = default;
};

// None when the value is canonical or is no value at all.
std::optional<BencodeFault> noncanonical_bencode(std::string_view value);

// The value when it is one byte string and nothing else.
std::optional<std::string_view> read_byte_string(std::string_view raw_value);

// The decimal length, ":", the bytes.
void write_byte_string(std::string& out, std::string_view bytes);
void write_tiers(std::string& out, const std::vector<std::vector<std::string>>& tiers);

}  // namespace kzo::torrent

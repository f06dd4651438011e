/*
 * Walks bencoded bytes with a position that each helper moves past what it has read. scan_string
 * reads the byte strings for the other readers; skip_value steps over a value without judging its
 * form, while canonical_fault makes a similar walk to find the first broken rule. The dictionary
 * and tier readers return views into the caller's bytes, so those bytes must outlive the results.
 * The two writers append the same encoding to a string the caller owns.
 */
#include "torrent/bencode_scan.hpp"

#include <cstdint>

#include "platform/text/text.hpp"

namespace kzo::torrent {

namespace {

// Levels 0 (the value itself) to 128 may be containers.
constexpr int kMaxLevel = 128;

// A byte string at `pos`: its bytes, with `pos` moved past it.
std::optional<std::string_view> scan_string(std::string_view data, std::size_t& pos) {
    // For "4:spam" at position 0 the colon is at 1, the length is 4, the bytes start at 2 and
    // `pos` ends at 6. On failure `pos` stays where it was.
    const std::size_t colon = data.find(':', pos);
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view digits = data.substr(pos, colon - pos);
    if (!platform::is_valid_utf8(digits)) return std::nullopt;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t length = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        // A length too big for 64 bits is refused here; wrapped around, it could pass as a small
        // one in the check below.
        if (__builtin_mul_overflow(length, 10u, &length) ||
            __builtin_add_overflow(length, static_cast<unsigned>(c - '0'), &length))
            return std::nullopt;
    }
    const std::size_t start = colon + 1;
    // Compared by subtraction because `start + length` could overflow. `start` is at most
    // data.size(), since the colon lies inside the data.
    if (length > data.size() - start) return std::nullopt;
    pos = start + length;
    return data.substr(start, length);
}

// Moves `pos` past one value of any kind, or returns false when it is cut short or nested too
// deep. An integer is only searched for its 'e', its digits are not checked, and a dictionary is
// walked like a list, its keys counting as values.
bool skip_value(std::string_view data, std::size_t& pos, int level) {
    if (pos >= data.size()) return false;
    const char first = data[pos];
    if (first == 'i') {
        const std::size_t end = data.find('e', pos + 1);
        if (end == std::string_view::npos) return false;
        pos = end + 1;
        return true;
    }
    if (first == 'l' || first == 'd') {
        // Bounds the recursion, so that a long run of 'l' bytes cannot exhaust the stack.
        if (level > kMaxLevel) return false;
        ++pos;
        while (pos < data.size() && data[pos] != 'e')
            if (!skip_value(data, pos, level + 1)) return false;
        if (pos >= data.size()) return false;
        ++pos;
        return true;
    }
    return scan_string(data, pos).has_value();
}

// A leading zero, or "-0", in the digits of an integer or a length.
bool padded_digits(std::string_view digits) {
    // The sign is taken off first: "-0" and "-05" count as padded, "0" and "-5" do not.
    if (!digits.empty() && digits.front() == '-') {
        digits.remove_prefix(1);
        if (digits == "0") return true;
    }
    return digits.size() > 1 && digits.front() == '0';
}

// Moves `pos` past the value; the first rule it breaks, if any. Malformed data is the decoder's to refuse.
std::optional<BencodeFault> canonical_fault(std::string_view data, std::size_t& pos, int level) {
    if (pos >= data.size()) return std::nullopt;
    const char first = data[pos];
    if (first == 'i') {
        const std::size_t end = data.find('e', pos + 1);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view digits = data.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        if (padded_digits(digits))
            return BencodeFault{BencodeFaultKind::PaddedInteger, std::string(digits), {}, {}};
        return std::nullopt;
    }
    if (first == 'l' || first == 'd') {
        if (level > kMaxLevel) return std::nullopt;
        ++pos;
        std::optional<std::string_view> previous;
        while (pos < data.size() && data[pos] != 'e') {
            if (first == 'd') {
                const std::size_t start = pos;
                auto key = scan_string(data, pos);
                if (!key) return std::nullopt;
                // scan_string has moved `pos` on, so the digits are cut out again from the saved
                // start up to the colon.
                if (padded_digits(data.substr(start, data.find(':', start) - start)))
                    return BencodeFault{BencodeFaultKind::PaddedLength, {}, {}, {}};
                // Keys must rise strictly, compared byte by byte: "a" then "b" passes, "b" then
                // "a" is UnsortedKey and "a" twice is RepeatedKey. Comparing with the key just
                // before is enough, as the earlier ones are already in order.
                if (previous && *key == *previous)
                    return BencodeFault{BencodeFaultKind::RepeatedKey, {}, platform::lossy_utf8(*key), {}};
                if (previous && *key < *previous)
                    return BencodeFault{BencodeFaultKind::UnsortedKey,
                                        {},
                                        platform::lossy_utf8(*key),
                                        platform::lossy_utf8(*previous)};
                previous = key;
            }
            const std::size_t before = pos;
            if (auto fault = canonical_fault(data, pos, level + 1)) return fault;
            // A value that could not be read, such as an integer without its 'e', leaves `pos` in
            // place; without this exit the loop would never end.
            if (pos == before) return std::nullopt;
        }
        if (pos < data.size()) ++pos;
        return std::nullopt;
    }
    const std::size_t start = pos;
    if (!scan_string(data, pos)) {
        // Going to the end of the data stops the enclosing loops too, so malformed data reports no
        // fault.
        pos = data.size();
        return std::nullopt;
    }
    if (padded_digits(data.substr(start, data.find(':', start) - start)))
        return BencodeFault{BencodeFaultKind::PaddedLength, {}, {}, {}};
    return std::nullopt;
}

}  // namespace

// Looks at the first value only; bytes after it are not read.
std::optional<BencodeFault> noncanonical_bencode(std::string_view value) {
    std::size_t pos = 0;
    return canonical_fault(value, pos, 0);
}

// "d1:ai5ee" gives one entry with the key "a" and the raw value "i5e". Neither the order of the
// keys nor repeats are checked.
std::optional<std::vector<BencodeEntry>> read_dictionary_entries(std::string_view bytes) {
    if (bytes.empty() || bytes.front() != 'd') return std::nullopt;
    std::vector<BencodeEntry> entries;
    std::size_t pos = 1;
    while (true) {
        if (pos >= bytes.size()) return std::nullopt;
        if (bytes[pos] == 'e') {
            // The closing 'e' must be the last byte, or the data is more than one dictionary.
            if (pos + 1 != bytes.size()) return std::nullopt;
            return entries;
        }
        auto key = scan_string(bytes, pos);
        if (!key) return std::nullopt;
        const std::size_t value_start = pos;
        if (!skip_value(bytes, pos, 0)) return std::nullopt;
        entries.push_back({*key, bytes.substr(value_start, pos - value_start)});
    }
}

std::optional<std::vector<BencodeEntry>> read_top_dictionary(std::string_view bytes) {
    auto entries = read_dictionary_entries(bytes);
    if (!entries) return std::nullopt;
    std::vector<BencodeEntry> out;
    bool announce = false, announce_list = false;
    for (const BencodeEntry& entry : *entries) {
        // For other keys the reference is bound but not used; they are copied with their repeats.
        bool& seen = entry.key == "announce" ? announce : announce_list;
        if (entry.key == "announce" || entry.key == "announce-list") {
            if (seen) continue;
            seen = true;
        }
        out.push_back(entry);
    }
    return out;
}

std::optional<TrackerTiers> read_announce_list(std::string_view raw) {
    if (raw.empty() || raw.front() != 'l') return std::nullopt;
    TrackerTiers tiers;
    std::size_t pos = 1;
    while (pos < raw.size() && raw[pos] != 'e') {
        if (raw[pos] != 'l') return std::nullopt;
        ++pos;
        std::vector<std::string_view> tier;
        while (pos < raw.size() && raw[pos] != 'e') {
            // A tier may hold byte strings only; one item of another kind refuses the whole list.
            if (raw[pos] == 'i' || raw[pos] == 'l' || raw[pos] == 'd') return std::nullopt;
            auto address = scan_string(raw, pos);
            if (!address) return std::nullopt;
            tier.push_back(*address);
        }
        if (pos >= raw.size()) return std::nullopt;
        ++pos;
        tiers.push_back(std::move(tier));
    }
    if (pos >= raw.size()) return std::nullopt;
    return tiers;
}

std::optional<std::string_view> read_byte_string(std::string_view raw) {
    std::size_t pos = 0;
    auto bytes = scan_string(raw, pos);
    // Bytes left over after the string refuse the value.
    if (!bytes || pos != raw.size()) return std::nullopt;
    return bytes;
}

void write_byte_string(std::string& out, std::string_view bytes) {
    out += std::to_string(bytes.size());
    out += ':';
    out += bytes;
}

// The tiers {"a"} and {} are written as "ll1:aelee"; an empty tier stays as "le".
void write_tiers(std::string& out, const std::vector<std::vector<std::string>>& tiers) {
    out += 'l';
    for (const auto& tier : tiers) {
        out += 'l';
        for (const std::string& address : tier) write_byte_string(out, address);
        out += 'e';
    }
    out += 'e';
}

}  // namespace kzo::torrent

/*
 * Checks the bytes of a country table once, then answers look-ups from those same bytes. parse
 * reads the header and hands both range lists to parse_table, which returns the offset where its
 * list ends and leaves one index entry per 32 records. lookup searches that index and decodes
 * deltas from the entry it finds, so a query never walks a whole list. A refusal travels as a
 * GeoRefusal value and becomes words only in geo_refusal_text.
 */
#include "app/core/view/geo/geo_database.hpp"

#include <algorithm>
#include <limits>

namespace kzo::geo {

namespace {

// A walk steps over at most this many records: one entry per 32 keeps a look-up near 100 ns for about a
// tenth of the table's size in index.
constexpr std::size_t kBlockRecords = 32;
// Nine groups of seven bits give 63 bits, so a 64-bit number needs a tenth byte for its last one.
constexpr std::size_t kMaxDeltaBytes = 10;

// One LEB128 number at `at`; none when the data ends inside it or it needs more than 64 bits.
std::optional<std::uint64_t> read_delta(const std::uint8_t* data, std::size_t size, std::size_t& at) {
    // Groups come lowest first: the bytes 0xAC 0x02 give 44, then 2 << 7 = 256, together 300.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < kMaxDeltaBytes; ++i) {
        if (at >= size) return std::nullopt;
        const std::uint8_t b = data[at++];
        const std::uint64_t group = b & 0x7f;
        // The tenth group is shifted by 63, so only its lowest bit fits; anything above 1 would
        // silently lose bits.
        if (i == kMaxDeltaBytes - 1 && group > 1) return std::nullopt;
        value |= group << (7 * i);
        if ((b & 0x80) == 0) return value;
    }
    return std::nullopt;
}

// The caller must make sure four bytes remain. The casts come before the shifts because a byte
// promoted to int and shifted by 24 can reach the sign bit.
std::uint32_t read_u32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// For faults outside the range lists: with no table set, the text gets no "IPv4: " or "IPv6: " in
// front.
std::unexpected<GeoRefusal> refused(GeoFault fault, std::uint64_t value = 0) {
    return std::unexpected(GeoRefusal{fault, std::nullopt, value, 0});
}

std::string at_record(std::string_view what, std::size_t record) {
    return std::string(what) + " at record " + std::to_string(record);
}

std::string fault_text(const GeoRefusal& r) {
    switch (r.fault) {
        case GeoFault::TooBig:
            return "the data is too big";
        case GeoFault::NotATable:
            return "not a country table";
        case GeoFault::UnknownVersion:
            return "version " + std::to_string(r.value) + " is unknown";
        case GeoFault::CodesCutOff:
            return "the country codes are cut off";
        case GeoFault::CountCutOff:
            return "the record count is cut off";
        case GeoFault::CountAboveRecords:
            return "the record count " + std::to_string(r.value) + " is above the records present";
        case GeoFault::StartCutOff:
            return at_record("a cut-off or overlong start", r.record);
        case GeoFault::Overlap:
            return at_record("a range overlapping the one before", r.record);
        case GeoFault::StartPastKeys:
            return at_record("a start past the key space", r.record);
        case GeoFault::CountryCutOff:
            return at_record("a cut-off country", r.record);
        case GeoFault::BytesAfter:
            return std::to_string(r.value) + " bytes after the IPv6 ranges";
        case GeoFault::NoXzDecoder:
            return "no XZ decoder";
        case GeoFault::NotXz:
            return "the XZ data does not decompress";
    }
    return {};
}

}  // namespace

std::string geo_refusal_text(const GeoRefusal& refusal) {
    if (!refusal.table) return fault_text(refusal);
    return (*refusal.table == GeoTable::V4 ? "IPv4: " : "IPv6: ") + fault_text(refusal);
}

// `at` must not lie past the end, or the subtraction in the first check would wrap. On a fault
// `table` stays partly filled, and parse then drops the whole database.
std::expected<std::size_t, GeoRefusal> GeoDatabase::parse_table(const std::vector<std::uint8_t>& bytes,
                                                                std::size_t at, Table& table, GeoTable which,
                                                                std::uint64_t max_key) {
    const auto fault = [which](GeoFault f, std::uint64_t value = 0, std::size_t record = 0) {
        return std::unexpected(GeoRefusal{f, which, value, record});
    };
    if (bytes.size() - at < 4) return fault(GeoFault::CountCutOff);
    const std::uint32_t count = read_u32(bytes, at);
    at += 4;
    // Each record takes at least two bytes: a count above that is refused before anything is reserved.
    if (count > (bytes.size() - at) / 2) return fault(GeoFault::CountAboveRecords, count);
    table.blocks.reserve(count / kBlockRecords + 1);
    std::uint64_t start = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        // Taken before read_delta moves `at`: an index entry has to point at the delta, which
        // lookup steps over to reach the country byte.
        const std::size_t offset = at;
        const auto delta = read_delta(bytes.data(), bytes.size(), at);
        if (!delta) return fault(GeoFault::StartCutOff, 0, k);
        // The first record may start at key 0; from the second on, a zero delta would repeat the
        // previous start.
        if (k > 0 && *delta == 0) return fault(GeoFault::Overlap, 0, k);
        // Compared by subtraction because start + delta could wrap with 64-bit keys. An IPv4 start
        // of 4294967290 leaves room for a delta of 5 at most.
        if (*delta > max_key - start) return fault(GeoFault::StartPastKeys, 0, k);
        start += *delta;
        if (at >= bytes.size()) return fault(GeoFault::CountryCutOff, 0, k);
        ++at;
        // Records 0, 32, 64 and so on get an entry, so 70 records make three.
        if (k % kBlockRecords == 0) table.blocks.push_back({start, static_cast<std::uint32_t>(offset)});
    }
    table.count = count;
    return at;
}

std::expected<GeoDatabase, GeoRefusal> GeoDatabase::parse(std::vector<std::uint8_t> bytes) {
    // Block offsets are 32 bits wide and could not reach every record in larger data.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return refused(GeoFault::TooBig);
    if (bytes.size() < 8 || !std::equal(kGeoMagic.begin(), kGeoMagic.end(), bytes.begin()))
        return refused(GeoFault::NotATable);
    if (bytes[6] != kGeoVersion) return refused(GeoFault::UnknownVersion, bytes[6]);
    GeoDatabase db;
    db.code_count_ = bytes[7];
    // Eight header bytes, then two per code: with 3 codes the IPv4 list begins at offset 14.
    std::size_t at = 8 + 2 * db.code_count_;
    if (at > bytes.size()) return refused(GeoFault::CodesCutOff);
    auto v4 = parse_table(bytes, at, db.v4_, GeoTable::V4, std::numeric_limits<std::uint32_t>::max());
    if (!v4) return std::unexpected(v4.error());
    auto v6 = parse_table(bytes, *v4, db.v6_, GeoTable::V6, std::numeric_limits<std::uint64_t>::max());
    if (!v6) return std::unexpected(v6.error());
    if (*v6 != bytes.size()) return refused(GeoFault::BytesAfter, bytes.size() - *v6);
    // Moved in only after the checks that read it. The index holds offsets, not pointers, so the
    // move leaves it valid.
    db.bytes_ = std::move(bytes);
    return db;
}

// A record has no end of its own and runs to the next start: with starts 0, 100 and 200, key 150
// gets the country of the record at 100.
std::uint8_t GeoDatabase::lookup(GeoTable table, std::uint64_t key) const {
    const Table& t = of(table);
    if (t.blocks.empty() || t.count == 0) return 0;
    // Finds the first block that starts above the key; the one before it is the last that can hold
    // the key. If there is none before, the key lies below the first record.
    const auto after = std::upper_bound(t.blocks.begin(), t.blocks.end(), key,
                                        [](std::uint64_t k, const Block& b) { return k < b.start; });
    if (after == t.blocks.begin()) return 0;
    const Block& block = *(after - 1);
    const std::uint8_t* data = bytes_.data();
    const std::size_t size = bytes_.size();
    std::size_t at = block.offset;
    std::uint64_t start = block.start;
    // The block already has the absolute start, so this delta is decoded only to step over it.
    if (!read_delta(data, size, at) || at >= size) return 0;
    std::uint8_t answer = data[at++];
    // Block 2 covers records 64 to 95, or fewer when the list ends sooner.
    const std::size_t first = static_cast<std::size_t>(after - 1 - t.blocks.begin()) * kBlockRecords;
    const std::size_t last = std::min<std::size_t>(first + kBlockRecords, t.count);
    for (std::size_t k = first + 1; k < last; ++k) {
        const auto delta = read_delta(data, size, at);
        if (!delta || at >= size) break;
        // Held at the maximum, since a wrapped sum would look smaller than the key and the walk
        // would go on.
        start = *delta > std::numeric_limits<std::uint64_t>::max() - start
                    ? std::numeric_limits<std::uint64_t>::max()
                    : start + *delta;
        if (start > key) break;
        answer = data[at++];
    }
    return answer;
}

std::optional<std::string_view> GeoDatabase::code(std::size_t index) const {
    if (index == 0 || index > code_count_) return std::nullopt;
    // Index 2 reads bytes 10 and 11. The view points into bytes_ and must not outlive them.
    return std::string_view(reinterpret_cast<const char*>(bytes_.data()) + 8 + 2 * (index - 1), 2);
}

}  // namespace kzo::geo

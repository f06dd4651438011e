#pragma once
// The country-by-address table: the decompressed bytes of the built-in database, checked whole when made and
// read in place afterwards. Made once on the loader thread and then shared read-only, so look-ups take no
// lock and allocate nothing. A table that does not check out is refused with its reason; half a table is
// never used, since a wrong country is worse than none.
//
// Layout (little-endian): "JQVGEO", version 1, the count N of two-letter codes and the codes in ascending
// order; then the IPv4 and the IPv6 range lists, each a 32-bit record count and the records: the start's
// difference from the previous start (LEB128, at most 10 bytes) and a country byte (0 none, 1..N a code).
// IPv4 keys are the 32-bit address, IPv6 keys its first 64 bits, both in network order.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::geo {

enum class GeoTable : std::uint8_t { V4, V6 };

inline constexpr std::string_view kGeoMagic = "JQVGEO";
inline constexpr std::uint8_t kGeoVersion = 1;

// Why a table was refused: the first fault found, with the table (a range list's faults), the record and the
// number its sentence names. Only logged, in English: no window shows it.
enum class GeoFault : std::uint8_t {
    TooBig,
    NotATable,
    UnknownVersion,  // value: the version
    CodesCutOff,
    CountCutOff,        // a range list's
    CountAboveRecords,  // a range list's; value: the count
    StartCutOff,        // a range list's, at `record`: cut off or longer than 64 bits
    Overlap,            // a range list's, at `record`
    StartPastKeys,      // a range list's, at `record`
    CountryCutOff,      // a range list's, at `record`
    BytesAfter,         // value: how many
    NoXzDecoder,        // the loader's
    NotXz,              // the loader's
};

struct GeoRefusal {
    GeoFault fault = GeoFault::NotATable;
    std::optional<GeoTable> table = {};
    std::uint64_t value = 0;
    std::size_t record = 0;
    bool operator==(const GeoRefusal&) const = default;
};

// "IPv4: a range overlapping the one before at record 2", as the log has it.
std::string geo_refusal_text(const GeoRefusal& refusal);

class GeoDatabase {
  public:
    // Checks the whole table: magic and version, codes inside the data, record counts no higher than the
    // records present, every delta whole, starts strictly rising (no two ranges overlap), IPv4 starts below
    // 2^32, and nothing after the IPv6 list. The error names the first fault.
    static std::expected<GeoDatabase, GeoRefusal> parse(std::vector<std::uint8_t> bytes);

    // The country byte of the range holding `key`; 0 for none (a gap, below the first range, empty list).
    std::uint8_t lookup(GeoTable table, std::uint64_t key) const;
    // The two-letter code of country index 1..N; none for 0 and above N.
    std::optional<std::string_view> code(std::size_t index) const;
    std::size_t code_count() const { return code_count_; }
    std::size_t record_count(GeoTable table) const { return of(table).count; }
    std::size_t byte_size() const { return bytes_.size(); }

  private:
    // One entry per 32 records: where a walk may begin.
    struct Block {
        std::uint64_t start = 0;
        std::uint32_t offset = 0;  // of the record's delta
    };
    struct Table {
        std::vector<Block> blocks;
        std::uint32_t count = 0;
    };
    const Table& of(GeoTable t) const { return t == GeoTable::V4 ? v4_ : v6_; }
    static std::expected<std::size_t, GeoRefusal> parse_table(const std::vector<std::uint8_t>& bytes,
                                                              std::size_t at, Table& table, GeoTable which,
                                                              std::uint64_t max_key);

    std::vector<std::uint8_t> bytes_;
    std::size_t code_count_ = 0;
    Table v4_, v6_;
};

}  // namespace kzo::geo

#pragma once
// The build step that turns the packaged country data (lines "first,last,CC": IPv4 as decimal numbers,
// IPv6 as address texts, "#" comments) into the program's country table. Ranges become records that start
// where they start; the gaps between them, "??" and the few codes of no country (ZZ, UN, AB, OS) become
// country 0; "UK" is GB; every other code is kept (AP and EU, the registries' regions, among them);
// neighbours of one country merge. IPv6 keeps the first 64 bits of each address: a range narrower than a
// /64 falls into the range that reached that /64 first. Runs at build time only, on our build's own input,
// but a line it cannot read is refused with its number rather than skipped.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::geo::convert {

struct SourceRange {
    std::uint64_t first = 0;  // the key of the first address (IPv6: its first 64 bits)
    std::uint64_t last = 0;
    std::string code;  // as the data says it, "??" for none
};

enum class Family : std::uint8_t { V4, V6 };

// Every range of one file's text; the error names the line ("line 12: ...").
std::expected<std::vector<SourceRange>, std::string> read_ranges(std::string_view text, Family family);

// The codes the table will hold: "UK" as GB, those of no country left out, ascending. At most 255.
std::expected<std::vector<std::string>, std::string> table_codes(std::span<const SourceRange> v4,
                                                                 std::span<const SourceRange> v6);

// The uncompressed table.
std::expected<std::vector<std::uint8_t>, std::string> build_table(std::span<const SourceRange> v4,
                                                                  std::span<const SourceRange> v6);

// XZ at the strongest preset.
std::expected<std::vector<std::uint8_t>, std::string> xz_compress(std::span<const std::uint8_t> bytes);

// A C++ source defining kzo::geo::embedded_geo_database() over the bytes.
std::string embedded_source(std::span<const std::uint8_t> xz);

}  // namespace kzo::geo::convert

#include "app/core/view/geo/convert/geo_convert.hpp"

#include <arpa/inet.h>
#include <lzma.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <optional>

#include "app/core/view/geo/geo_database.hpp"

namespace kzo::geo::convert {

namespace {

std::optional<std::uint64_t> read_key(std::string_view text, Family family) {
    if (family == Family::V4) {
        std::uint64_t v = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec != std::errc{} || end != text.data() + text.size() ||
            v > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
        return v;
    }
    std::uint8_t b[16];
    if (text.size() > 45 || inet_pton(AF_INET6, std::string(text).c_str(), b) != 1) return std::nullopt;
    std::uint64_t key = 0;
    for (int i = 0; i < 8; ++i) key = key << 8 | b[i];
    return key;
}

bool valid_code(std::string_view code) {
    if (code == "??") return true;
    return code.size() == 2 &&
           std::ranges::all_of(code, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Codes of no country the data uses on a few ranges: ISO's "unknown" (ZZ), the United Nations, and two
// codes ISO never gave. They become country 0, which leaves room in the one byte of an index for the rest.
constexpr std::array<std::string_view, 5> kNoCountry = {"??", "ZZ", "UN", "AB", "OS"};

bool no_country(std::string_view code) {
    return std::ranges::find(kNoCountry, code) != kNoCountry.end();
}

std::string_view table_code(std::string_view code) {
    return code == "UK" ? "GB" : code;
}

std::expected<SourceRange, std::string> read_line(std::string_view line, Family family) {
    const auto c1 = line.find(','), c2 = c1 == std::string_view::npos ? c1 : line.find(',', c1 + 1);
    if (c2 == std::string_view::npos || line.find(',', c2 + 1) != std::string_view::npos)
        return std::unexpected("not \"first,last,code\"");
    const auto first = read_key(line.substr(0, c1), family),
               last = read_key(line.substr(c1 + 1, c2 - c1 - 1), family);
    if (!first || !last) return std::unexpected("an address that does not read");
    if (*first > *last) return std::unexpected("a range that ends before it starts");
    const std::string_view code = line.substr(c2 + 1);
    if (!valid_code(code)) return std::unexpected("a country code that is not two letters");
    return SourceRange{*first, *last, std::string(code)};
}

void put_delta(std::vector<std::uint8_t>& out, std::uint64_t v) {
    do {
        std::uint8_t b = v & 0x7f;
        v >>= 7;
        if (v) b |= 0x80;
        out.push_back(b);
    } while (v);
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct Record {
    std::uint64_t start;
    std::uint8_t country;
};

void push_record(std::vector<Record>& records, std::uint64_t start, std::uint8_t country) {
    if (!records.empty() && records.back().country == country) return;
    records.push_back({start, country});
}

// Sorted, the first range to reach a key owns it; what no range reaches is country 0.
std::vector<Record> records_of(std::span<const SourceRange> ranges,
                               const std::map<std::string, std::uint8_t>& index, std::uint64_t max_key) {
    std::vector<const SourceRange*> sorted;
    for (const auto& r : ranges) sorted.push_back(&r);
    std::ranges::stable_sort(sorted,
                             [](const SourceRange* a, const SourceRange* b) { return a->first < b->first; });
    std::vector<Record> records;
    std::uint64_t next = 0;
    bool full = false;
    for (const SourceRange* r : sorted) {
        if (full || r->last < next) continue;
        const std::uint64_t from = std::max(r->first, next);
        if (from > next) push_record(records, next, 0);
        const auto it = index.find(std::string(table_code(r->code)));
        push_record(records, from, it == index.end() ? 0 : it->second);
        if (r->last >= max_key)
            full = true;
        else
            next = r->last + 1;
    }
    if (!full) push_record(records, next, 0);
    return records;
}

void put_table(std::vector<std::uint8_t>& out, const std::vector<Record>& records) {
    put_u32(out, static_cast<std::uint32_t>(records.size()));
    std::uint64_t at = 0;
    for (const Record& r : records) {
        put_delta(out, r.start - at);
        at = r.start;
        out.push_back(r.country);
    }
}

}  // namespace

std::expected<std::vector<SourceRange>, std::string> read_ranges(std::string_view text, Family family) {
    std::vector<SourceRange> ranges;
    std::size_t number = 0;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        auto range = read_line(line, family);
        if (!range) return std::unexpected("line " + std::to_string(number) + ": " + range.error());
        ranges.push_back(std::move(*range));
    }
    return ranges;
}

std::expected<std::vector<std::string>, std::string> table_codes(std::span<const SourceRange> v4,
                                                                 std::span<const SourceRange> v6) {
    std::vector<std::string> codes;
    for (const auto* list : {&v4, &v6})
        for (const SourceRange& r : *list)
            if (!no_country(r.code)) codes.emplace_back(table_code(r.code));
    std::ranges::sort(codes);
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    if (codes.size() > 255)
        return std::unexpected(std::to_string(codes.size()) + " country codes, at most 255 fit");
    return codes;
}

std::expected<std::vector<std::uint8_t>, std::string> build_table(std::span<const SourceRange> v4,
                                                                  std::span<const SourceRange> v6) {
    auto codes = table_codes(v4, v6);
    if (!codes) return std::unexpected(codes.error());
    std::map<std::string, std::uint8_t> index;
    std::vector<std::uint8_t> out(kGeoMagic.begin(), kGeoMagic.end());
    out.push_back(kGeoVersion);
    out.push_back(static_cast<std::uint8_t>(codes->size()));
    for (std::size_t i = 0; i < codes->size(); ++i) {
        index[(*codes)[i]] = static_cast<std::uint8_t>(i + 1);
        out.insert(out.end(), (*codes)[i].begin(), (*codes)[i].end());
    }
    put_table(out, records_of(v4, index, std::numeric_limits<std::uint32_t>::max()));
    put_table(out, records_of(v6, index, std::numeric_limits<std::uint64_t>::max()));
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> xz_compress(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out(lzma_stream_buffer_bound(bytes.size()));
    std::size_t used = 0;
    const lzma_ret ret = lzma_easy_buffer_encode(9 | LZMA_PRESET_EXTREME, LZMA_CHECK_CRC64, nullptr,
                                                 bytes.data(), bytes.size(), out.data(), &used, out.size());
    if (ret != LZMA_OK) return std::unexpected("XZ compression failed (" + std::to_string(ret) + ")");
    out.resize(used);
    return out;
}

std::string embedded_source(std::span<const std::uint8_t> xz) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out =
        "// Generated by the country table converter; do not edit.\n"
        "#include \"app/core/view/geo/geo_loader.hpp\"\n\nnamespace kzo::geo {\n\nnamespace {\n"
        "const char kData[] =\n";
    for (std::size_t i = 0; i < xz.size(); i += 32) {
        out += "    \"";
        for (std::size_t j = i; j < std::min(i + 32, xz.size()); ++j) {
            out += "\\x";
            out += kHex[xz[j] >> 4];
            out += kHex[xz[j] & 15];
        }
        out += "\"\n";
    }
    if (xz.empty()) out += "    \"\"\n";
    out +=
        ";\n}  // namespace\n\nstd::span<const std::uint8_t> embedded_geo_database() {\n"
        "    return {reinterpret_cast<const std::uint8_t*>(kData), " +
        std::to_string(xz.size()) + "};\n}\n\n}  // namespace kzo::geo\n";
    return out;
}

}  // namespace kzo::geo::convert

// The country table as the converter makes it and the program reads it: ranges and their edges, gaps and
// "??" as no country, "UK" as GB, neighbours merged, IPv6 by its first 64 bits with narrower ranges folded,
// look-ups over many blocks against a plain model; and the tables the reader refuses whole (another
// version, counts above the records, cut-off data, overlapping ranges, bytes left over), random and
// damaged input included.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "app/core/view/geo/geo_loader.hpp"
#include "app/core/view/geo/tests/geo_fixtures.hpp"
#include "testing/fuzz_input.hpp"

namespace kzo::geo {
namespace {

using testing::code_at;
using testing::fixture_table;
using testing::table_bytes;

constexpr std::string_view kV4 =
    "# converted from the location data\n"
    "16777216,16777471,AU\n"
    "16777472,16778239,CN\n"
    "16778240,16778495,CN\n"
    "16778752,16779007,??\n"
    "16779008,16779263,UK\n"
    "134744064,134744319,US\n";

// Pairs of lines split a single /64: FR and IT share 2a00:1:0:0, and NL and BE meet inside
// 2a00:2:0:5. The AQ range runs to the highest address, so no gap can follow it.
constexpr std::string_view kV6 =
    "2001:db8::,2001:db8:0:ffff:ffff:ffff:ffff:ffff,DE\n"
    "2a00:1::,2a00:1::ff,FR\n"
    "2a00:1::100,2a00:1:0:0:ffff:ffff:ffff:ffff,IT\n"
    "2a00:1:0:1::,2a00:1:0:1:ffff:ffff:ffff:ffff,ES\n"
    "2a00:2::,2a00:2:0:5:8000::,NL\n"
    "2a00:2:0:5:8000::1,2a00:2:0:7:ffff:ffff:ffff:ffff,BE\n"
    "fec0::,ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff,AQ\n";

constexpr std::uint64_t v6_key(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    // The casts come before the shifts because a 16-bit value promotes to int, which cannot be
    // shifted by 48. v6_key(0x2001, 0x0db8, 0, 1) gives 0x20010db800000001.
    return std::uint64_t{a} << 48 | std::uint64_t{b} << 32 | std::uint64_t{c} << 16 | d;
}

TEST(CountryTable, TheConverterKeepsTheCodesSortedWithUkAsGbAndNoQuestionMarks) {
    const GeoDatabase db = fixture_table(kV4, kV6);
    std::vector<std::string> codes;
    // Codes are numbered from 1, since index 0 is the answer for no country; hence the loop runs
    // up to and including code_count().
    for (std::size_t i = 1; i <= db.code_count(); ++i) codes.emplace_back(*db.code(i));
    // IT keeps its code though its one range is folded away: the list is the data's, so the flag sheet's
    // order does not hang on how ranges fold.
    EXPECT_EQ(codes,
              (std::vector<std::string>{"AQ", "AU", "BE", "CN", "DE", "ES", "FR", "GB", "IT", "NL", "US"}));
    EXPECT_FALSE(db.code(0));
    EXPECT_FALSE(db.code(db.code_count() + 1));
}

// Each range is probed at its edges, where an off-by-one would show. A record holds only a start,
// so a range ends where the next record begins, and US needs a closing gap record at 134744320.
TEST(CountryTable, IPv4RangesGiveTheirCountryFromTheirFirstToTheirLastAddress) {
    const GeoDatabase db = fixture_table(kV4, kV6);
    const struct {
        std::uint64_t key;
        std::string_view code;
    } cases[] = {
        {0, ""},            // the first record, a gap
        {16777215, ""},     // one below a range
        {16777216, "AU"},   // a range's start
        {16777471, "AU"},   // its last address
        {16777472, "CN"},   // the next range
        {16778495, "CN"},   // its merged neighbour's end
        {16778496, ""},     // a gap
        {16778800, ""},     // "??"
        {16779008, "GB"},   // "UK"
        {134744072, "US"},  // 8.8.8.8
        {134744320, ""},    // after the last range
        {0xffffffff, ""},   // the top of the key space
    };
    for (const auto& c : cases) EXPECT_EQ(code_at(db, GeoTable::V4, c.key), c.code) << c.key;
    // 0 AU CN (merged) gap+?? GB gap US gap.
    EXPECT_EQ(db.record_count(GeoTable::V4), 8u);
}

// A key is the upper half of an address, so a /64 can have one country only. The cases pin which
// range wins a shared /64 and that the loser starts at the next one, or vanishes if it has no
// other /64.
TEST(CountryTable, IPv6KeepsTheFirst64BitsAndFoldsNarrowerRanges) {
    const GeoDatabase db = fixture_table(kV4, kV6);
    const struct {
        std::uint64_t key;
        std::string_view code;
        std::string_view why;
    } cases[] = {
        {0, "", "below every range"},
        {v6_key(0x2001, 0x0db8, 0, 0), "DE", "a /48's start"},
        {v6_key(0x2001, 0x0db8, 0, 0xffff), "DE", "its last /64"},
        {v6_key(0x2001, 0x0db8, 1, 0), "", "after it"},
        {v6_key(0x2a00, 1, 0, 0), "FR",
         "the /64 goes to the first range in it; IT in the same /64 is folded"},
        {v6_key(0x2a00, 1, 0, 1), "ES", "the next /64"},
        {v6_key(0x2a00, 2, 0, 5), "NL", "a range ending inside a /64 keeps it"},
        {v6_key(0x2a00, 2, 0, 6), "BE", "the range starting inside it begins at the next /64"},
        {v6_key(0x2a00, 2, 0, 8), "", "a gap"},
        {v6_key(0xfec0, 0, 0, 0), "AQ", "the last range"},
        {0xffffffffffffffff, "AQ", "the top of the key space belongs to the last record"},
    };
    for (const auto& c : cases) EXPECT_EQ(code_at(db, GeoTable::V6, c.key), c.code) << c.why;
}

TEST(CountryTable, AnEmptyListKnowsNoCountry) {
    // Empty texts still convert to a table that parses, and its look-ups must answer 0 rather than
    // fail for want of ranges.
    const GeoDatabase db = fixture_table("", "");
    EXPECT_EQ(db.code_count(), 0u);
    EXPECT_EQ(db.lookup(GeoTable::V4, 134744072), 0);
    EXPECT_EQ(db.lookup(GeoTable::V6, 1), 0);
}

// Thousands of ranges over many 256-record blocks against a map of the same ranges.
TEST(CountryTable, LookupsOverManyBlocksAgreeWithAPlainModel) {
    // The fixed seed gives the same ranges and keys on every run, so a failing key can be
    // reproduced.
    std::mt19937 rng(5);
    const char* codes[] = {"AT", "BR", "CA", "DK", "EG"};
    std::string text;
    std::map<std::uint64_t, std::string> starts;  // start -> code of the range, "" for a gap
    std::uint64_t at = 1000;
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 1 to 500, and about a third of the ranges are followed by a gap of 1 to
        // 50 addresses. The others touch their neighbour, and those with an equal code also
        // exercise merging.
        const std::uint64_t len = 1 + rng() % 500, gap = rng() % 3 == 0 ? 1 + rng() % 50 : 0;
        const std::string code = codes[rng() % 5];
        text += std::to_string(at) + "," + std::to_string(at + len - 1) + "," + code + "\n";
        starts[at] = code;
        // The gap is noted provisionally: when the next range starts right here, the next pass
        // overwrites this entry with its code. With at = 1000 and len = 20, the entry at 1020
        // stays "" only if a gap follows.
        starts[at + len] = "";
        at += len + gap;
    }
    const GeoDatabase db = fixture_table(text, "");
    // More than 1000 records must remain after merging, so the look-ups really cross several
    // blocks of 256.
    EXPECT_GT(db.record_count(GeoTable::V4), 1000u);
    for (int i = 0; i < 20000; ++i) {
        // The extra 100 lets keys fall behind the last range, and keys under 1000 fall before the
        // first.
        const std::uint64_t key = rng() % (at + 100);
        // upper_bound finds the first start above the key, so the entry before it covers the key.
        // At begin() there is no such entry, and std::prev would be invalid.
        auto it = starts.upper_bound(key);
        const std::string want = it == starts.begin() ? "" : std::prev(it)->second;
        ASSERT_EQ(code_at(db, GeoTable::V4, key), want) << key;
    }
}

// A table written byte by byte, independent of the converter: N codes, then (delta, country) records.
struct RawTable {
    std::string codes = "DEFR";
    // Each number is the distance from the previous start, so these records start at 0, 100 and
    // 150. The second number is a country index: 1 is DE, 2 is FR and 0 is none.
    std::vector<std::pair<std::uint64_t, std::uint8_t>> v4{{0, 0}, {100, 1}, {50, 2}};
    std::vector<std::pair<std::uint64_t, std::uint8_t>> v6{{0, 0}};
    std::uint8_t version = 1;
    // When set, these replace the counts written to the table without changing the records or
    // codes, which lets a test make a table that lies about its size.
    std::optional<std::uint32_t> v4_count, v6_count;
    std::optional<std::uint8_t> code_count;

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out{
            'J', 'Q', 'V',     'G',
            'E', 'O', version, code_count.value_or(static_cast<std::uint8_t>(codes.size() / 2))};
        for (char c : codes) out.push_back(static_cast<std::uint8_t>(c));
        const auto put = [&out](const auto& records, std::uint32_t count) {
            // The count takes four bytes, lowest first.
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
            // The binding is a copy, so shifting delta away below leaves the stored records as
            // they were.
            for (auto [delta, country] : records) {
                // Seven bits go out at a time, lowest first, with the top bit set while more
                // follow: 300 becomes 0xac 0x02. The loop tests at its end so that a delta of 0
                // still writes its one byte.
                do {
                    out.push_back(static_cast<std::uint8_t>((delta & 0x7f) | (delta > 0x7f ? 0x80 : 0)));
                    delta >>= 7;
                } while (delta);
                out.push_back(country);
            }
        };
        put(v4, v4_count.value_or(static_cast<std::uint32_t>(v4.size())));
        put(v6, v6_count.value_or(static_cast<std::uint32_t>(v6.size())));
        return out;
    }
};

TEST(CountryTable, AHandWrittenTableReadsAsItsBytesSay) {
    const auto db = GeoDatabase::parse(RawTable{}.bytes());
    ASSERT_TRUE(db) << geo_refusal_text(db.error());
    EXPECT_EQ(db->lookup(GeoTable::V4, 99), 0);
    EXPECT_EQ(db->lookup(GeoTable::V4, 100), 1);
    EXPECT_EQ(db->lookup(GeoTable::V4, 149), 1);
    EXPECT_EQ(db->lookup(GeoTable::V4, 150), 2);
    EXPECT_EQ(db->code(2), "FR");
}

TEST(CountryTable, ATableThatDoesNotCheckOutIsRefusedWholeWithItsReason) {
    // Each change is applied to a fresh, well-formed table, so the refusal can come only from that
    // one change.
    const auto with = [](auto change) {
        RawTable t;
        change(t);
        return t.bytes();
    };
    std::vector<std::uint8_t> trailing = RawTable{}.bytes();
    trailing.push_back(0);
    std::vector<std::uint8_t> bad_magic = RawTable{}.bytes();
    bad_magic[0] = 'X';
    const struct {
        std::string_view what;
        std::vector<std::uint8_t> bytes;
        std::string_view reason;
    } cases[] = {
        {"nothing", {}, "not a country table"},
        {"another magic", bad_magic, "not a country table"},
        {"version 2", with([](RawTable& t) { t.version = 2; }), "version 2 is unknown"},
        {"codes past the end", with([](RawTable& t) { t.code_count = 200; }),
         "the country codes are cut off"},
        {"a count far above the records", with([](RawTable& t) { t.v4_count = 0xffffffffu; }),
         "IPv4: the record count 4294967295 is above the records present"},
        {"a count one above the records", with([](RawTable& t) { t.v6_count = 2; }),
         "IPv6: the record count 2 is above the records present"},
        {"two ranges at one start", with([](RawTable& t) {
             // A delta of 0 puts record 2 at start 5 again, the same as record 1. Records are
             // counted from 0 in the reasons.
             t.v4 = {{0, 0}, {5, 1}, {0, 2}};
         }),
         "IPv4: a range overlapping the one before at record 2"},
        {"an IPv4 start past 2^32", with([](RawTable& t) {
             // 0x100000000 is one above 0xffffffff, the last IPv4 key.
             t.v4 = {{0, 0}, {0x100000000, 1}};
         }),
         "IPv4: a start past the key space at record 1"},
        {"an IPv6 start past 2^64", with([](RawTable& t) {
             // Record 1 sits on the very last key and is accepted. Adding 1 more would wrap round
             // to 0 in 64 bits, so the reader has to notice the overflow rather than compare the
             // sum.
             t.v6 = {{0, 0}, {0xffffffffffffffff, 1}, {1, 2}};
         }),
         "IPv6: a start past the key space at record 2"},
        {"bytes after the IPv6 list", trailing, "1 bytes after the IPv6 ranges"},
    };
    for (const auto& c : cases) {
        const auto db = GeoDatabase::parse(c.bytes);
        ASSERT_FALSE(db) << c.what;
        EXPECT_EQ(geo_refusal_text(db.error()), c.reason) << c.what;
    }
}

TEST(CountryTable, EveryCutOffTableAndAnOverlongStartAreRefused) {
    const std::vector<std::uint8_t> whole = table_bytes(kV4, kV6);
    ASSERT_TRUE(GeoDatabase::parse(whole));
    // Every proper prefix is tried, the empty one included, so a cut in any field must be noticed.
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(GeoDatabase::parse({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)}))
            << n;
    // The bytes are the header with version 1 and no codes, then an IPv4 count of 1.
    std::vector<std::uint8_t> overlong{'J', 'Q', 'V', 'G', 'E', 'O', 1, 0, 1, 0, 0, 0};
    // Ten continuation bytes already carry 70 bits, more than a 64-bit start can need. The value
    // is still 0, so it is the length alone that must be refused.
    for (int i = 0; i < 10; ++i) overlong.push_back(0x80);
    // The first byte ends the start, the second is the country, and the last four are an IPv6
    // count of 0, so nothing else in the table is wrong.
    overlong.insert(overlong.end(), {0x00, 0, 0, 0, 0, 0});
    const auto db = GeoDatabase::parse(overlong);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), (GeoRefusal{GeoFault::StartCutOff, GeoTable::V4, 0, 0}));
    EXPECT_EQ(geo_refusal_text(db.error()), "IPv4: a cut-off or overlong start at record 0");
}

TEST(CountryTable, RandomAndDamagedBytesNeverCrashAndNeverGiveACodeOutsideTheTable) {
    std::mt19937 rng(17);
    const std::vector<std::uint8_t> whole = table_bytes(kV4, kV6);
    const std::string good(whole.begin(), whole.end());
    int read = 0;
    for (int i = 0; i < 3000; ++i) {
        // Odd rounds damage a good table; even ones put random bytes behind a valid magic and
        // version, so that they reach the checks after the header.
        std::string input =
            i % 2 ? kzo::testing::damaged(rng, good) : "JQVGEO\x01" + kzo::testing::random_input(rng, 300);
        const auto db = GeoDatabase::parse({input.begin(), input.end()});
        if (!db) continue;
        ++read;
        for (int k = 0; k < 50; ++k) {
            const std::uint8_t index = db->lookup(k % 2 ? GeoTable::V4 : GeoTable::V6, rng());
            // A damaged country byte may yield an index above the count; code() must then answer
            // none instead of reading past the codes.
            if (index > db->code_count()) {
                EXPECT_FALSE(db->code(index));
            }
        }
    }
    // Without this check the test would pass even if every input were refused and no look-up ever
    // ran.
    EXPECT_GT(read, 0) << "some damaged tables still read (a changed country byte)";
}

TEST(CountryTable, TheLoaderRefusesWhatIsNoXzAndReadsWhatTheConverterCompressed) {
    const std::uint8_t junk[] = {1, 2, 3, 4, 5};
    const auto bad = load_geo_database(junk);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), GeoRefusal{GeoFault::NotXz});
    EXPECT_EQ(geo_refusal_text(bad.error()), "the XZ data does not decompress");
    const auto xz = convert::xz_compress(table_bytes(kV4, kV6));
    ASSERT_TRUE(xz);
    // The cut is made on a copy, because the whole data is loaded further down.
    auto cut = *xz;
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(load_geo_database(cut));
    const auto db = load_geo_database(*xz);
    ASSERT_TRUE(db) << geo_refusal_text(db.error());
    EXPECT_EQ(testing::code_at(*db, GeoTable::V4, 134744072), "US");
}

// Comment and blank lines count towards the line number, so it matches what an editor shows.
// 4294967296 is 2^32, the first value too large for IPv4.
TEST(CountryDataReader, ALineItCannotReadIsRefusedWithItsNumber) {
    const struct {
        std::string_view text;
        convert::Family family;
        std::string_view reason;
    } cases[] = {
        {"# note\n1,2\n", convert::Family::V4, "line 2: not \"first,last,code\""},
        {"1,2,DE,x\n", convert::Family::V4, "line 1: not \"first,last,code\""},
        {"1,x,DE\n", convert::Family::V4, "line 1: an address that does not read"},
        {"1,4294967296,DE\n", convert::Family::V4, "line 1: an address that does not read"},
        {"-1,4,DE\n", convert::Family::V4, "line 1: an address that does not read"},
        {"9,4,DE\n", convert::Family::V4, "line 1: a range that ends before it starts"},
        {"1,4,de\n", convert::Family::V4, "line 1: a country code that is not two letters"},
        {"1,4,DEU\n", convert::Family::V4, "line 1: a country code that is not two letters"},
        {"1.2.3.4,::1,DE\n", convert::Family::V6, "line 1: an address that does not read"},
        {"\n\n2001::,2000::,DE\n", convert::Family::V6, "line 3: a range that ends before it starts"},
    };
    for (const auto& c : cases) {
        const auto got = convert::read_ranges(c.text, c.family);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error(), c.reason) << c.text;
    }
    const auto crlf = convert::read_ranges("1,4,DE\r\n5,9,??\r\n", convert::Family::V4);
    ASSERT_TRUE(crlf);
    EXPECT_EQ(crlf->size(), 2u);
}

TEST(CountryDataReader, RandomTextIsReadOrRefusedNeverCrashes) {
    std::mt19937 rng(3);
    const std::string good(kV4);
    for (int i = 0; i < 3000; ++i) {
        const std::string input =
            i % 2 ? kzo::testing::damaged(rng, good) : kzo::testing::random_input(rng, 200);
        for (auto family : {convert::Family::V4, convert::Family::V6}) {
            const auto ranges = convert::read_ranges(input, family);
            if (!ranges) continue;
            // Text that reads may still fail to convert, which is allowed; what must hold is that
            // a table the converter does make is accepted by the reader.
            const auto table = convert::build_table(*ranges, {});
            if (table) {
                EXPECT_TRUE(GeoDatabase::parse(*table)) << "what converts always reads";
            }
        }
    }
}

TEST(CountryDataReader, MoreThan255CodesCannotBeIndexed) {
    std::string text;
    // Letter and digit give 260 different codes, A0 to Z9: i = 137 writes "1370,1371,N7". The
    // ranges lie apart, so the number of codes is the only obstacle.
    for (int i = 0; i < 26 * 10; ++i)
        text += std::to_string(i * 10) + "," + std::to_string(i * 10 + 1) + "," +
                static_cast<char>('A' + i / 10) + static_cast<char>('0' + i % 10) + "\n";
    const auto ranges = convert::read_ranges(text, convert::Family::V4);
    ASSERT_TRUE(ranges);
    // A country index is one byte with 0 taken for none, which leaves 255. Reading the lines
    // succeeds; the limit applies when the table is built.
    const auto table = convert::build_table(*ranges, {});
    ASSERT_FALSE(table);
    EXPECT_EQ(table.error(), "260 country codes, at most 255 fit");
}

}  // namespace
}  // namespace kzo::geo

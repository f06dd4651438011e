#pragma once
// Small country tables made by the converter from lines in the packaged data's own form.

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <vector>

#include "app/core/view/geo/convert/geo_convert.hpp"
#include "app/core/view/geo/geo_database.hpp"

namespace kzo::geo::testing {

template <class T>
std::string why(const std::expected<T, std::string>& e) {
    return e ? std::string() : e.error();
}

// The uncompressed table of the two files' texts; fails the test when they do not convert.
inline std::vector<std::uint8_t> table_bytes(std::string_view v4_text, std::string_view v6_text) {
    const auto v4 = convert::read_ranges(v4_text, convert::Family::V4);
    const auto v6 = convert::read_ranges(v6_text, convert::Family::V6);
    EXPECT_TRUE(v4.has_value()) << why(v4);
    EXPECT_TRUE(v6.has_value()) << why(v6);
    if (!v4 || !v6) return {};
    auto bytes = convert::build_table(*v4, *v6);
    EXPECT_TRUE(bytes.has_value()) << why(bytes);
    return bytes.value_or(std::vector<std::uint8_t>{});
}

inline GeoDatabase fixture_table(std::string_view v4_text, std::string_view v6_text) {
    auto db = GeoDatabase::parse(table_bytes(v4_text, v6_text));
    EXPECT_TRUE(db.has_value()) << (db ? std::string() : geo_refusal_text(db.error()));
    return db ? std::move(*db) : *GeoDatabase::parse(table_bytes("", ""));
}

// The code a key gives, "" for none.
inline std::string code_at(const GeoDatabase& db, GeoTable table, std::uint64_t key) {
    return std::string(db.code(db.lookup(table, key)).value_or(""));
}

}  // namespace kzo::geo::testing

// Build step: `geo_converter <geoip> <geoip6> <out.cpp> <codes.txt> [<out.xz>]` reads the packaged IPv4
// and IPv6 country data and writes the source that embeds the compressed table, the table's codes in lower
// case one a line (the order of the flag sheet) and, when asked, the compressed table itself.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/core/view/geo/convert/geo_convert.hpp"
#include "app/core/view/geo/geo_database.hpp"

namespace {

bool read_file(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

bool write_file(const char* path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

int fail(const std::string& why) {
    std::fprintf(stderr, "geo_converter: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kzo::geo;
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: geo_converter geoip geoip6 out.cpp codes.txt [out.xz]\n");
        return 2;
    }
    std::string v4_text, v6_text;
    if (!read_file(argv[1], v4_text)) return fail(std::string("cannot read ") + argv[1]);
    if (!read_file(argv[2], v6_text)) return fail(std::string("cannot read ") + argv[2]);
    const auto v4 = convert::read_ranges(v4_text, convert::Family::V4);
    if (!v4) return fail(std::string(argv[1]) + ": " + v4.error());
    const auto v6 = convert::read_ranges(v6_text, convert::Family::V6);
    if (!v6) return fail(std::string(argv[2]) + ": " + v6.error());
    const auto table = convert::build_table(*v4, *v6);
    if (!table) return fail(table.error());
    // The program refuses a table that does not check out; so does its build.
    const auto checked = GeoDatabase::parse(*table);
    if (!checked) return fail("the table made does not check out: " + geo_refusal_text(checked.error()));
    const auto xz = convert::xz_compress(*table);
    if (!xz) return fail(xz.error());
    const auto table_codes = convert::table_codes(*v4, *v6);
    std::string codes;
    for (const std::string& code : *table_codes)
        codes += std::string{static_cast<char>(code[0] | 0x20), static_cast<char>(code[1] | 0x20), '\n'};
    if (!write_file(argv[3], convert::embedded_source(*xz)))
        return fail(std::string("cannot write ") + argv[3]);
    if (!write_file(argv[4], codes)) return fail(std::string("cannot write ") + argv[4]);
    if (argc == 6 && !write_file(argv[5], {reinterpret_cast<const char*>(xz->data()), xz->size()}))
        return fail(std::string("cannot write ") + argv[5]);
    std::printf("geo_converter: %zu codes, %zu IPv4 and %zu IPv6 records, %zu bytes, %zu compressed\n",
                checked->code_count(), checked->record_count(GeoTable::V4),
                checked->record_count(GeoTable::V6), table->size(), xz->size());
    return 0;
}

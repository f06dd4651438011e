/*
 * Builds a ZIP archive in memory as one string. The main loop visits the items once, appending
 * each local header and body to the output while collecting the matching directory entry in a
 * second string. That directory follows the last body, and the end records close the archive. Both
 * headers of an item draw on the same computed facts, so they differ only where the item or the
 * ZIP64 option makes them. All numbers go through append-only helpers that write little-endian.
 */
#include "extract/tests/zip_writer.hpp"

#include <zlib.h>

namespace kzo::extract::testing {

// Low byte first; higher bits are dropped silently, so 0x12345 is written as the bytes 45 23.
void put16(std::string& out, std::uint64_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, std::uint64_t v) {
    put16(out, v & 0xFFFF);
    put16(out, (v >> 16) & 0xFFFF);
}
void put64(std::string& out, std::uint64_t v) {
    put32(out, v & 0xFFFFFFFF);
    put32(out, v >> 32);
}

std::string raw_deflate(const std::string& data) {
    z_stream z{};
    // Negative window bits make zlib emit a bare deflate stream without its own header and
    // trailer, which is the form ZIP method 8 stores.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The buffer holds the worst case, so the single Z_FINISH call below can write everything
    // without a loop.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::uint32_t crc_of(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

namespace {

constexpr std::uint64_t kFull32 = 0xFFFFFFFF;

// What the local header and the table entry of one item share.
struct ItemFacts {
    std::uint64_t offset;  // of the local header
    std::string body;      // the stored bytes
    std::uint32_t crc;
    std::uint16_t method;
    std::uint64_t size;  // as the table gives it
};

ItemFacts facts_of(const WriterItem& item, std::uint64_t offset) {
    // The CRC covers the unpacked data even when the body is deflated. A method override changes
    // only the number written, not how the body is packed.
    return ItemFacts{offset, item.deflate ? raw_deflate(item.data) : item.data,
                     item.crc.value_or(crc_of(item.data)), item.method.value_or(item.deflate ? 8 : 0),
                     item.table_size.value_or(item.data.size())};
}

void put_local_entry(std::string& out, const WriterItem& item, const ItemFacts& f,
                     const WriterOptions& options) {
    const std::string local_name = item.local_name.value_or(item.name);
    put32(out, 0x04034b50);
    put16(out, options.zip64 ? 45 : 20);
    put16(out, item.flags);
    put16(out, item.local_method.value_or(f.method));
    put16(out, 0);
    put16(out, 0);
    put32(out, f.crc);
    put32(out, f.body.size());
    // The local header keeps the real unpacked size; a false table_size shows up in the directory
    // entry alone.
    put32(out, item.data.size());
    put16(out, local_name.size());
    put16(out, item.local_extra_length.value_or(item.local_extra.size()));
    out += local_name + item.local_extra + f.body;
}

void put_central_entry(std::string& central, const WriterItem& item, const ItemFacts& f,
                       const WriterOptions& options) {
    std::string extra;
    if (options.zip64) {
        put16(extra, 0x0001);
        put16(extra, 24);
        // The format fixes this order: unpacked size, packed size, offset. Three 8-byte values
        // make the 24 announced above.
        put64(extra, f.size);
        put64(extra, f.body.size());
        put64(extra, f.offset);
    }
    put32(central, 0x02014b50);
    put16(central, item.made_by);
    put16(central, options.zip64 ? 45 : 20);
    put16(central, item.flags);
    put16(central, f.method);
    put16(central, 0x6000);  // 12:00
    put16(central, 0x5821);  // 2024-01-01
    put32(central, f.crc);
    put32(central, options.zip64 ? kFull32 : f.body.size());
    put32(central, options.zip64 ? kFull32 : f.size);
    put16(central, item.name.size());
    put16(central, extra.size());
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, item.external);
    put32(central, options.zip64 ? kFull32 : f.offset);
    central += item.name + extra;
}

void put_zip64_end_records(std::string& out, std::uint64_t entries, std::uint64_t directory_size,
                           std::uint64_t directory_offset) {
    // Taken before the first byte of the record, because the locator written after it must point
    // back here.
    const std::uint64_t record_offset = out.size();
    put32(out, 0x06064b50);
    // Counts the bytes after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, entries);
    put64(out, entries);
    put64(out, directory_size);
    put64(out, directory_offset);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, record_offset);
    put32(out, 1);
}

void put_end_record(std::string& out, std::uint64_t entries, std::uint64_t directory_size,
                    std::uint64_t directory_offset, const WriterOptions& options) {
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // Saturated fields send a reader to the ZIP64 records for the real values.
    put16(out, options.zip64 ? 0xFFFF : entries);
    put16(out, options.zip64 ? 0xFFFF : entries);
    put32(out, options.zip64 ? kFull32 : directory_size);
    put32(out, options.zip64 ? kFull32 : directory_offset);
    put16(out, options.comment.size());
    out += options.comment;
}

}  // namespace

std::string write_zip(const std::vector<WriterItem>& items, const WriterOptions& options) {
    std::string out;
    std::string central;
    for (const auto& item : items) {
        // The offset must be read before the local header is appended, as the directory entry
        // points at the header's first byte.
        const ItemFacts facts = facts_of(item, out.size());
        put_local_entry(out, item, facts, options);
        put_central_entry(central, item, facts, options);
    }
    const std::uint64_t directory_offset = out.size();
    out += central;
    if (options.zip64) put_zip64_end_records(out, items.size(), central.size(), directory_offset);
    put_end_record(out, items.size(), central.size(), directory_offset, options);
    return out;
}

}  // namespace kzo::extract::testing

/*
 * Decodes a ZIP's own records from byte views the caller has already loaded, with no I/O and no
 * state kept between calls. find_end_record scans backwards for the end record, and the offset it
 * returns goes to read_end_record; a ZIP64 locator, if it saw one, lies kZip64LocatorBytes before
 * that offset. read_central_header then walks the directory, each result's next serving as the
 * following pos. Integers are read through zip_le, which checks no bounds, so a length check must
 * come first.
 */
#include "extract/zip_records.hpp"

#include <array>

#include "engine/failure/records.hpp"
#include "platform/text/text.hpp"

namespace kzo::extract {

namespace {

// The signatures are written as the values zip_le returns for their four bytes, so they compare
// directly on a machine of either byte order.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kLocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// A field holding its maximum is saturated: the real value is in the ZIP64 data, so the maximum
// must not be used as a size or position.
constexpr std::uint64_t kFull32 = 0xFFFFFFFF;
constexpr std::uint64_t kFull16 = 0xFFFF;

std::unexpected<engine::ZipFault> damaged(std::string_view text) {
    return std::unexpected(engine::ZipFault{engine::ZipFaultKind::Damaged, std::string(text), 0});
}

// Code points of bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Position i of tail is total - tail.size() + i in the whole, so total must not be below
// tail.size(). With total 1000, a tail of 100 and i 78, the record stands at 978: an empty comment
// fits, as 78 + 22 + 0 = 100, and so does a directory of 78 bytes at 900, as it ends at 978.
bool accepted(std::string_view tail, std::uint64_t total, std::size_t i, bool locator, EndRecordRule rule) {
    const bool comment_fits = i + kEndRecordBytes + zip_le(tail, i + 20, 2) == tail.size();
    if (rule == EndRecordRule::CommentAtEnd) return comment_fits;
    const std::uint64_t size = zip_le(tail, i + 12, 4);
    const std::uint64_t offset = zip_le(tail, i + 16, 4);
    const bool directory_fits = offset != kFull32 && offset + size == total - tail.size() + i;
    return locator || comment_fits || directory_fits;
}

struct ExtraFields {
    std::optional<std::string_view> zip64;
    bool aes = false;
};

// The extra field's blocks up to the first that does not fit: the first ZIP64 block and the AES mark.
ExtraFields walk_extra(std::string_view extra) {
    ExtraFields out;
    for (std::size_t x = 0; x + 4 <= extra.size();) {
        const std::uint64_t id = zip_le(extra, x, 2);
        const std::size_t data = zip_le(extra, x + 2, 2);
        // A block claiming more bytes than remain ends the walk, but what was found before it
        // still counts.
        if (x + 4 + data > extra.size()) break;
        if (id == 0x0001 && !out.zip64) out.zip64 = extra.substr(x + 4, data);
        if (id == 0x9901) out.aes = true;
        x += 4 + data;
    }
    return out;
}

// Replaces the saturated sizes, offset and disk by the ZIP64 field's values, in their order.
std::expected<void, engine::ZipFault> widen_to_zip64(CentralHeader& h, const ExtraFields& extra,
                                                     bool required) {
    if (h.size != kFull32 && h.compressed_size != kFull32 && h.header_offset != kFull32 && h.disk != kFull16)
        return {};
    if (!extra.zip64) {
        h.zip64_whole = false;
        if (required) return damaged("a ZIP64 entry has no ZIP64 field");
        return {};
    }
    const std::string_view field = *extra.zip64;
    std::size_t p = 0;
    // The field stores only the values saturated in the header, so p moves only when one is read.
    // If header_offset alone is saturated, its 8 bytes are at 0; if size is too, they are at 8.
    // The calls below must keep this order.
    auto take = [&](std::uint64_t& value, std::uint64_t saturated, std::size_t width) {
        if (value != saturated) return true;
        if (p + width > field.size()) return false;
        value = zip_le(field, p, width);
        p += width;
        return true;
    };
    if (!take(h.size, kFull32, 8) || !take(h.compressed_size, kFull32, 8) ||
        !take(h.header_offset, kFull32, 8) || !take(h.disk, kFull16, 4)) {
        // Values taken before the cut stay widened; the one that failed and those after it keep
        // what the header held.
        h.zip64_whole = false;
        if (required) return damaged("a ZIP64 field is cut short");
    }
    return {};
}

}  // namespace

// The cast to unsigned char keeps a negative char from being sign-extended into the upper bits.
// Bytes 0x34 0x12 with width 2 give 0x34 | 0x12 << 8 = 0x1234. The width must not exceed 8.
std::uint64_t zip_le(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < width; ++k)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
    return v;
}

std::optional<EndRecordFind> find_end_record(std::string_view tail, std::uint64_t total, EndRecordRule rule) {
    if (tail.size() < kEndRecordBytes) return std::nullopt;
    // For 100 bytes i runs from 78 down to 0; decrementing in the condition lets the unsigned
    // index reach 0. A signature inside the comment is met before the real record, and the scan
    // goes on if accepted turns it down.
    for (std::size_t i = tail.size() - kEndRecordBytes + 1; i-- > 0;) {
        if (zip_le(tail, i, 4) != kEndSignature) continue;
        const bool locator =
            i >= kZip64LocatorBytes && zip_le(tail, i - kZip64LocatorBytes, 4) == kLocatorSignature;
        if (accepted(tail, total, i, locator, rule)) return EndRecordFind{i, locator};
    }
    return std::nullopt;
}

EndRecord read_end_record(std::string_view bytes, std::size_t at) {
    return EndRecord{zip_le(bytes, at + 4, 2),  zip_le(bytes, at + 6, 2),  zip_le(bytes, at + 8, 2),
                     zip_le(bytes, at + 10, 2), zip_le(bytes, at + 12, 4), zip_le(bytes, at + 16, 4)};
}

// The signature is not checked here; find_end_record has already compared it when it reports
// zip64_locator.
Zip64Locator read_zip64_locator(std::string_view bytes, std::size_t at) {
    return Zip64Locator{zip_le(bytes, at + 4, 4), zip_le(bytes, at + 8, 8), zip_le(bytes, at + 16, 4)};
}

// The record must start at the first byte. The last field ends at 48 + 8 = 56, so the one size
// check covers each read.
std::optional<EndRecord> read_zip64_end_record_fields(std::string_view bytes) {
    if (bytes.size() < kZip64EndRecordBytes || zip_le(bytes, 0, 4) != kZip64EndSignature) return std::nullopt;
    return EndRecord{zip_le(bytes, 16, 4), zip_le(bytes, 20, 4), zip_le(bytes, 24, 8),
                     zip_le(bytes, 32, 8), zip_le(bytes, 40, 8), zip_le(bytes, 48, 8)};
}

std::expected<CentralHeader, engine::ZipFault> read_central_header(std::string_view directory,
                                                                   std::uint64_t pos, std::size_t max_name,
                                                                   bool zip64_required) {
    const std::uint64_t length = directory.size();
    // pos is compared first because length - pos would wrap around for a pos beyond the end.
    if (pos > length || length - pos < kCentralHeaderBytes) return damaged("the table is cut short");
    const auto at = static_cast<std::size_t>(pos);
    if (zip_le(directory, at, 4) != kCentralSignature)
        return damaged("an entry of the table has no signature");
    const std::size_t name_length = zip_le(directory, at + 28, 2);
    const std::size_t extra_length = zip_le(directory, at + 30, 2);
    const std::size_t comment_length = zip_le(directory, at + 32, 2);
    if (name_length > max_name) return damaged("a name is too long");
    CentralHeader h;
    // At pos 0, a name of 8 bytes, an extra field of 20 and no comment give 46 + 8 + 20 = 74. Once
    // next is known to lie within the directory, the slices taken below do too.
    h.next = pos + kCentralHeaderBytes + name_length + extra_length + comment_length;
    if (h.next > length) return damaged("the table is cut short");
    h.made_by = static_cast<std::uint16_t>(zip_le(directory, at + 4, 2));
    h.flags = static_cast<std::uint16_t>(zip_le(directory, at + 8, 2));
    h.method = static_cast<std::uint16_t>(zip_le(directory, at + 10, 2));
    h.time = static_cast<std::uint16_t>(zip_le(directory, at + 12, 2));
    h.date = static_cast<std::uint16_t>(zip_le(directory, at + 14, 2));
    h.crc32 = static_cast<std::uint32_t>(zip_le(directory, at + 16, 4));
    h.compressed_size = zip_le(directory, at + 20, 4);
    h.size = zip_le(directory, at + 24, 4);
    h.disk = zip_le(directory, at + 34, 2);
    h.external_attributes = static_cast<std::uint32_t>(zip_le(directory, at + 38, 4));
    h.header_offset = zip_le(directory, at + 42, 4);
    h.raw_name = std::string(directory.substr(at + kCentralHeaderBytes, name_length));
    const ExtraFields extra =
        walk_extra(directory.substr(at + kCentralHeaderBytes + name_length, extra_length));
    h.aes = extra.aes;
    if (auto widened = widen_to_zip64(h, extra, zip64_required); !widened)
        return std::unexpected(widened.error());
    return h;
}

std::optional<LocalHeader> read_local_header(std::string_view bytes) {
    if (bytes.size() < kLocalHeaderBytes || zip_le(bytes, 0, 4) != kLocalSignature) return std::nullopt;
    return LocalHeader{static_cast<std::uint16_t>(zip_le(bytes, 8, 2)), zip_le(bytes, 26, 2),
                       zip_le(bytes, 28, 2)};
}

// Bytes below 0x80 are copied unchanged; the others index the table from 0x80, so 0x81 takes entry
// 1, U+00FC, and grows to two bytes of UTF-8.
std::string decode_cp437(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out.push_back(c);
        else
            platform::append_utf8(out, kCp437High[b - 0x80]);
    }
    return out;
}

}  // namespace kzo::extract

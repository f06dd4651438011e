/*
 * Turns the last bytes of a ZIP archive, and then its central directory, into a checked list of
 * entries. check_zip64_locator finds the end record and gives either a ClassicPlace or a
 * Zip64Place; the second needs one more step, read_zip64_end_record, which also ends in a
 * ClassicPlace. parse_zip_directory then takes that place with the bytes it describes. The caller
 * has to supply the right bytes between the steps, because nothing here reads from the archive
 * itself. Nothing is kept between calls, and a refusal comes back as a ZipFault inside
 * std::unexpected.
 */
#include "extract/remote_zip_toc.hpp"

#include <algorithm>
#include <limits>

#include "extract/zip_directory.hpp"
#include "platform/text/text.hpp"

namespace kzo::extract {

namespace {

// Signatures are written as le() returns them: the bytes 50 4B 05 06 in the archive read as
// 0x06054b50.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kLocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
// These sizes cover only the fixed part of each record; names, extra fields and comments come on
// top.
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kLocatorBytes = 20;
constexpr std::size_t kCentralHeaderBytes = 46;
constexpr std::uint64_t kLocalHeaderBytes = 30;

// Reads a little-endian number of up to 8 bytes. There is no bounds check, so the caller must have
// proved that at + width lies within d.
std::uint64_t le(std::string_view d, std::size_t at, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < width; ++k)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(d[at + k])) << (8 * k);
    return v;
}

// a + b, false when it wraps.
bool add(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
    // The test comes before the sum because unsigned addition wraps silently. On false, out keeps
    // its old value.
    if (a > std::numeric_limits<std::uint64_t>::max() - b) return false;
    out = a + b;
    return true;
}

std::unexpected<ZipFault> fault(ZipFaultKind kind) {
    return std::unexpected(zip_fault(kind));
}
std::unexpected<ZipFault> damaged(std::string_view text) {
    return std::unexpected(zip_damaged(text));
}

bool all_ascii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Plain ASCII reads the same in both encodings, so CP437 is used only when the flag is off and a
// high byte occurs. Backslashes are turned after decoding, so that is_listed and the folder test
// see a single kind of separator.
std::string decode_name(std::string_view raw, bool utf8_flag) {
    std::string name = utf8_flag || all_ascii(raw) ? platform::lossy_utf8(raw) : decode_cp437(raw);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Decides whether an entry may appear in the list. One trailing slash is the mark of a folder and
// is ignored; after that every part between slashes must pass. "docs/a.txt" passes, while
// "/etc/x", "a//b", "../x" and "c:/x" are refused.
bool is_listed(std::string_view name) {
    if (!name.empty() && name.back() == '/') name.remove_suffix(1);
    if (name.empty() || name.front() == '/') return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::string_view part =
            name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.find(':') != std::string_view::npos || !is_safe_name_part(part)) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// The stretch of the archive one entry occupies. Skipped entries get one too, so that the overlap
// check covers the whole table; index means something only when listed is true.
struct Span {
    std::uint64_t header_offset = 0;
    std::uint64_t data_end = 0;
    bool listed = false;
    std::size_t index = 0;
};

}  // namespace

ZipFault zip_fault(ZipFaultKind kind) {
    return ZipFault{kind, {}, 0};
}
ZipFault zip_damaged(std::string_view text) {
    return ZipFault{ZipFaultKind::Damaged, std::string(text), 0};
}
ZipFault zip_mismatch(std::string_view text) {
    return ZipFault{ZipFaultKind::Mismatch, std::string(text), 0};
}
ZipFault zip_method(std::uint16_t method) {
    return ZipFault{ZipFaultKind::Method, {}, method};
}

bool is_safe_name_part(std::string_view part) {
    // The trimmed copy serves only the emptiness test, which refuses "." and "..". A name such as
    // "a." still passes, and the loop below looks at the untrimmed part.
    std::string_view trimmed = part;
    while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' ')) trimmed.remove_suffix(1);
    if (trimmed.empty()) return false;
    for (std::size_t i = 0; i < part.size();) {
        const auto cp = platform::next_code_point(part, i);
        if (cp.value == '/' || cp.value == '\\') return false;
        if (cp.value <= 0x1F || (cp.value >= 0x7F && cp.value <= 0x9F)) return false;
        i += cp.length;
    }
    return true;
}

std::expected<DirectoryPlace, ZipFault> check_zip64_locator(std::string_view tail, std::uint64_t tail_start,
                                                            std::uint64_t archive_size) {
    std::uint64_t tail_end = 0;
    // The tail has to reach exactly to the archive's last byte, since the comment test below
    // measures up to its end. The size test also keeps the subtraction in the loop from wrapping.
    if (tail.size() < kEndRecordBytes || !add(tail_start, tail.size(), tail_end) ||
        tail_end != archive_size) {
        return fault(ZipFaultKind::NotZip);
    }
    const std::size_t length = tail.size();
    std::optional<std::size_t> found;
    // Searches backwards from the last position where a whole record fits. Writing p-- > 0 lets
    // position 0 be tried without the unsigned counter wrapping.
    for (std::size_t p = length - kEndRecordBytes + 1; p-- > 0;) {
        // The signature can also turn up inside other data, so the stored comment length must
        // account for every byte left. In a tail of 100 bytes, a record at 70 needs a comment
        // length of 8.
        if (le(tail, p, 4) == kEndSignature && le(tail, p + 20, 2) == length - p - kEndRecordBytes) {
            found = p;
            break;
        }
    }
    if (!found) return fault(ZipFaultKind::NotZip);
    const std::size_t p = *found;

    // A ZIP64 locator sits directly before the end record. When it is there, the classic fields
    // are not looked at, as they may hold only saturated values.
    if (p >= kLocatorBytes && le(tail, p - kLocatorBytes, 4) == kLocatorSignature) {
        const std::size_t at = p - kLocatorBytes;
        const std::uint64_t record_disk = le(tail, at + 4, 4);
        const std::uint64_t record_offset = le(tail, at + 8, 8);
        const std::uint64_t disks = le(tail, at + 16, 4);
        if (record_disk != 0 || disks > 1) return fault(ZipFaultKind::Spanned);
        // Positions in the tail become archive offsets by adding tail_start. This cannot wrap,
        // because tail_start plus the full tail length was checked above.
        const std::uint64_t locator_offset = tail_start + at;
        std::uint64_t record_end = 0;
        // The offset is a raw 64-bit value from the archive, hence the checked sum. The record's
        // 56 bytes may touch the locator but not run into it.
        if (!add(record_offset, kZip64EndRecordBytes, record_end) || record_end > locator_offset) {
            return damaged("the ZIP64 record isn't before its locator");
        }
        return Zip64Place{record_offset, locator_offset};
    }

    const std::uint64_t this_disk = le(tail, p + 4, 2);
    const std::uint64_t directory_disk = le(tail, p + 6, 2);
    const std::uint64_t disk_entries = le(tail, p + 8, 2);
    const std::uint64_t entries = le(tail, p + 10, 2);
    const std::uint64_t size = le(tail, p + 12, 4);
    const std::uint64_t offset = le(tail, p + 16, 4);
    // An archive in one piece has disk number 0 throughout and as many entries on this disk as in
    // total.
    if (this_disk != 0 || directory_disk != 0 || disk_entries != entries) return fault(ZipFaultKind::Spanned);
    if (size > kMaxZipDirectoryBytes) return fault(ZipFaultKind::TooBig);
    // Both values come from 32-bit fields, so their 64-bit sum cannot wrap. The table may end
    // before the end record, but not beyond its start.
    if (offset + size > tail_start + p) return damaged("the table lies outside the archive");
    // Each entry takes at least its 46 fixed bytes, so 3 entries need a table of 138 bytes or
    // more.
    if (entries * kCentralHeaderBytes > size) return damaged("the table is too small for its entries");
    return ClassicPlace{offset, size, entries};
}

std::expected<ClassicPlace, ZipFault> read_zip64_end_record(std::string_view bytes,
                                                            std::uint64_t locator_offset,
                                                            std::uint64_t record_offset) {
    // The length test must come first: the reads below go up to byte 55 without checks of their
    // own.
    if (bytes.size() < kZip64EndRecordBytes || le(bytes, 0, 4) != kZip64EndSignature) {
        return damaged("no ZIP64 record where its locator says");
    }
    if (le(bytes, 16, 4) != 0 || le(bytes, 20, 4) != 0) return fault(ZipFaultKind::Spanned);
    const std::uint64_t disk_entries = le(bytes, 24, 8);
    const std::uint64_t entries = le(bytes, 32, 8);
    const std::uint64_t size = le(bytes, 40, 8);
    const std::uint64_t offset = le(bytes, 48, 8);
    if (disk_entries != entries) return fault(ZipFaultKind::Spanned);
    std::uint64_t record_end = 0;
    if (!add(record_offset, kZip64EndRecordBytes, record_end) || record_end > locator_offset) {
        return damaged("the ZIP64 record isn't before its locator");
    }
    // These caps must stay ahead of the multiplication below: with at most 100000 entries the
    // product is at most 4600000, whereas an unchecked 64-bit count could wrap it to a small
    // number.
    if (size > kMaxZipDirectoryBytes || entries > kMaxZipEntries) return fault(ZipFaultKind::TooBig);
    std::uint64_t directory_end = 0;
    // Unlike in the classic record, offset is a full 64-bit value here, so the sum goes through
    // add. The table has to end by the start of the ZIP64 record.
    if (!add(offset, size, directory_end) || directory_end > record_offset) {
        return damaged("the table lies outside the archive");
    }
    if (entries * kCentralHeaderBytes > size) return damaged("the table is too small for its entries");
    return ClassicPlace{offset, size, entries};
}

namespace {

// The ZIP64 extra field (id 1) among an entry's extra fields.
std::optional<std::string_view> zip64_field(std::string_view extra) {
    // Each extra field is a 2-byte id, a 2-byte length and its data, so a field with 9 bytes of
    // data moves x on by 13. A field that claims more than is left ends the search.
    for (std::size_t x = 0; x + 4 <= extra.size();) {
        const std::uint64_t id = le(extra, x, 2);
        const std::size_t data = le(extra, x + 2, 2);
        if (x + 4 + data > extra.size()) break;
        if (id == 0x0001) return extra.substr(x + 4, data);
        x += 4 + data;
    }
    return std::nullopt;
}

// Replaces the saturated 32-bit sizes, offset and disk of an entry by their ZIP64 values.
std::expected<void, ZipFault> widen_to_zip64(ZipEntry& e, std::uint64_t& disk, std::string_view extra) {
    constexpr std::uint64_t kFull32 = 0xFFFFFFFF;
    // The extra field matters only if at least one value is saturated; otherwise the entry is
    // complete as it stands.
    if (e.size != kFull32 && e.compressed_size != kFull32 && e.header_offset != kFull32 && disk != 0xFFFF)
        return {};
    auto field = zip64_field(extra);
    if (!field) return damaged("a ZIP64 entry has no ZIP64 field");
    std::size_t p = 0;
    // Takes the next value from the field only if the header's own value is saturated, since the
    // field stores just those. If header_offset alone is saturated, it is read from bytes 0 to 7,
    // not from byte 16.
    auto take = [&](std::uint64_t& value, std::uint64_t saturated, std::size_t width) {
        if (value != saturated) return true;
        if (p + width > field->size()) return false;
        value = le(*field, p, width);
        p += width;
        return true;
    };
    // The chain runs left to right, and that order is the field's layout: size comes before
    // compressed_size, the reverse of the central header. Swapping the calls would exchange the
    // two values.
    if (!take(e.size, kFull32, 8) || !take(e.compressed_size, kFull32, 8) ||
        !take(e.header_offset, kFull32, 8) || !take(disk, 0xFFFF, 4)) {
        return damaged("a ZIP64 field is cut short");
    }
    return {};
}

struct CentralEntry {
    ZipEntry entry;
    std::uint64_t data_end = 0;  // where the entry's compressed data ends
    std::uint64_t next = 0;      // where the next table entry starts
};

// The table entry at pos; its data must lie before the table.
std::expected<CentralEntry, ZipFault> read_central_entry(std::string_view directory, std::uint64_t pos,
                                                         const ClassicPlace& place) {
    const std::uint64_t length = directory.size();
    // pos never exceeds the table's length, which parse_zip_directory has capped, so this sum
    // cannot wrap.
    if (pos + kCentralHeaderBytes > length) return damaged("the table is cut short");
    const auto at = static_cast<std::size_t>(pos);
    if (le(directory, at, 4) != kCentralSignature) return damaged("an entry of the table has no signature");
    const std::uint64_t made_by = le(directory, at + 4, 2);
    const auto flags = static_cast<std::uint16_t>(le(directory, at + 8, 2));
    const std::size_t name_length = le(directory, at + 28, 2);
    const std::size_t extra_length = le(directory, at + 30, 2);
    const std::size_t comment_length = le(directory, at + 32, 2);
    if (name_length > kMaxZipNameBytes) return damaged("a name is too long");
    CentralEntry out;
    out.next = pos + kCentralHeaderBytes + name_length + extra_length + comment_length;
    // With this passed, the name and the extra field both lie within the table and the substr
    // calls below get their full lengths.
    if (out.next > length) return damaged("the table is cut short");

    ZipEntry& e = out.entry;
    e.method = static_cast<std::uint16_t>(le(directory, at + 10, 2));
    e.time = static_cast<std::uint16_t>(le(directory, at + 12, 2));
    e.date = static_cast<std::uint16_t>(le(directory, at + 14, 2));
    e.crc32 = static_cast<std::uint32_t>(le(directory, at + 16, 4));
    e.compressed_size = le(directory, at + 20, 4);
    e.size = le(directory, at + 24, 4);
    std::uint64_t disk = le(directory, at + 34, 2);
    const std::uint64_t external = le(directory, at + 38, 4);
    e.header_offset = le(directory, at + 42, 4);
    e.raw_name = std::string(directory.substr(at + kCentralHeaderBytes, name_length));
    // Widening has to come before the disk and offset tests, because until then those fields may
    // hold 0xFFFF or 0xFFFFFFFF in place of the real values.
    if (auto widened =
            widen_to_zip64(e, disk, directory.substr(at + kCentralHeaderBytes + name_length, extra_length));
        !widened)
        return std::unexpected(widened.error());
    if (disk != 0) return fault(ZipFaultKind::Spanned);

    // The least room the entry can take: fixed local header, name and compressed data. At offset
    // 1000, with an 8-byte name and 500 bytes of data, data_end is 1538. The local header's own
    // extra field is not counted, as the table does not give its length. Both sums are checked
    // because the widened values can be any 64-bit number.
    if (!add(e.header_offset, kLocalHeaderBytes + name_length, out.data_end) ||
        !add(out.data_end, e.compressed_size, out.data_end) || out.data_end > place.offset) {
        return damaged("an entry lies outside the archive's data");
    }
    e.name = decode_name(e.raw_name, (flags & 0x0800) != 0);
    e.is_dir = !e.name.empty() && e.name.back() == '/';
    // A made-by system of 3 is Unix, which keeps the file mode in the upper 16 bits of the
    // external attributes; a top digit of 0xA there marks a symbolic link.
    e.is_link = (made_by >> 8) == 3 && ((external >> 28) & 0xF) == 0xA;
    e.encrypted = (flags & 0x0041) != 0;
    return out;
}

// Each entry's data must end before the next entry begins; a listed entry may read up to there.
std::expected<void, ZipFault> limit_entries_by_their_neighbours(std::vector<Span>& spans,
                                                                const ClassicPlace& place,
                                                                ZipDirectoryList& out) {
    // The table need not follow the order of the data, so neighbours are known only after sorting.
    // The index in each span leads back to its place in out.entries.
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.header_offset < b.header_offset; });
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const std::uint64_t next_start = i + 1 < spans.size() ? spans[i + 1].header_offset : place.offset;
        // Two entries that share one header offset always fail here, since data_end lies at least
        // 30 bytes past the offset.
        if (spans[i].data_end > next_start) return damaged("entries overlap");
        if (spans[i].listed) out.entries[spans[i].index].data_limit = next_start;
    }
    return {};
}

}  // namespace

std::expected<ZipDirectoryList, ZipFault> parse_zip_directory(std::string_view directory,
                                                              const ClassicPlace& place) {
    // The buffer must be exactly the table, as positions in it are taken as positions in the
    // table.
    if (directory.size() != place.size) return damaged("the table isn't as long as the archive says");
    if (place.entries > kMaxZipEntries || place.size > kMaxZipDirectoryBytes)
        return fault(ZipFaultKind::TooBig);

    ZipDirectoryList out;
    std::vector<Span> spans;
    // The count has been capped above, so a false one cannot ask for a huge allocation.
    spans.reserve(static_cast<std::size_t>(place.entries));
    std::uint64_t pos = 0;
    for (std::uint64_t n = 0; n < place.entries; ++n) {
        auto read = read_central_entry(directory, pos, place);
        if (!read) return std::unexpected(read.error());
        // The offsets are copied into the span before the entry is moved into the list.
        Span span{read->entry.header_offset, read->data_end, false, 0};
        if (is_listed(read->entry.name)) {
            // A provisional limit; the pass over the sorted spans replaces it with the start of
            // the next entry.
            read->entry.data_limit = place.offset;
            span.listed = true;
            span.index = out.entries.size();
            out.entries.push_back(std::move(read->entry));
        } else {
            ++out.skipped;
        }
        spans.push_back(span);
        pos = read->next;
    }
    // This has to wait until the whole table is read, because an entry's neighbour in the archive
    // may come anywhere in the table.
    if (auto limited = limit_entries_by_their_neighbours(spans, place, out); !limited)
        return std::unexpected(limited.error());
    return out;
}

}  // namespace kzo::extract

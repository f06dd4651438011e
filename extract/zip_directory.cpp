/*
 * Turns the end of a ZIP into a list of entries, in three stages that pass plain values along: the
 * end record gives a DirectoryPlace, a ZIP64 record resolves that to a ClassicPlace where needed,
 * and the table bytes at that place become ZipEntry values. Those stages work on buffers and do no
 * reading of their own; read_zip_directory drives them over a VolumeStream, and another caller can
 * do the same with bytes it fetched. ZipRules is handed through the stages and decides how much is
 * checked: Remote rejects inconsistent numbers early, while Local mostly passes them on. Offsets
 * are absolute positions in the archive, except those found inside the tail, which need tail_start
 * added.
 */
#include "extract/zip_directory.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/text/text.hpp"

namespace kzo::extract {

namespace {

// A classic field with every bit set means that the real value is in the ZIP64 record.
constexpr std::uint64_t kFull32 = 0xFFFFFFFF;
constexpr std::uint64_t kFull16 = 0xFFFF;

// a + b, false when it wraps.
bool add(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
    // Compares before adding, because an unsigned sum that wraps would look small and pass the
    // range checks that follow; out is left untouched on failure.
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

// The UTF-8 flag counts only for Remote; Local goes by the bytes themselves. Backslashes become
// '/' only for Remote, so that is_listed sees "a\b" as two parts, while Local keeps them as
// stored.
std::string decode_name(std::string_view raw, bool utf8_flag, ZipRules rules) {
    if (rules == ZipRules::Local) return platform::is_valid_utf8(raw) ? std::string(raw) : decode_cp437(raw);
    std::string name = utf8_flag || all_ascii(raw) ? platform::lossy_utf8(raw) : decode_cp437(raw);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Checks a decoded name part by part. One trailing '/' is dropped first, so the folder "a/b/"
// passes as "a" and "b". "/a" fails as absolute, "a//b" for its empty part, "../a" because ".."
// trims to nothing, and "C:/a" for its colon, which is_safe_name_part alone would let through.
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

// A ZIP on disk: the end record's own values, a ZIP64 record only where they are saturated.
DirectoryPlace local_place(std::string_view tail, std::uint64_t tail_start, const EndRecordFind& found) {
    const EndRecord end = read_end_record(tail, found.offset);
    // A locator by itself isn't enough here: with 12 entries and unsaturated size and offset the
    // classic values are used, while an entry count of 65535 sends the caller to the ZIP64 record.
    if (found.zip64_locator &&
        (end.entries == kFull16 || end.directory_size == kFull32 || end.directory_offset == kFull32)) {
        const std::size_t at = found.offset - kZip64LocatorBytes;
        return Zip64Place{read_zip64_locator(tail, at).record_offset, tail_start + at};
    }
    return ClassicPlace{end.directory_offset, end.directory_size, end.entries};
}

std::expected<DirectoryPlace, ZipFault> remote_zip64_place(std::string_view tail, std::uint64_t tail_start,
                                                           std::size_t at) {
    const Zip64Locator locator = read_zip64_locator(tail, at);
    if (locator.record_disk != 0 || locator.disks > 1) return fault(ZipFaultKind::Spanned);
    // The locator's position within the tail becomes an archive offset, comparable with the record
    // offset it stores. A 56-byte record at 1000 may have its locator at 1056, but not at 1055.
    const std::uint64_t locator_offset = tail_start + at;
    std::uint64_t record_end = 0;
    if (!add(locator.record_offset, kZip64EndRecordBytes, record_end) || record_end > locator_offset)
        return damaged("the ZIP64 record isn't before its locator");
    return Zip64Place{locator.record_offset, locator_offset};
}

// Where one table entry sits in the archive, kept for left-out entries too, since they still take
// up space between the listed ones.
struct Span {
    std::uint64_t header_offset = 0;
    std::uint64_t data_end = 0;
    bool listed = false;
    // Position in ZipDirectoryList::entries; meaningful only when listed is true.
    std::size_t index = 0;
};

struct CentralEntry {
    ZipEntry entry;
    std::uint64_t data_end = 0;  // where the entry's compressed data ends (remote rules)
    std::uint64_t next = 0;      // where the next table entry starts
};

// The table entry at pos; with the remote rules its data must lie before the table.
std::expected<CentralEntry, ZipFault> read_central_entry(std::string_view directory, std::uint64_t pos,
                                                         const ClassicPlace& place, ZipRules rules) {
    const bool remote = rules == ZipRules::Remote;
    auto header = read_central_header(
        directory, pos, remote ? kMaxZipNameBytes : std::numeric_limits<std::size_t>::max(), remote);
    if (!header) return std::unexpected(header.error());
    CentralEntry out;
    out.next = header->next;
    if (remote) {
        if (header->disk != 0) return fault(ZipFaultKind::Spanned);
        // This is the earliest the data can end: the local extra field isn't counted, because its
        // length is known only from the local header. A header at 100 with an 8-byte name and 50
        // compressed bytes gives 100 + 30 + 8 + 50 = 188, which must not exceed the table's
        // offset.
        if (!add(header->header_offset, kLocalHeaderBytes + header->raw_name.size(), out.data_end) ||
            !add(out.data_end, header->compressed_size, out.data_end) || out.data_end > place.offset) {
            return damaged("an entry lies outside the archive's data");
        }
    }
    ZipEntry& e = out.entry;
    e.compressed_size = header->compressed_size;
    e.size = header->size;
    e.header_offset = header->header_offset;
    e.crc32 = header->crc32;
    e.date = header->date;
    e.time = header->time;
    e.method = header->method;
    e.flags = header->flags;
    e.aes = header->aes;
    // Bit 11 of the flags marks a UTF-8 name. The decoding has to come before raw_name is moved
    // out on the next line.
    e.name = decode_name(header->raw_name, (header->flags & 0x0800) != 0, rules);
    e.raw_name = std::move(header->raw_name);
    e.is_dir = !e.name.empty() && e.name.back() == '/';
    // A high byte of 3 means the entry was made on Unix, where the top 16 attribute bits hold the
    // file mode and their top four the file type. Mode 0120777 is stored as 0xA1FF0000, and
    // shifting by 28 leaves 0xA, a symbolic link.
    e.is_link = (header->made_by >> 8) == 3 && ((header->external_attributes >> 28) & 0xF) == 0xA;
    // Bit 0 marks encryption and bit 6 strong encryption; either one is enough.
    e.encrypted = (header->flags & 0x0041) != 0;
    return out;
}

// Each entry may read up to the next one's header; with the remote rules its data must end before it.
std::expected<void, ZipFault> limit_entries_by_their_neighbours(std::vector<Span>& spans,
                                                                const ClassicPlace& place, ZipRules rules,
                                                                ZipDirectoryList& out) {
    // The table may list entries in another order than their data, so neighbours are known only
    // after sorting by offset. With headers at 0 and 500 and the table at 900, the limits become
    // 500 and 900.
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.header_offset < b.header_offset; });
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const std::uint64_t next_start = i + 1 < spans.size() ? spans[i + 1].header_offset : place.offset;
        // Two Remote entries sharing a header offset fail here as well, since the first one's data
        // ends past that common start. Local spans carry a data_end of 0 and aren't tested.
        if (rules == ZipRules::Remote && spans[i].data_end > next_start) return damaged("entries overlap");
        if (spans[i].listed) out.entries[spans[i].index].data_limit = next_start;
    }
    return {};
}

// `n` bytes at `at`; an early end is the archive's fault, not the stream's.
std::expected<std::string, ZipReadError> read_exact(VolumeStream& stream, std::uint64_t at, std::size_t n) {
    // The whole buffer is allocated before anything is read, so a caller taking n from the archive
    // must bound it first, as read_zip_directory does with the table size.
    std::string out(n, '\0');
    std::size_t got = 0;
    stream.seek(at);
    // A read may return fewer bytes than asked, so it repeats until the buffer is full; n of 0
    // returns an empty string without reading.
    while (got < n) {
        auto r = stream.read(out.data() + got, n - got);
        if (!r) return std::unexpected(ZipReadError(r.error()));
        if (*r == 0) return std::unexpected(ZipReadError(zip_damaged("the archive ends early")));
        got += *r;
    }
    return out;
}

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
    // Only the emptiness test uses the trimmed copy: "..", "..." and " " are refused, while "a."
    // stays acceptable. The character checks below run over the untrimmed part.
    std::string_view trimmed = part;
    while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' ')) trimmed.remove_suffix(1);
    if (trimmed.empty()) return false;
    for (std::size_t i = 0; i < part.size();) {
        const auto cp = platform::next_code_point(part, i);
        if (cp.value == '/' || cp.value == '\\') return false;
        // Control characters are matched as code points, not bytes, because 0x80 to 0x9F also
        // occur as continuation bytes inside ordinary UTF-8 letters.
        if (cp.value <= 0x1F || (cp.value >= 0x7F && cp.value <= 0x9F)) return false;
        i += cp.length;
    }
    return true;
}

std::expected<DirectoryPlace, ZipFault> check_zip64_locator(std::string_view tail, std::uint64_t tail_start,
                                                            std::uint64_t archive_size, ZipRules rules) {
    std::uint64_t tail_end = 0;
    // The tail must reach exactly to the archive's end, otherwise the offsets derived from
    // tail_start would be wrong.
    if (tail.size() < kEndRecordBytes || !add(tail_start, tail.size(), tail_end) || tail_end != archive_size)
        return fault(ZipFaultKind::NotZip);
    const bool remote = rules == ZipRules::Remote;
    auto found =
        find_end_record(tail, archive_size, remote ? EndRecordRule::CommentAtEnd : EndRecordRule::Lenient);
    if (!found) return fault(ZipFaultKind::NotZip);
    if (!remote) return local_place(tail, tail_start, *found);
    const std::size_t p = found->offset;
    // Under Remote a locator always leads to the ZIP64 record, before the classic fields are
    // judged, since saturated ones would fail the limits below.
    if (found->zip64_locator) return remote_zip64_place(tail, tail_start, p - kZip64LocatorBytes);

    const EndRecord end = read_end_record(tail, p);
    if (end.this_disk != 0 || end.directory_disk != 0 || end.disk_entries != end.entries)
        return fault(ZipFaultKind::Spanned);
    if (end.directory_size > kMaxZipDirectoryBytes) return fault(ZipFaultKind::TooBig);
    if (end.directory_offset + end.directory_size > tail_start + p)
        return damaged("the table lies outside the archive");
    // Every entry needs at least its fixed 46-byte header, so a table claiming 10 entries must
    // hold 460 bytes or more.
    if (end.entries * kCentralHeaderBytes > end.directory_size)
        return damaged("the table is too small for its entries");
    return ClassicPlace{end.directory_offset, end.directory_size, end.entries};
}

std::expected<ClassicPlace, ZipFault> read_zip64_end_record(std::string_view bytes,
                                                            std::uint64_t locator_offset,
                                                            std::uint64_t record_offset, ZipRules rules) {
    const auto record = read_zip64_end_record_fields(bytes);
    if (!record) return damaged("no ZIP64 record where its locator says");
    const ClassicPlace place{record->directory_offset, record->directory_size, record->entries};
    // Local gets the numbers as stored, and the two offsets passed in go unused;
    // read_zip_directory then checks the place against the archive's size.
    if (rules == ZipRules::Local) return place;
    if (record->this_disk != 0 || record->directory_disk != 0) return fault(ZipFaultKind::Spanned);
    if (record->disk_entries != record->entries) return fault(ZipFaultKind::Spanned);
    std::uint64_t record_end = 0;
    if (!add(record_offset, kZip64EndRecordBytes, record_end) || record_end > locator_offset)
        return damaged("the ZIP64 record isn't before its locator");
    // These limits come before the multiplication below: the fields are 64 bits wide, and capping
    // the count at 100000 keeps that product from wrapping.
    if (place.size > kMaxZipDirectoryBytes || place.entries > kMaxZipEntries)
        return fault(ZipFaultKind::TooBig);
    std::uint64_t directory_end = 0;
    if (!add(place.offset, place.size, directory_end) || directory_end > record_offset)
        return damaged("the table lies outside the archive");
    if (place.entries * kCentralHeaderBytes > place.size)
        return damaged("the table is too small for its entries");
    return place;
}

std::expected<ZipDirectoryList, ZipFault> parse_zip_directory(std::string_view directory,
                                                              const ClassicPlace& place, ZipRules rules) {
    // Header positions are counted from the start of this buffer, so it must be the table and
    // nothing else.
    if (directory.size() != place.size) return damaged("the table isn't as long as the archive says");
    const bool remote = rules == ZipRules::Remote;
    if (remote && (place.entries > kMaxZipEntries || place.size > kMaxZipDirectoryBytes))
        return fault(ZipFaultKind::TooBig);

    ZipDirectoryList out;
    std::vector<Span> spans;
    // A local count is only a claim until the headers are there: each takes 46 bytes at least.
    spans.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(place.entries, place.size / 46 + 1)));
    std::uint64_t pos = 0;
    // The count ends the loop, not the buffer: zero entries give an empty list, and bytes after
    // the last counted header are ignored.
    for (std::uint64_t n = 0; n < place.entries; ++n) {
        auto read = read_central_entry(directory, pos, place, rules);
        if (!read) return std::unexpected(read.error());
        Span span{read->entry.header_offset, read->data_end, false, 0};
        if (!remote || is_listed(read->entry.name)) {
            // Provisional: the real limit needs the offsets of the other entries and is set once
            // the loop is done.
            read->entry.data_limit = place.offset;
            span.listed = true;
            // Taken before the push, so it is the index the entry is about to get; left-out
            // entries make it differ from n.
            span.index = out.entries.size();
            out.entries.push_back(std::move(read->entry));
        } else {
            ++out.skipped;
        }
        spans.push_back(span);
        pos = read->next;
    }
    if (auto limited = limit_entries_by_their_neighbours(spans, place, rules, out); !limited)
        return std::unexpected(limited.error());
    return out;
}

std::expected<ZipDirectory, ZipReadError> read_zip_directory(VolumeStream& stream) {
    const std::uint64_t total = stream.total_size();
    if (total < kEndRecordBytes) return std::unexpected(ZipReadError(zip_fault(ZipFaultKind::NotZip)));
    // Reads the last kEndRecordSpan bytes, or the whole file when it is shorter, so total - span
    // can't go below zero.
    const std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(total, kEndRecordSpan));
    auto tail = read_exact(stream, total - span, span);
    if (!tail) return std::unexpected(tail.error());
    auto located = check_zip64_locator(*tail, total - span, total, ZipRules::Local);
    if (!located) return std::unexpected(ZipReadError(located.error()));
    ClassicPlace place;
    if (const auto* zip64 = std::get_if<Zip64Place>(&*located)) {
        auto record = read_exact(stream, zip64->record_offset, kZip64EndRecordBytes);
        if (!record) return std::unexpected(record.error());
        auto read =
            read_zip64_end_record(*record, zip64->locator_offset, zip64->record_offset, ZipRules::Local);
        if (!read) return std::unexpected(ZipReadError(read.error()));
        place = *read;
    } else {
        place = std::get<ClassicPlace>(*located);
    }
    // Subtracting after the offset is known to fit avoids a sum that could wrap. With a total of
    // 1000 and an offset of 900, a size of 100 passes and 101 fails. It also keeps the allocation
    // in the next read within the archive's size.
    if (place.offset > total || place.size > total - place.offset)
        return std::unexpected(ZipReadError(zip_damaged("the table lies outside the archive")));
    auto directory = read_exact(stream, place.offset, static_cast<std::size_t>(place.size));
    if (!directory) return std::unexpected(directory.error());
    auto parsed = parse_zip_directory(*directory, place, ZipRules::Local);
    if (!parsed) return std::unexpected(ZipReadError(parsed.error()));
    return ZipDirectory{std::move(parsed->entries), place.offset, total};
}

// Uses the lengths in the local header, because its extra field can differ from the one in the
// central directory. A header at 200 with a 9-byte name and 28 extra bytes puts the data at 200 +
// 30 + 9 + 28 = 267. The stream is left just after the fixed header, so the caller has to seek to
// the result.
std::expected<std::uint64_t, ZipReadError> zip_data_start(VolumeStream& stream, const ZipEntry& entry) {
    auto bytes = read_exact(stream, entry.header_offset, kLocalHeaderBytes);
    if (!bytes) return std::unexpected(bytes.error());
    auto header = read_local_header(*bytes);
    if (!header) return std::unexpected(ZipReadError(zip_damaged("no header where the table says")));
    return entry.header_offset + kLocalHeaderBytes + header->name_length + header->extra_length;
}

}  // namespace kzo::extract

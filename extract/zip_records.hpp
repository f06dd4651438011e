#pragma once
// The records a ZIP keeps about itself, read from bytes already in memory: the end record with its ZIP64
// locator and ZIP64 end record, the central directory's headers and the local headers. One reading for
// every caller (a ZIP on disk, a ZIP on a web server read by ranges, the volume checks); what a caller
// accepts is decided by the reader of the table (`extract/zip_directory.hpp`). Nothing here fails but the
// central header, whose faults are the table's.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/failure/records.hpp"
#include "engine/net/failure.hpp"

namespace kzo::extract {

inline constexpr std::size_t kEndRecordBytes = 22;
inline constexpr std::size_t kZip64LocatorBytes = 20;
inline constexpr std::size_t kZip64EndRecordBytes = 56;
inline constexpr std::size_t kCentralHeaderBytes = 46;
inline constexpr std::size_t kLocalHeaderBytes = 30;
// The largest end record with its comment.
inline constexpr std::size_t kEndRecordSpan = kEndRecordBytes + 65535;

// `width` bytes at `at`, little-endian; the caller has checked that they are there.
std::uint64_t zip_le(std::string_view bytes, std::size_t at, std::size_t width);

// Which end record a scan accepts.
enum class EndRecordRule {
    // Only one whose comment ends exactly at the end of what was read.
    CommentAtEnd,
    // Also one a ZIP64 locator stands before, or whose directory ends right where it begins (a file that
    // something was appended to still opens).
    Lenient,
};

// Where the scan from the back of `tail` (the last bytes of something `total` bytes long) found the end
// record, and whether a ZIP64 locator stands before it.
struct EndRecordFind {
    std::size_t offset = 0;
    bool zip64_locator = false;
};
std::optional<EndRecordFind> find_end_record(std::string_view tail, std::uint64_t total,
                                             EndRecordRule rule = EndRecordRule::Lenient);

// The classic end record's fields (22 bytes at `at`).
struct EndRecord {
    std::uint64_t this_disk = 0;
    std::uint64_t directory_disk = 0;
    std::uint64_t disk_entries = 0;
    std::uint64_t entries = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t directory_offset = 0;
};
EndRecord read_end_record(std::string_view bytes, std::size_t at);

// The ZIP64 locator's fields (20 bytes at `at`).
struct Zip64Locator {
    std::uint64_t record_disk = 0;
    std::uint64_t record_offset = 0;
    std::uint64_t disks = 0;
};
Zip64Locator read_zip64_locator(std::string_view bytes, std::size_t at);

// The ZIP64 end record's fields; none when `bytes` is shorter than the record or not one.
std::optional<EndRecord> read_zip64_end_record_fields(std::string_view bytes);

// One central directory header as stored, its saturated values replaced by the ZIP64 field's.
struct CentralHeader {
    std::string raw_name;
    std::uint16_t made_by = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t external_attributes = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t header_offset = 0;
    std::uint64_t disk = 0;
    bool aes = false;         // carries the AES extra field (0x9901)
    bool zip64_whole = true;  // every saturated value found its ZIP64 value
    std::uint64_t next = 0;   // where the next header starts
};

// The header at `pos` of `directory`; a name longer than `max_name` bytes is damage. A missing or short
// ZIP64 field is damage only when `zip64_required`, else `zip64_whole` tells it.
std::expected<CentralHeader, engine::ZipFault> read_central_header(std::string_view directory,
                                                                   std::uint64_t pos, std::size_t max_name,
                                                                   bool zip64_required);

// The local header's fields (its first 30 bytes); none when they are fewer or not a local header.
struct LocalHeader {
    std::uint16_t method = 0;
    std::uint64_t name_length = 0;
    std::uint64_t extra_length = 0;
};
std::optional<LocalHeader> read_local_header(std::string_view bytes);

// Code page 437 bytes as UTF-8.
std::string decode_cp437(std::string_view bytes);

}  // namespace kzo::extract

#pragma once
// The network-free core of reading a ZIP on a web server: the end records and the central directory, read
// from buffers the range reader fetched, checked, and turned into the list of entries. The reasons a remote
// ZIP cannot be read are net::ZipFault values, carried by the download error.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/net/failure.hpp"

namespace kzo::extract {

using net::ZipFault;
using net::ZipFaultKind;

inline constexpr std::uint64_t kMaxZipDirectoryBytes = 33554432;
inline constexpr std::uint64_t kMaxZipEntries = 100000;
inline constexpr std::size_t kMaxZipNameBytes = 4096;
inline constexpr std::size_t kZip64EndRecordBytes = 56;

ZipFault zip_fault(ZipFaultKind kind);
ZipFault zip_damaged(std::string_view text);
ZipFault zip_mismatch(std::string_view text);
ZipFault zip_method(std::uint16_t method);

// One entry of a remote ZIP's table of contents.
struct ZipEntry {
    std::string name;      // decoded, '/' between folders
    std::string raw_name;  // the bytes the central directory stores
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t header_offset = 0;
    // Where the next local header (in offset order) or the central directory begins.
    std::uint64_t data_limit = 0;
    std::uint32_t crc32 = 0;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    std::uint16_t method = 0;
    bool is_dir = false;
    bool is_link = false;
    bool encrypted = false;

    bool operator==(const ZipEntry&) const = default;
};

// Where the central directory lies, read from a classic end record.
struct ClassicPlace {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
    bool operator==(const ClassicPlace&) const = default;
};

// A ZIP64 archive: the ZIP64 end record is still to be read.
struct Zip64Place {
    std::uint64_t record_offset = 0;
    std::uint64_t locator_offset = 0;
    bool operator==(const Zip64Place&) const = default;
};

using DirectoryPlace = std::variant<ClassicPlace, Zip64Place>;

struct ZipDirectoryList {
    std::vector<ZipEntry> entries;
    std::uint64_t skipped = 0;  // entries left out for unsafe names
};

// Finds the end record in the archive's last bytes and tells a classic archive from a ZIP64 one.
std::expected<DirectoryPlace, ZipFault> check_zip64_locator(std::string_view tail, std::uint64_t tail_start,
                                                            std::uint64_t archive_size);
// Checks the 56 bytes read at the ZIP64 end record's offset.
std::expected<ClassicPlace, ZipFault> read_zip64_end_record(std::string_view bytes,
                                                            std::uint64_t locator_offset,
                                                            std::uint64_t record_offset);
// Reads every central directory header of `directory`, which is the whole table `place` describes.
std::expected<ZipDirectoryList, ZipFault> parse_zip_directory(std::string_view directory,
                                                              const ClassicPlace& place);

// False for parts that are empty once trailing dots and spaces go, that hold a slash or backslash, or that
// hold a control character.
bool is_safe_name_part(std::string_view part);

}  // namespace kzo::extract

#pragma once
// The one reader of a ZIP's table of contents, for a ZIP on a web server and for one on disk. The
// network-free core takes buffers: where the table lies (the end record, a ZIP64 locator and record), then
// the central directory turned into entries. The range reader (`extract/remote_zip.hpp`) feeds it what it
// fetched; `read_zip_directory` feeds it from a file. The rules differ by caller: a remote listing trusts
// only a consistent table and leaves unsafe names out; a local archive is read as it stands, its faults
// left to the checks that look at it (overlapping entries, the archive test) and to the extracting reader.
// The reasons a ZIP cannot be read are engine::ZipFault values, carried by the download error.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/failure/records.hpp"
#include "engine/net/failure.hpp"
#include "extract/volume_set.hpp"
#include "extract/zip_records.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::extract {

using engine::ZipFault;
using engine::ZipFaultKind;

inline constexpr std::uint64_t kMaxZipDirectoryBytes = 33554432;
inline constexpr std::uint64_t kMaxZipEntries = 100000;
inline constexpr std::size_t kMaxZipNameBytes = 4096;

ZipFault zip_fault(ZipFaultKind kind);
ZipFault zip_damaged(std::string_view text);
ZipFault zip_mismatch(std::string_view text);
ZipFault zip_method(std::uint16_t method);

// Whose table is read.
enum class ZipRules {
    // On a web server: spanned archives, tables past the limits and entries outside the data or over
    // each other are faults; names decode as flagged (else from code page 437) and unsafe ones are
    // left out.
    Remote,
    // On disk: every entry as it stands; a name is UTF-8 when it is valid UTF-8, else code page 437.
    Local,
};

// One entry of a ZIP's table of contents.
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
    std::uint16_t flags = 0;  // the general-purpose flags as stored
    bool is_dir = false;
    bool is_link = false;
    bool encrypted = false;
    bool aes = false;  // carries the AES extra field (0x9901)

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
                                                            std::uint64_t archive_size,
                                                            ZipRules rules = ZipRules::Remote);
// Checks the 56 bytes read at the ZIP64 end record's offset.
std::expected<ClassicPlace, ZipFault> read_zip64_end_record(std::string_view bytes,
                                                            std::uint64_t locator_offset,
                                                            std::uint64_t record_offset,
                                                            ZipRules rules = ZipRules::Remote);
// Reads every central directory header of `directory`, which is the whole table `place` describes.
std::expected<ZipDirectoryList, ZipFault> parse_zip_directory(std::string_view directory,
                                                              const ClassicPlace& place,
                                                              ZipRules rules = ZipRules::Remote);

// False for parts that are empty once trailing dots and spaces go, that hold a slash or backslash, or that
// hold a control character.
bool is_safe_name_part(std::string_view part);

// A ZIP on disk, read with the local rules.
struct ZipDirectory {
    std::vector<ZipEntry> entries;
    std::uint64_t directory_start = 0;
    std::uint64_t size = 0;
};

// The stream's own failure, or what is wrong with the archive (an early end of the file included).
using ZipReadError = std::variant<platform::IoError, ZipFault>;

std::expected<ZipDirectory, ZipReadError> read_zip_directory(VolumeStream& stream);

// Where an entry's data starts: after its local header, name and extra field.
std::expected<std::uint64_t, ZipReadError> zip_data_start(VolumeStream& stream, const ZipEntry& entry);

}  // namespace kzo::extract

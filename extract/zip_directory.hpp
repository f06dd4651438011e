#pragma once
// Our own reading of a ZIP's end record and central directory: the entries' positions, sizes and flags,
// which the structure checks, the archive test and the password rule need beside the extracting reader.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "extract/volume_set.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::extract {

struct ZipDirEntry {
    std::string raw_name;
    std::string name;  // UTF-8 when valid, else decoded from code page 437
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint32_t external_attributes = 0;
    bool aes = false;  // carries the AES extra field (0x9901)

    bool encrypted() const { return (flags & 1) != 0; }
    bool unix_symlink() const { return ((external_attributes >> 16) & 0170000) == 0120000; }
};

struct ZipDirectory {
    std::vector<ZipDirEntry> entries;
    std::uint64_t directory_start = 0;
    std::uint64_t size = 0;
};

enum class ZipDirFault { Io, Truncated, Format };
struct ZipDirError {
    ZipDirFault fault = ZipDirFault::Format;
    platform::IoError io;
    std::string text;
};

std::expected<ZipDirectory, ZipDirError> read_zip_directory(VolumeStream& stream);

// Where an entry's data starts: after its local header, name and extra field.
std::expected<std::uint64_t, ZipDirError> zip_data_start(VolumeStream& stream, const ZipDirEntry& entry);

// Code page 437 bytes as UTF-8.
std::string decode_cp437(std::string_view bytes);

}  // namespace kzo::extract

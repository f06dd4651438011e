#pragma once
// A small ZIP writer for the remote ZIP tests: every header field under the test's control, classic or
// ZIP64 end records, and faults (a wrong CRC-32, another method, flags, a local header that disagrees).
// Its byte helpers also build the other extract fixtures.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kzo::extract::testing {

struct WriterItem {
    std::string name;
    std::string data;
    bool deflate = false;
    std::optional<std::uint32_t> crc = std::nullopt;       // the table's, when it lies
    std::uint16_t flags = 0;                               // general-purpose flags (bit 0: encrypted)
    std::optional<std::uint16_t> method = std::nullopt;    // the table's and the header's, when not 0/8
    std::uint16_t made_by = 20;                            // 0x0314: made on Unix
    std::uint32_t external = 0;                            // external attributes
    std::string local_extra = {};                          // the local header's extra field
    std::optional<std::string> local_name = std::nullopt;  // the local header's name, when it lies
    std::optional<std::uint16_t> local_method = std::nullopt;
    std::optional<std::uint16_t> local_extra_length = std::nullopt;  // the length field, when it lies
    std::optional<std::uint64_t> table_size = std::nullopt;  // the table's unpacked size, when it lies
};

struct WriterOptions {
    bool zip64 = false;  // saturated classic fields, ZIP64 extra fields, ZIP64 end record and locator
    std::string comment = {};
};

std::string write_zip(const std::vector<WriterItem>& items, const WriterOptions& options = {});

void put16(std::string& out, std::uint64_t v);
void put32(std::string& out, std::uint64_t v);
void put64(std::string& out, std::uint64_t v);
std::string raw_deflate(const std::string& data);
std::uint32_t crc_of(const std::string& data);

}  // namespace kzo::extract::testing

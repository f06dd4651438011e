/*
 * Builds ZIP and tar archives byte by byte in memory, and has small helpers to write, read and
 * list files. Writing the headers by hand lets a test make archives that ordinary tools wouldn't,
 * such as one with a false size or a climbing name. A ZIP comes complete from make_zip, while a
 * tar is put together by the caller from tar_entry pieces followed by tar_end.
 */
#include "extract/tests/fixtures.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "extract/tests/zip_writer.hpp"
#include "testing/installed.hpp"

namespace kzo::extract::testing {

std::string make_zip(const std::vector<ZipItem>& items) {
    std::string out;
    std::string central;
    for (const auto& item : items) {
        // Taken before anything of this item is appended, because the central directory has to
        // point to the start of its local header.
        auto offset = static_cast<std::uint32_t>(out.size());
        std::string body = item.deflate ? raw_deflate(item.data) : item.data;
        // The checksum covers the data before compression, also for a deflated item.
        auto crc = crc_of(item.data);
        // A declared size replaces only the unpacked size, in both headers. The packed size stays
        // that of the real body, so a reader still finds the next entry.
        std::uint32_t size = item.declared_size.value_or(static_cast<std::uint32_t>(item.data.size()));
        std::uint16_t method = item.deflate ? 8 : 0;
        std::string local;
        put32(local, 0x04034b50);
        put16(local, 20);
        put16(local, 0);
        put16(local, method);
        put16(local, 0);
        put16(local, 0);
        put32(local, crc);
        put32(local, static_cast<std::uint32_t>(body.size()));
        put32(local, size);
        put16(local, static_cast<std::uint32_t>(item.name.size()));
        put16(local, 0);
        out += local + item.name + body;
        put32(central, 0x02014b50);
        put16(central, item.unix_mode ? 0x0314 : 20);  // made on Unix when a mode is given
        put16(central, 20);
        put16(central, 0);
        put16(central, method);
        put16(central, 0);
        put16(central, 0);
        put32(central, crc);
        put32(central, static_cast<std::uint32_t>(body.size()));
        put32(central, size);
        put16(central, static_cast<std::uint32_t>(item.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // Readers take the Unix mode from the upper 16 bits of this field, which is how an item
        // can be marked as a link.
        put32(central, item.unix_mode ? (*item.unix_mode << 16) : 0);
        put32(central, offset);
        central += item.name;
    }
    // Has to be read before the directory is appended, since the end record stores where it
    // begins.
    auto cd_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The field holds 16 bits, so larger counts are capped: 70000 items are written as 65535 and
    // not as 4464, their low 16 bits.
    put16(out, static_cast<std::uint32_t>(items.size() > 0xFFFF ? 0xFFFF : items.size()));
    put16(out, static_cast<std::uint32_t>(items.size() > 0xFFFF ? 0xFFFF : items.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, cd_offset);
    put16(out, 0);
    return out;
}

std::string tar_entry(const std::string& name, char type, const std::string& data, const std::string& link) {
    std::string header(512, '\0');
    // The name field holds 100 bytes, and a longer name is cut to fit.
    std::memcpy(header.data(), name.data(), std::min<std::size_t>(name.size(), 100));
    std::snprintf(header.data() + 100, 8, "%07o", 0644);
    std::snprintf(header.data() + 108, 8, "%07o", 0);
    std::snprintf(header.data() + 116, 8, "%07o", 0);
    // Numbers in a tar header are octal text: 150 bytes become 00000000226, followed by a zero
    // byte.
    std::snprintf(header.data() + 124, 12, "%011lo", static_cast<unsigned long>(data.size()));
    std::snprintf(header.data() + 136, 12, "%011o", 0);
    header[156] = type;
    std::memcpy(header.data() + 157, link.data(), std::min<std::size_t>(link.size(), 100));
    std::memcpy(header.data() + 257, "ustar", 6);
    header[263] = '0';
    header[264] = '0';
    // The checksum is defined with its own 8 bytes counted as spaces, so they are filled in after
    // all other fields and before the sum.
    std::memset(header.data() + 148, ' ', 8);
    unsigned sum = 0;
    // Without the cast, bytes above 127 would be subtracted where char is signed.
    for (char c : header) sum += static_cast<unsigned char>(c);
    std::snprintf(header.data() + 148, 8, "%06o", sum);
    std::string padded = data;
    // Data fills whole blocks of 512: 1 byte takes 512, 512 stay 512, and an empty entry gets no
    // block at all.
    padded.resize((data.size() + 511) / 512 * 512, '\0');
    return header + padded;
}

std::string tar_end() {
    // Two blocks of zeros mark the end of a tar.
    return std::string(1024, '\0');
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    // Makes missing parent folders, so tests can name nested files straight away.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_bytes(const std::filesystem::path& path) {
    // A file that can't be opened reads as an empty string, not as an error.
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::optional<std::filesystem::path> seven_zip_program() {
    if (auto p = kzo::testing::find_program("7zz")) return p;
    return kzo::testing::find_program("7z");
}

std::vector<std::pair<std::string, std::string>> tree_files(const std::filesystem::path& folder) {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        // Links are tested for first because is_regular_file follows them and would list a link to
        // a file as a file. Folders aren't listed either, so an empty one leaves no trace.
        if (it->is_symlink() || !it->is_regular_file()) continue;
        out.emplace_back(it->path().lexically_relative(folder).string(), read_bytes(it->path()));
    }
    // The walk gives no fixed order, so sorting lets tests compare with a plain list.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace kzo::extract::testing

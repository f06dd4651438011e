#include "extract/zip_directory.hpp"

#include <algorithm>
#include <array>

#include "platform/text/text.hpp"

namespace kzo::extract {

namespace {

constexpr std::size_t kEndRecordSpan = 65557;

std::uint64_t le(std::string_view d, std::size_t at, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < width; ++k)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(d[at + k])) << (8 * k);
    return v;
}

std::unexpected<ZipDirError> format_error(std::string text) {
    return std::unexpected(ZipDirError{ZipDirFault::Format, {}, std::move(text)});
}

std::expected<std::string, ZipDirError> read_exact(VolumeStream& stream, std::uint64_t at, std::size_t n) {
    std::string out(n, '\0');
    std::size_t got = 0;
    stream.seek(at);
    while (got < n) {
        auto r = stream.read(out.data() + got, n - got);
        if (!r) return std::unexpected(ZipDirError{ZipDirFault::Io, r.error(), r.error().text});
        if (*r == 0)
            return std::unexpected(ZipDirError{ZipDirFault::Truncated, {}, "unexpected end of file"});
        got += *r;
    }
    return out;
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

}  // namespace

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

std::expected<ZipDirectory, ZipDirError> read_zip_directory(VolumeStream& stream) {
    std::uint64_t total = stream.total_size();
    if (total < 22) return std::unexpected(ZipDirError{ZipDirFault::Truncated, {}, "too short for a ZIP"});
    std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(total, kEndRecordSpan));
    auto tail = read_exact(stream, total - span, span);
    if (!tail) return std::unexpected(tail.error());
    auto found = find_end_record(*tail, total);
    if (!found)
        return std::unexpected(ZipDirError{ZipDirFault::Truncated, {}, "no end of central directory"});
    std::string_view t = *tail;
    std::size_t i = found->offset;
    std::uint64_t count = le(t, i + 10, 2);
    std::uint64_t cd_size = le(t, i + 12, 4);
    std::uint64_t cd_offset = le(t, i + 16, 4);
    if (found->zip64_locator && (count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF)) {
        std::uint64_t record_at = le(t, i - 20 + 8, 8);
        auto record = read_exact(stream, record_at, 56);
        if (!record) return std::unexpected(record.error());
        if (le(*record, 0, 4) != 0x06064b50) return format_error("bad ZIP64 end record");
        count = le(*record, 32, 8);
        cd_size = le(*record, 40, 8);
        cd_offset = le(*record, 48, 8);
    }
    if (cd_offset > total || cd_size > total - cd_offset)
        return format_error("central directory out of bounds");
    auto cd = read_exact(stream, cd_offset, static_cast<std::size_t>(cd_size));
    if (!cd) return std::unexpected(cd.error());
    ZipDirectory dir;
    dir.directory_start = cd_offset;
    dir.size = total;
    std::string_view d = *cd;
    std::size_t at = 0;
    for (std::uint64_t n = 0; n < count; ++n) {
        if (at + 46 > d.size() || le(d, at, 4) != 0x02014b50)
            return format_error("bad central directory entry");
        ZipDirEntry e;
        e.flags = static_cast<std::uint16_t>(le(d, at + 8, 2));
        e.method = static_cast<std::uint16_t>(le(d, at + 10, 2));
        e.crc32 = static_cast<std::uint32_t>(le(d, at + 16, 4));
        e.compressed_size = le(d, at + 20, 4);
        e.uncompressed_size = le(d, at + 24, 4);
        std::size_t name_len = le(d, at + 28, 2);
        std::size_t extra_len = le(d, at + 30, 2);
        std::size_t comment_len = le(d, at + 32, 2);
        e.external_attributes = static_cast<std::uint32_t>(le(d, at + 38, 4));
        e.local_header_offset = le(d, at + 42, 4);
        if (at + 46 + name_len + extra_len + comment_len > d.size())
            return format_error("bad central directory entry");
        e.raw_name = std::string(d.substr(at + 46, name_len));
        e.name = platform::is_valid_utf8(e.raw_name) ? e.raw_name : decode_cp437(e.raw_name);
        std::string_view extra = d.substr(at + 46 + name_len, extra_len);
        for (std::size_t x = 0; x + 4 <= extra.size();) {
            std::uint64_t id = le(extra, x, 2);
            std::size_t len = le(extra, x + 2, 2);
            if (x + 4 + len > extra.size()) break;
            std::string_view body = extra.substr(x + 4, len);
            if (id == 0x9901) e.aes = true;
            if (id == 0x0001) {
                std::size_t p = 0;
                auto take = [&](std::uint64_t& field, std::uint64_t marker) {
                    if (field == marker && p + 8 <= body.size()) {
                        field = le(body, p, 8);
                        p += 8;
                    }
                };
                take(e.uncompressed_size, 0xFFFFFFFF);
                take(e.compressed_size, 0xFFFFFFFF);
                take(e.local_header_offset, 0xFFFFFFFF);
            }
            x += 4 + len;
        }
        dir.entries.push_back(std::move(e));
        at += 46 + name_len + extra_len + comment_len;
    }
    return dir;
}

std::expected<std::uint64_t, ZipDirError> zip_data_start(VolumeStream& stream, const ZipDirEntry& entry) {
    auto header = read_exact(stream, entry.local_header_offset, 30);
    if (!header) return std::unexpected(header.error());
    if (le(*header, 0, 4) != 0x04034b50) return format_error("bad local header");
    return entry.local_header_offset + 30 + le(*header, 26, 2) + le(*header, 28, 2);
}

}  // namespace kzo::extract

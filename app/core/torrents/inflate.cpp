/*
 * Unpacks a gzip or zlib stream in 64 KiB steps until it ends, breaks or passes the limit.
 */
#include "app/core/torrents/inflate.hpp"

#include <zlib.h>

namespace kzo::app {

std::optional<std::string> inflated(std::string_view data, std::size_t limit) {
    z_stream z{};
    // 32: gzip or zlib, told by the header.
    if (inflateInit2(&z, 32 + MAX_WBITS) != Z_OK) return std::nullopt;
    std::string out;
    std::string chunk(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    while (status == Z_OK && out.size() <= limit) {
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        out.append(chunk.data(), chunk.size() - z.avail_out);
        // Input used up with room left in the chunk means a cut stream. A full chunk may leave
        // output waiting inside zlib, so the loop goes on.
        if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;
    }
    inflateEnd(&z);
    // Passing the limit yields a result although the stream has not ended.
    if (status != Z_STREAM_END && out.size() <= limit) return std::nullopt;
    if (out.size() > limit + 1) out.resize(limit + 1);
    return out;
}

}  // namespace kzo::app

/*
 * Packs a dump request into 20 bytes, in the machine's own byte order, and reads it back; both
 * directions must keep the same offsets.
 */
#include "crash/crash_context.hpp"

#include <cstring>

namespace kzo::crash {

std::string dump_request_body(const DumpRequest& r) {
    std::string out(kDumpRequestSize, '\0');
    std::memcpy(out.data(), &r.pid, 4);
    std::memcpy(out.data() + 4, &r.tid, 4);
    std::memcpy(out.data() + 8, &r.signal, 4);
    // Offset 12 is not a multiple of 8, so the address is copied as bytes, not through a cast
    // pointer.
    std::memcpy(out.data() + 12, &r.context_address, 8);
    return out;
}

std::optional<DumpRequest> read_dump_request(std::string_view body) {
    if (body.size() != kDumpRequestSize) return std::nullopt;
    DumpRequest r;
    std::memcpy(&r.pid, body.data(), 4);
    std::memcpy(&r.tid, body.data() + 4, 4);
    std::memcpy(&r.signal, body.data() + 8, 4);
    std::memcpy(&r.context_address, body.data() + 12, 8);
    return r;
}

}  // namespace kzo::crash

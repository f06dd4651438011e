#pragma once
// What the crash handler hands the monitor: the faulting thread's signal details and registers, kept in
// one static block of the crashing process that the monitor reads by its address.

#include <signal.h>
#include <ucontext.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::crash {

struct CrashContext {
    std::uint32_t magic = 0;
    std::int32_t tid = 0;
    std::int32_t signal = 0;
    std::uint32_t simulated = 0;  // 1 for a panic: no real fault
    siginfo_t info{};
    ucontext_t context{};
};

inline constexpr std::uint32_t kCrashContextMagic = 0x4b5a4f43;  // "KZOC"

// The dump request's body: pid, tid, signal, then the block's address.
struct DumpRequest {
    std::uint32_t pid = 0;
    std::uint32_t tid = 0;
    std::uint32_t signal = 0;
    std::uint64_t context_address = 0;
};

inline constexpr std::size_t kDumpRequestSize = 20;

std::string dump_request_body(const DumpRequest& r);
std::optional<DumpRequest> read_dump_request(std::string_view body);

}  // namespace kzo::crash

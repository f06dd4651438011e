#pragma once
// What the file-information probe learnt about a link before any download: the file's name, size, type
// and whether the server takes ranges, with the probe's open answer that a download may go on reading (held
// in first_answer_hold.hpp).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/naming/name_for.hpp"
#include "engine/net/dns/server_memory.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/plan/planner.hpp"
#include "engine/request/fallback_choice.hpp"
#include "engine/request/running.hpp"

namespace kzo::engine {

class FirstAnswerHold;  // first_answer_hold.hpp: holding an open answer needs its client
struct UnlockLease;

// A download continues on a probe's answer only while it is this young.
inline constexpr std::chrono::seconds kFirstAnswerLife{60};

struct FirstAnswer {
    std::string url;        // the link asked for
    std::string final_url;  // where the answer came from
    std::uint16_t status = 0;
    net::HeaderPairs headers;
    std::optional<std::uint64_t> size;
    std::optional<std::string> mime;
    NamingHints hints;
    Validators validators;
    RangeSupport ranges = RangeSupport::Unknown;
    net::ServerDetails server;
    std::optional<std::uint64_t> ftp_size;
    std::chrono::steady_clock::time_point taken_at{};
    std::vector<std::string> log;  // the probe's own log lines (a link source's reports among them)
    std::shared_ptr<FirstAnswerHold> open;
    // The link source's address the answer came from; a download reading on from the answer keeps it.
    std::shared_ptr<UnlockLease> lease;
    // The family switch or fallback agent the first request settled on; a download of the link keeps it.
    FallbackChoice chosen;

    // The file's name as a download into a folder would give it.
    std::string file_name() const;
    // Drops the open answer (the connection closes).
    void close();
    // A copy without the open answer.
    FirstAnswer summary() const;
};

// Range support as a first answer tells it: a 206 takes them; a 200 without a known length, with a
// content encoding or with "Accept-Ranges: none" does not; "bytes" makes them probable.
RangeSupport range_support_of(std::uint16_t status, const net::HeaderPairs& headers,
                              std::optional<std::uint64_t> length);

// The naming facts of an answer: its Content-Disposition name and its type.
NamingHints naming_hints_of(const net::HeaderPairs& headers);

}  // namespace kzo::engine

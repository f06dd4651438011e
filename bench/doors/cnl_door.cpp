/*
 * Runs the Click'n'Load receiver inside the benchmark's own process and hands it back as a Door
 * that holds the port, the request of a good client and the slow head of a bad one.
 */
#include "bench/doors/doors.hpp"
#include "cnl/receiver.hpp"
#include "testing/ports.hpp"
#include "testing/raw_http.hpp"

namespace kzo::bench {

std::optional<Door> cnl_door() {
    const std::uint16_t port = testing::free_loopback_port();
    auto receiver = std::make_shared<cnl::CnlReceiver>(port, [](cnl::CnlPost) { return true; });
    // A true result from start means failure, and the caller gets no door.
    if (receiver->start(true)) return std::nullopt;
    // The preflight a page's post starts with: the posts themselves are limited per site and minute.
    auto ask = [port] {
        auto raw = testing::http_exchange(port,
                                          "OPTIONS /flash/add HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: "
                                          "http://a.example\r\nAccess-Control-Request-Method: POST\r\n\r\n",
                                          std::chrono::seconds(30));
        if (!raw) return false;
        auto reply = testing::parse_http_reply(*raw);
        // Only a reply that parses and carries status 204 counts as answered.
        return reply && reply->status == 204;
    };
    // With no pid, descriptors are counted in this process; the last field keeps the receiver
    // running as long as the door.
    return Door{"Click'n'Load",
                port,
                ask,
                {.slow_start = "POST /flash/add HTTP/1.1\r\nX-Slow: ", .step = std::chrono::milliseconds(20)},
                std::nullopt,
                receiver};
}

}  // namespace kzo::bench

#include "platform/desktop/session_bus.hpp"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::platform {

namespace {

// The address the session's own bus has when none is given: the environment's, else the runtime folder's.
std::string resolved_address(const std::string& address) {
    if (!address.empty()) return address;
    const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (env != nullptr && *env != '\0') return env;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr) return {};
    return std::string("unix:path=") + runtime + "/bus";
}

// Whether the address can name a listening bus: sdbus-c++ leaks the bus it made when connecting fails,
// so a socket that is not there is not tried. Addresses of other kinds are left to the library.
bool bus_may_answer(const std::string& text) {
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        const std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!entry.starts_with("unix:path=")) return true;
        std::string path(entry.substr(
            10, entry.find(',') == std::string_view::npos ? std::string_view::npos : entry.find(',') - 10));
        std::error_code ec;
        if (std::filesystem::is_socket(path, ec)) return true;
    }
    return false;
}

struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};

}  // namespace

bool session_bus_answers(const std::string& address, std::chrono::milliseconds limit) {
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0) return false;
    const std::unique_ptr<sd_bus, BusUnref> bus(raw);
    if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0) return false;
    if (sd_bus_start(raw) < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const int processed = sd_bus_process(raw, nullptr);
        if (processed < 0) return false;
        if (sd_bus_is_ready(raw) > 0) return true;
        if (processed > 0) continue;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (sd_bus_wait(raw, static_cast<std::uint64_t>(left.count())) < 0) return false;
    }
}

std::unique_ptr<sdbus::IConnection> open_session_bus(const std::string& address) {
    const std::string text = resolved_address(address);
    if (text.empty() || !bus_may_answer(text)) return nullptr;
    // The library waits for the bus's greeting without a bound: a bus that never answers is given up on.
    if (!session_bus_answers(text, kSessionBusAnswerLimit)) {
        log::info("kzo::bus",
                  "session bus: " + text + " does not answer: the desktop services on it are unavailable");
        return nullptr;
    }
    try {
        return sdbus::createSessionBusConnectionWithAddress(text);
    } catch (const sdbus::Error& e) {
        log::debug("kzo::bus", std::string("session bus: none (") + e.what() + ")");
        return nullptr;
    }
}

BusLoop::BusLoop(sdbus::IConnection& bus, std::string name) : bus_(bus) {
    thread_ = std::thread([this, name = std::move(name)] {
        set_thread_name(name);
        try {
            bus_.enterEventLoop();
        } catch (const sdbus::Error& e) {
            log::info("kzo::bus", name + ": off the bus: " + e.getMessage());
        }
    });
}

BusLoop::~BusLoop() {
    try {
        bus_.leaveEventLoop();
    } catch (const sdbus::Error&) {
        // A loop that already ended on a lost bus needs no telling.
    }
    if (thread_.joinable()) thread_.join();
}

}  // namespace kzo::platform

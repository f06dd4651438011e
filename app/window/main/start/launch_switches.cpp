#include "app/window/main/start/launch_switches.hpp"

#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "ipc/client.hpp"
#include "ipc/endpoint.hpp"
#include "platform/text/text.hpp"

namespace kzo::window {

namespace {

std::string stripped_lower(std::string_view argument) {
    std::size_t start = argument.find_first_not_of("/-");
    if (start == std::string_view::npos) return {};
    return platform::to_ascii_lower(argument.substr(start));
}

bool is_torrent_link(std::string_view argument) {
    return platform::to_ascii_lower(argument.substr(0, 7)) == "magnet:" ||
           platform::to_ascii_lower(argument).ends_with(".torrent");
}

// A file manager hands our desktop entry a local .torrent as a file: address ("file:///a%20b.torrent",
// "file://localhost/..."): the request carries its path. Another host's file, or one that decodes to a NUL,
// stays the text it was (and is refused later as no torrent).
std::string local_file_path(const std::string& argument) {
    if (platform::to_ascii_lower(std::string_view(argument).substr(0, 7)) != "file://") return argument;
    std::string_view rest = std::string_view(argument).substr(7);
    if (platform::to_ascii_lower(rest.substr(0, 10)) == "localhost/") rest.remove_prefix(9);
    if (!rest.starts_with('/')) return argument;
    std::string path = platform::percent_decoded(rest);
    if (path.find('\0') != std::string::npos) return argument;
    return path;
}

using Field = std::optional<std::string> ipc::IpcRequest::*;
using Flag = bool ipc::IpcRequest::*;

std::optional<Field> valued_switch(const std::string& s) {
    if (s == "d") return &ipc::IpcRequest::url;
    if (s == "p") return &ipc::IpcRequest::dir;
    if (s == "f") return &ipc::IpcRequest::name;
    if (s == "show") return &ipc::IpcRequest::show;
    return std::nullopt;
}

// The flag a switch sets; a null member for the switches that only count.
std::optional<Flag> flag_switch(const std::string& s) {
    if (s == "a") return &ipc::IpcRequest::later;
    if (s == "n") return &ipc::IpcRequest::silent;
    if (s == "s") return &ipc::IpcRequest::start_queue;
    if (s == "exit") return &ipc::IpcRequest::exit;
    if (s == "startup") return &ipc::IpcRequest::startup;
    if (s == "fromhost") return &ipc::IpcRequest::hidden;
    if (s == "h" || s == "q") return Flag{nullptr};
    return std::nullopt;
}

// A window's name in lower case; what follows its first colon keeps its case (a path or an address).
std::string lower_name_only(std::string value) {
    const std::size_t colon = value.find(':');
    return platform::to_ascii_lower(std::string_view(value).substr(0, colon)) +
           (colon == std::string::npos ? std::string() : value.substr(colon));
}

}  // namespace

std::optional<ipc::IpcRequest> parse_launch_switches(const std::vector<std::string>& arguments) {
    ipc::IpcRequest request;
    bool recognised = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string s = stripped_lower(arguments[i]);
        if (auto field = valued_switch(s)) {
            recognised = true;
            if (i + 1 < arguments.size()) {
                std::string value = arguments[++i];
                request.*(*field) = s == "show" ? lower_name_only(std::move(value)) : value;
            } else {
                request.*(*field) = std::nullopt;
            }
        } else if (auto flag = flag_switch(s)) {
            recognised = true;
            if (*flag != nullptr) request.*(*flag) = true;
        } else if (is_torrent_link(arguments[i])) {
            recognised = true;
            request.url = local_file_path(arguments[i]);
        }
    }
    if (!recognised) return std::nullopt;
    return request;
}

bool updated_flag(const std::vector<std::string>& arguments) {
    for (const std::string& a : arguments)
        if (a.size() == 8 && platform::to_ascii_lower(a) == "/updated") return true;
    return false;
}

app::StartMode start_mode_of(const std::optional<ipc::IpcRequest>& launch) {
    if (launch && launch->startup) return app::StartMode::WithSession;
    if (launch && launch->hidden) return app::StartMode::FromHost;
    return app::StartMode::Shown;
}

HandOverPorts real_hand_over_ports() {
    HandOverPorts p;
    p.send = [](const ipc::IpcRequest& request, const std::string& id) {
        return ipc::send_ipc_expect_ok(request, id).has_value();
    };
    p.lock = [] { return ipc::lock_data_folder(); };
    p.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    p.now = [] { return std::chrono::steady_clock::now(); };
    return p;
}

std::optional<ipc::InstanceLock> hand_over_or_lock(const std::optional<ipc::IpcRequest>& launch, bool updated,
                                                   const HandOverPorts& ports) {
    const ipc::IpcRequest request = launch.value_or(ipc::IpcRequest{});
    const std::string id = ipc::make_token();
    const bool exit_request = launch && launch->exit;
    if (updated) {
        // The process that started this one may still be ending: wait for its lock first.
        const auto start = ports.now();
        while (ports.now() - start <= std::chrono::seconds(20)) {
            if (auto lock = ports.lock()) return lock;
            ports.sleep(std::chrono::milliseconds(200));
        }
    } else {
        if (ports.send(request, id)) return std::nullopt;
        if (auto lock = ports.lock()) {
            if (exit_request) return std::nullopt;
            return lock;
        }
    }
    // Another instance holds the lock but has not taken the request yet.
    const auto start = ports.now();
    for (;;) {
        if (ports.send(request, id)) return std::nullopt;
        if (ports.now() - start >= std::chrono::seconds(10)) return std::nullopt;
        if (exit_request && ports.lock()) return std::nullopt;
        ports.sleep(std::chrono::milliseconds(100));
    }
}

}  // namespace kzo::window

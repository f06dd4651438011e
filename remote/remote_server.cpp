#include "remote/remote_server.hpp"

#include <asio/ip/v6_only.hpp>

#include <algorithm>
#include <sstream>

#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/secrets/random.hpp"
#include "platform/text/text.hpp"
#include "remote/certificate.hpp"
#include "remote/listener.hpp"

namespace kzo::remote {

namespace {

constexpr std::string_view kLogTarget = "kzo_remote";
// Room for a crowd waiting for places: a full backlog drops a phone's connection attempt, and it tries
// again only a second later.
constexpr int kBacklog = 1024;

int address_priority(const asio::ip::address& address) {
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        if (bytes[0] == 192) return 0;
        if (bytes[0] == 10) return 1;
        if (bytes[0] == 172 && bytes[1] >= 16 && bytes[1] <= 31) return 2;
        if (bytes[0] == 127) return 5;
        return 3;
    }
    return address.to_v6().is_loopback() ? 5 : 4;
}

bool address_less(const asio::ip::address& a, const asio::ip::address& b) {
    if (a.is_v4() != b.is_v4()) return a.is_v4();
    if (a.is_v4()) return a.to_v4().to_uint() < b.to_v4().to_uint();
    return a.to_v6().to_bytes() < b.to_v6().to_bytes();
}

std::vector<asio::ip::address> adapter_addresses(const net::Adapter& adapter) {
    std::vector<asio::ip::address> out;
    for (const auto& v4 : adapter.ipv4) out.emplace_back(v4);
    for (const auto& v6 : adapter.ipv6) out.emplace_back(v6);
    return out;
}

std::string endpoint_text(const asio::ip::tcp::endpoint& endpoint) {
    std::ostringstream out;
    out << endpoint;
    return out.str();
}

StartFailure listen_failure(const std::error_code& ec) {
    return StartFailure{StartFailure::Step::Listen, {}, {}, ec};
}

// One socket bound and listening, or the failure to note.
std::expected<asio::ip::tcp::acceptor, std::error_code> bind_listener(platform::Runtime& runtime,
                                                                      const asio::ip::address& address,
                                                                      std::uint16_t port) {
    asio::ip::tcp::acceptor acceptor(runtime.context());
    const asio::ip::tcp::endpoint endpoint(address, port);
    std::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec && address.is_v6()) acceptor.set_option(asio::ip::v6_only(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(kBacklog, ec);
    if (ec) return std::unexpected(ec);
    return acceptor;
}

}  // namespace

bool is_private_address(const asio::ip::address& address) {
    if (address.is_v4()) {
        const auto b = address.to_v4().to_bytes();
        return b[0] == 10 || (b[0] == 172 && b[1] >= 16 && b[1] <= 31) || (b[0] == 192 && b[1] == 168);
    }
    const auto b = address.to_v6().to_bytes();
    return b[0] == 0xfc || b[0] == 0xfd;
}

std::vector<asio::ip::address> choose_listen_addresses(std::string_view listen,
                                                       const std::vector<net::Adapter>& adapters) {
    listen = platform::trim_unicode_space(listen);
    std::vector<asio::ip::address> out;
    if (listen.empty()) {
        for (const net::Adapter& adapter : adapters)
            for (const auto& address : adapter_addresses(adapter))
                if (is_private_address(address)) out.push_back(address);
    } else {
        std::string_view bare = listen;
        while (bare.starts_with('[') || bare.starts_with(']')) bare.remove_prefix(1);
        while (bare.ends_with('[') || bare.ends_with(']')) bare.remove_suffix(1);
        std::error_code ec;
        const auto named = asio::ip::make_address(std::string(bare), ec);
        if (!ec) {
            if (named.is_unspecified()) return {};
            if (named.is_loopback()) return {named};
            for (const net::Adapter& adapter : adapters)
                for (const auto& own : adapter_addresses(adapter))
                    if (own == named) return {named};
            return {};
        }
        for (const net::Adapter& adapter : adapters)
            if (platform::equal_ignoring_ascii_case(adapter.name, listen))
                for (const auto& address : adapter_addresses(adapter)) out.push_back(address);
    }
    std::stable_sort(out.begin(), out.end(), address_less);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<std::string> remote_urls(const std::vector<asio::ip::tcp::endpoint>& listening) {
    std::vector<asio::ip::tcp::endpoint> sorted = listening;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return address_priority(a.address()) < address_priority(b.address());
    });
    std::vector<std::string> out;
    for (const auto& endpoint : sorted) {
        const auto& address = endpoint.address();
        const std::string port = std::to_string(endpoint.port());
        if (address.is_v4())
            out.push_back("https://" + address.to_string() + ":" + port + "/");
        else
            out.push_back("https://[" + asio::ip::make_address_v6(address.to_v6().to_bytes()).to_string() +
                          "]:" + port + "/");
    }
    return out;
}

std::string endpoint_list_text(const std::vector<asio::ip::tcp::endpoint>& listening) {
    std::string out = "[";
    for (std::size_t i = 0; i < listening.size(); ++i) out += (i ? ", " : "") + endpoint_text(listening[i]);
    return out + "]";
}

std::shared_ptr<RemoteServer> RemoteServer::create(platform::Runtime& runtime,
                                                   platform::Sender<ipc::IpcItem> to_app,
                                                   std::function<void()> wake, std::filesystem::path folder,
                                                   PageTextsFn page_texts, RemoteTuning tuning) {
    return std::shared_ptr<RemoteServer>(new RemoteServer(runtime, std::move(to_app), std::move(wake),
                                                          std::move(folder), std::move(page_texts),
                                                          std::move(tuning)));
}

RemoteServer::RemoteServer(platform::Runtime& runtime, platform::Sender<ipc::IpcItem> to_app,
                           std::function<void()> wake, std::filesystem::path folder, PageTextsFn page_texts,
                           RemoteTuning tuning)
    : runtime_(runtime),
      folder_(std::move(folder)),
      to_app_(std::move(to_app)),
      wake_(std::move(wake)),
      page_texts_(std::move(page_texts)),
      tuning_(std::move(tuning)) {
    if (!tuning_.adapters) tuning_.adapters = [] { return net::list_adapters(); };
    if (!tuning_.steady_now) tuning_.steady_now = [] { return std::chrono::steady_clock::now(); };
    if (!tuning_.unix_now)
        tuning_.unix_now = [] {
            return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count());
        };
    if (tuning_.extension_origins.empty())
        tuning_.extension_origins.push_back(std::string("chrome-extension://") + KZO_EXTENSION_ID);
    devices_ = read_paired_devices(folder_ / "devices.json", tuning_.unix_now);
}

RemoteServer::~RemoteServer() = default;

void RemoteServer::stop_listeners() {
    for (const auto& listener : listeners_) stop_listener(listener);
    listeners_.clear();
    if (has_watcher_) watcher_.cancel();
    has_watcher_ = false;
}

void RemoteServer::stop() {
    std::lock_guard lock(state_mutex_);
    stop_listeners();
    ++run_;
    addresses_.clear();
    settings_.on = false;
    status_ = RemoteStatus{};
}

void RemoteServer::apply_remote_settings(RemoteSettings settings) {
    std::lock_guard lock(state_mutex_);
    if (settings == settings_ && status_) return;
    settings_ = std::move(settings);
    start_remote_server();
}

void RemoteServer::start_remote_server() {
    stop_listeners();
    addresses_.clear();
    ++run_;
    if (!settings_.on) {
        status_ = RemoteStatus{};
        return;
    }
    const std::vector<asio::ip::address> chosen =
        choose_listen_addresses(settings_.listen, tuning_.adapters());
    if (platform::trim_unicode_space(settings_.listen).empty()) start_watcher();
    if (chosen.empty()) {
        status_ = RemoteStatus{RemoteStatus::Kind::NoAddress, {}, 0, {}};
        return;
    }
    std::vector<std::string> names{"localhost"};
    if (auto computer = read_computer_name()) names.push_back(*computer);
    for (const auto& address : chosen) names.push_back(address.to_string());
    auto certificate = load_or_make_certificate(folder_, names);
    if (!certificate) {
        log::warn(kLogTarget,
                  "remote control: no certificate: " + start_failure_log_text(certificate.error()));
        status_ = RemoteStatus{RemoteStatus::Kind::Failed, {}, 0, std::move(certificate.error())};
        return;
    }
    fingerprint_ = certificate->fingerprint;
    std::optional<RemoteStatus> candidate;
    std::vector<asio::ip::tcp::endpoint> listening;
    auto guard = std::make_shared<const GuardState>(GuardState{settings_.hosts, shared_from_this(), run_});
    for (const auto& address : chosen) {
        auto bound = bind_listener(runtime_, address, settings_.port);
        if (!bound) {
            // asio's own error category maps to no generic condition: compare with asio's code.
            if (bound.error() == asio::error::address_in_use)
                candidate = RemoteStatus{RemoteStatus::Kind::PortBusy, {}, settings_.port, {}};
            else if (!candidate)
                candidate = RemoteStatus{RemoteStatus::Kind::Failed, {}, 0, listen_failure(bound.error())};
            continue;
        }
        std::error_code ec;
        const auto local = bound->local_endpoint(ec);
        if (!ec) bound->non_blocking(true, ec);
        if (ec) continue;
        auto listener = std::make_shared<Listener>(std::move(*bound));
        listener->guard = guard;
        listener->tls = certificate->tls;
        run_listener(listener);
        listeners_.push_back(std::move(listener));
        listening.push_back(local);
    }
    log::info(kLogTarget, "remote control: listening on " + endpoint_list_text(listening));
    addresses_ = chosen;
    if (!listening.empty())
        status_ = RemoteStatus{RemoteStatus::Kind::Listening, std::move(listening), 0, {}};
    else
        status_ = candidate.value_or(RemoteStatus{RemoteStatus::Kind::NoAddress, {}, 0, {}});
}

void RemoteServer::start_watcher() {
    watcher_ = platform::CancelToken();
    has_watcher_ = true;
    std::weak_ptr<RemoteServer> weak = weak_from_this();
    platform::CancelToken token = watcher_;
    const auto every = tuning_.watch_every;
    auto watch = [](std::weak_ptr<RemoteServer> held, platform::CancelToken stop,
                    std::chrono::milliseconds period) -> asio::awaitable<void> {
        for (;;) {
            if (!co_await platform::sleep_for(period, stop)) co_return;
            auto server = held.lock();
            if (!server) co_return;
            // Listing, comparing and restarting block: the pool for blocking work takes them.
            auto check = [server, token = stop] {
                auto now = choose_listen_addresses("", server->tuning_.adapters());
                std::lock_guard lock(server->state_mutex_);
                if (token.is_cancelled() || !server->settings_.on ||
                    !platform::trim_unicode_space(server->settings_.listen).empty() ||
                    now == server->addresses_)
                    return false;
                server->has_watcher_ = false;
                server->start_remote_server();
                return true;
            };
            if (co_await server->runtime_.blocking(std::move(check))) co_return;
        }
    };
    runtime_.spawn(watch(std::move(weak), std::move(token), every));
}

RemoteStatus RemoteServer::read_remote_status() const {
    std::lock_guard lock(state_mutex_);
    return status_.value_or(RemoteStatus{});
}

std::vector<std::string> RemoteServer::list_remote_addresses() const {
    const RemoteStatus status = read_remote_status();
    if (status.kind != RemoteStatus::Kind::Listening) return {};
    return remote_urls(status.listening);
}

std::string RemoteServer::make_pairing_code() {
    std::lock_guard lock(pairing_mutex_);
    return remote::make_pairing_code(pairing_, steady_now(), platform::random_u64());
}

void RemoteServer::clear_pairing_code() {
    std::lock_guard lock(pairing_mutex_);
    remote::clear_pairing_code(pairing_);
}

PairingView RemoteServer::read_pairing_state() const {
    std::lock_guard lock(pairing_mutex_);
    return remote::read_pairing_state(pairing_, tuning_.steady_now());
}

std::optional<std::string> RemoteServer::read_remote_fingerprint() const {
    std::lock_guard lock(state_mutex_);
    return fingerprint_;
}

std::vector<Device> RemoteServer::list_paired_devices() const {
    std::lock_guard lock(devices_mutex_);
    return devices_.devices;
}

void RemoteServer::remove_paired_device(std::string_view id) {
    std::lock_guard lock(devices_mutex_);
    forget_device(devices_, id);
}

std::uint64_t RemoteServer::current_run() const {
    std::lock_guard lock(state_mutex_);
    return run_;
}

std::optional<std::string> RemoteServer::ask_app_blocking(ipc::IpcRequest request) {
    request.from_remote = true;
    auto [reply_tx, reply_rx] = platform::make_channel<std::string>();
    ipc::IpcItem item{std::move(request), std::move(reply_tx),
                      std::chrono::steady_clock::now() + tuning_.app_answer};
    if (!to_app_.send(std::move(item))) return std::nullopt;
    wake();
    auto [status, answer] = reply_rx.recv_for(tuning_.app_answer);
    if (status == platform::RecvStatus::Value) return answer;
    // What came in this moment is still the answer; a later one fails to send, and the app withdraws its add.
    return reply_rx.close_taking_first();
}

}  // namespace kzo::remote

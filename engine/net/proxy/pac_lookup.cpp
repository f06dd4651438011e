#include "engine/net/proxy/pac_lookup.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>

namespace kzo::net {
namespace {

using Clock = std::chrono::steady_clock;

// One request of the resolver with what it points to: the name and the hints live as long as it does.
struct Lookup {
    std::string host;
    addrinfo hints{};
    gaicb request{};
};

void free_result(Lookup& lookup) {
    if (lookup.request.ar_result != nullptr) ::freeaddrinfo(lookup.request.ar_result);
    lookup.request.ar_result = nullptr;
}

// Look-ups given up while the resolver still works on them: it writes into them until it is done.
struct Stragglers {
    std::mutex mutex;  // guards `waiting`
    std::vector<std::unique_ptr<Lookup>> waiting;

    void keep(std::unique_ptr<Lookup> lookup) {
        std::lock_guard hold(mutex);
        reap_locked();
        waiting.push_back(std::move(lookup));
    }

  private:
    void reap_locked() {
        std::erase_if(waiting, [](std::unique_ptr<Lookup>& l) {
            if (::gai_error(&l->request) == EAI_INPROGRESS) return false;
            free_result(*l);
            return true;
        });
    }
};

Stragglers& stragglers() {
    // Process-wide: the resolver's requests outlive the run that asked for them.
    static Stragglers table;
    return table;
}

timespec as_timespec(Clock::duration d) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d - s);
    return timespec{static_cast<std::time_t>(s.count()), static_cast<long>(ns.count())};
}

// Waits for the request until `until`; false when it is still running then.
bool wait_for(gaicb* request, Clock::time_point until) {
    const gaicb* list[] = {request};
    while (::gai_error(request) == EAI_INPROGRESS) {
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero()) return false;
        const timespec wait = as_timespec(left);
        const int waited = ::gai_suspend(list, 1, &wait);
        if (waited == EAI_AGAIN) return ::gai_error(request) != EAI_INPROGRESS;
    }
    return true;
}

std::vector<std::string> texts_of(const addrinfo* answer) {
    std::vector<std::string> out;
    for (const addrinfo* a = answer; a != nullptr; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = nullptr;
        if (a->ai_family == AF_INET)
            raw = &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
        else if (a->ai_family == AF_INET6)
            raw = &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr;
        if (raw == nullptr || ::inet_ntop(a->ai_family, raw, text, sizeof text) == nullptr) continue;
        if (std::find(out.begin(), out.end(), text) == out.end()) out.emplace_back(text);
    }
    return out;
}

}  // namespace

std::vector<std::string> system_host_addresses(const std::string& host, std::chrono::milliseconds within) {
    if (host.empty() || within <= std::chrono::milliseconds::zero()) return {};
    const auto until = Clock::now() + within;
    auto lookup = std::make_unique<Lookup>();
    lookup->host = host;
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;  // one entry per address
    lookup->request.ar_name = lookup->host.c_str();
    lookup->request.ar_request = &lookup->hints;
    gaicb* list[] = {&lookup->request};
    if (::getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) return {};
    // Cancelled, the request answers EAI_CANCELED below; done meanwhile, it answers as it is.
    if (!wait_for(&lookup->request, until) && ::gai_cancel(&lookup->request) == EAI_NOTCANCELED) {
        stragglers().keep(std::move(lookup));
        return {};
    }
    std::vector<std::string> out;
    if (::gai_error(&lookup->request) == 0) out = texts_of(lookup->request.ar_result);
    free_result(*lookup);
    return out;
}

}  // namespace kzo::net

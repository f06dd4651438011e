#include "engine/net/dns/server_memory.hpp"

#include <algorithm>
#include <utility>

#include "platform/text/text.hpp"

namespace kzo::net {

void ServerInfo::record_connect_time(Duration connect) {
    std::lock_guard lock(mutex_);
    if (!fastest_connect_ || connect < *fastest_connect_) fastest_connect_ = connect;
}

std::optional<ServerInfo::Duration> ServerInfo::fastest_connect() const {
    std::lock_guard lock(mutex_);
    return fastest_connect_;
}

void ServerInfo::set_cdn(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    cdn_ = std::move(name);
}

std::optional<std::string> ServerInfo::cdn() const {
    std::lock_guard lock(mutex_);
    return cdn_;
}

void ServerInfo::note_peer(asio::ip::address peer, bool https) {
    std::lock_guard lock(mutex_);
    peer_ = peer;
    https_ = https;
}

std::optional<asio::ip::address> ServerInfo::peer() const {
    std::lock_guard lock(mutex_);
    return peer_;
}

void ServerInfo::set_https(bool https) {
    std::lock_guard lock(mutex_);
    https_ = https;
}

bool ServerInfo::https() const {
    std::lock_guard lock(mutex_);
    return https_;
}

void ServerInfo::set_proxied(bool proxied) {
    std::lock_guard lock(mutex_);
    proxied_ = proxied;
}

bool ServerInfo::proxied() const {
    std::lock_guard lock(mutex_);
    return proxied_;
}

ServerDetails ServerInfo::summary() const {
    std::lock_guard lock(mutex_);
    return ServerDetails{peer_, fastest_connect_, proxied_, cdn_};
}

ServerDetails server_summary(const ServerInfo& info) {
    return info.summary();
}

void AnsweringServerSlot::note(std::string host, asio::ip::address ip) {
    std::lock_guard lock(mutex_);
    server_ = AnsweringServer{std::move(host), ip};
}

std::optional<AnsweringServer> AnsweringServerSlot::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(server_, std::nullopt);
}

ConnectTimer::ConnectTimer(const platform::Clock& clock, SharedServerInfo info)
    : clock_(clock), info_(std::move(info)), start_(clock.steady_now()) {}

std::optional<ServerInfo::Duration> ConnectTimer::finish(bool connected) {
    if (!connected) return std::nullopt;
    const auto net = std::max(clock_.steady_now() - start_ - dns_.total(), ServerInfo::Duration::zero());
    if (info_) info_->record_connect_time(net);
    return net;
}

void set_avoided_family(AvoidedFamilies& avoided, std::string_view host, IpFamily family) {
    std::erase_if(avoided,
                  [&](const auto& entry) { return platform::equal_ignoring_ascii_case(entry.first, host); });
    avoided.emplace_back(platform::to_ascii_lower(host), family);
}

std::optional<IpFamily> avoided_family(const AvoidedFamilies& avoided, std::string_view host) {
    for (const auto& [name, family] : avoided) {
        if (platform::equal_ignoring_ascii_case(name, host)) return family;
    }
    return std::nullopt;
}

std::string describe_family_switch(const FamilySwitch& change) {
    const IpFamily other = change.failed == IpFamily::V4 ? IpFamily::V6 : IpFamily::V4;
    return change.host + " refused over " + family_name(change.failed) + ", downloading over " +
           family_name(other);
}

FallbackStart start_family_fallback(std::optional<std::uint16_t> failed_status,
                                    const std::optional<AnsweringServer>& server,
                                    const AdapterBinding& binding) {
    if (failed_status != 403) return {};
    FamilyPick pick = pick_ip_family(server, binding);
    switch (pick.kind) {
        case FamilyPick::Kind::Stay:
            return {};
        case FamilyPick::Kind::Refused:
            return FallbackStart{FallbackStart::Kind::Refused, {}, std::move(pick.text)};
        case FamilyPick::Kind::Switch:
            return FallbackStart{
                FallbackStart::Kind::Switch, FamilySwitch{std::move(pick.host), pick.failed}, {}};
    }
    return {};
}

bool answer_too_small(std::optional<std::uint64_t> browser_size, std::optional<std::uint64_t> answer_total) {
    return browser_size && *browser_size > kSmallAnswerLimit && answer_total &&
           *answer_total <= kSmallAnswerLimit;
}

FallbackEnd finish_family_fallback(SecondAttempt attempt, const FamilySwitch& change,
                                   AvoidedFamilies& avoided, std::optional<std::uint64_t> browser_size,
                                   std::optional<std::uint64_t> answer_total, std::string* log_line) {
    switch (attempt) {
        case SecondAttempt::Cancelled:
        case SecondAttempt::AdapterFailed:
            return FallbackEnd::ReturnFailure;
        case SecondAttempt::OtherFailure:
            return FallbackEnd::KeepPrevious;
        case SecondAttempt::Answered:
            break;
    }
    set_avoided_family(avoided, change.host, change.failed);
    if (log_line) *log_line = describe_family_switch(change);
    return answer_too_small(browser_size, answer_total) ? FallbackEnd::NotTheFile : FallbackEnd::UseNewAnswer;
}

}  // namespace kzo::net

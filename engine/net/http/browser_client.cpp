#include "engine/net/http/browser_client.hpp"

#include <algorithm>
#include <cctype>

#include "engine/net/proxy/proxy_choice.hpp"
#include "platform/text/text.hpp"

namespace kzo::net {

namespace {

constexpr std::string_view kSigalgsChromium =
    "ecdsa_secp256r1_sha256:rsa_pss_rsae_sha256:rsa_pkcs1_sha256:ecdsa_secp384r1_sha384:rsa_pss_rsae_sha384:"
    "rsa_pkcs1_sha384:rsa_pss_rsae_sha512:rsa_pkcs1_sha512";

std::shared_ptr<const TlsProfile> chromium_tls() {
    static const auto profile = std::make_shared<const TlsProfile>(TlsProfile{
        .tls12_ciphers =
            "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
            "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
            "ECDHE-RSA-AES128-SHA:ECDHE-RSA-AES256-SHA:AES128-GCM-SHA256:AES256-GCM-SHA384:AES128-SHA:"
            "AES256-SHA",
        .tls13_ciphers = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256",
        .groups = "X25519:P-256:P-384",
        .sigalgs = std::string(kSigalgsChromium),
    });
    return profile;
}

std::shared_ptr<const TlsProfile> firefox_tls() {
    static const auto profile = std::make_shared<const TlsProfile>(TlsProfile{
        .tls12_ciphers =
            "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
            "ECDHE-RSA-CHACHA20-POLY1305:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
            "ECDHE-ECDSA-AES256-SHA:ECDHE-ECDSA-AES128-SHA:ECDHE-RSA-AES128-SHA:ECDHE-RSA-AES256-SHA:"
            "AES128-GCM-SHA256:AES256-GCM-SHA384:AES128-SHA:AES256-SHA",
        .tls13_ciphers = "TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384",
        .groups = "X25519:P-256:P-384:P-521:ffdhe2048:ffdhe3072",
        .sigalgs =
            "ecdsa_secp256r1_sha256:ecdsa_secp384r1_sha384:ecdsa_secp521r1_sha512:rsa_pss_rsae_sha256:"
            "rsa_pss_rsae_sha384:rsa_pss_rsae_sha512:rsa_pkcs1_sha256:rsa_pkcs1_sha384:rsa_pkcs1_sha512",
    });
    return profile;
}

std::shared_ptr<const TlsProfile> safari_tls() {
    static const auto profile = std::make_shared<const TlsProfile>(TlsProfile{
        .tls12_ciphers =
            "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
            "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305:"
            "ECDHE-ECDSA-AES256-SHA:ECDHE-ECDSA-AES128-SHA:ECDHE-RSA-AES256-SHA:ECDHE-RSA-AES128-SHA:"
            "AES256-GCM-SHA384:AES128-GCM-SHA256:AES256-SHA:AES128-SHA",
        .tls13_ciphers = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256",
        .groups = "X25519:P-256:P-384:P-521",
        .sigalgs = std::string(kSigalgsChromium),
    });
    return profile;
}

// The digits after `marker` ("Chrome/" gives "126" of "Chrome/126.0.0.0"); empty when absent.
std::string major_version(std::string_view agent, std::string_view marker) {
    const auto at = agent.find(marker);
    if (at == std::string_view::npos) return {};
    std::string digits;
    for (std::size_t i = at + marker.size();
         i < agent.size() && std::isdigit(static_cast<unsigned char>(agent[i])); ++i) {
        digits += agent[i];
    }
    return digits;
}

std::string platform_hint(std::string_view agent) {
    if (agent.find("Android") != std::string_view::npos) return "\"Android\"";
    if (agent.find("CrOS") != std::string_view::npos) return "\"Chrome OS\"";
    if (agent.find("Macintosh") != std::string_view::npos) return "\"macOS\"";
    if (agent.find("Windows") != std::string_view::npos) return "\"Windows\"";
    return "\"Linux\"";
}

// The brand list a Chromium browser sends, its grease brand first as current versions do.
std::string brand_hint(BrowserKind kind, std::string_view agent) {
    std::string chromium = major_version(agent, "Chrome/");
    if (chromium.empty()) chromium = "126";
    std::string brand;
    std::string version = chromium;
    switch (kind) {
        case BrowserKind::Chrome:
            brand = "Google Chrome";
            break;
        case BrowserKind::Edge:
            brand = "Microsoft Edge";
            if (auto v = major_version(agent, "Edg/"); !v.empty()) version = v;
            break;
        case BrowserKind::Opera:
            brand = "Opera";
            if (auto v = major_version(agent, "OPR/"); !v.empty()) version = v;
            break;
        case BrowserKind::Brave:
            brand = "Brave";
            break;
        default:
            break;  // Chromium and Vivaldi name only the engine
    }
    std::string text = "\"Not/A)Brand\";v=\"8\", \"Chromium\";v=\"" + chromium + "\"";
    if (!brand.empty()) text += ", \"" + brand + "\";v=\"" + version + "\"";
    return text;
}

const HeaderPairs::value_type* find_header(const HeaderPairs& headers, std::string_view name) {
    for (const auto& header : headers) {
        if (platform::equal_ignoring_ascii_case(header.first, name)) return &header;
    }
    return nullptr;
}

}  // namespace

BrowserKind browser_kind_of_agent(std::string_view agent) {
    const auto has = [&](std::string_view word) { return agent.find(word) != std::string_view::npos; };
    if (has("Firefox/")) return BrowserKind::Firefox;
    if (has("Edg/")) return BrowserKind::Edge;
    if (has("OPR/")) return BrowserKind::Opera;
    if (has("Vivaldi/")) return BrowserKind::Vivaldi;
    if (has("Chromium/")) return BrowserKind::Chromium;
    if (has("Chrome/")) return BrowserKind::Chrome;
    if (has("Safari/")) return BrowserKind::Safari;
    return BrowserKind::Chrome;
}

BrowserProfile browser_profile(BrowserKind kind, std::string user_agent) {
    BrowserProfile profile;
    profile.kind = kind;
    const std::string_view agent = user_agent;
    if (kind == BrowserKind::Firefox || kind == BrowserKind::FirefoxFork) {
        profile.tls = firefox_tls();
        profile.headers = {
            {"User-Agent", ""},
            {"Accept",
             "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/png,"
             "image/svg+xml,*/*;q=0.8"},
            {"Accept-Language", "en-US,en;q=0.5"},
            {"Accept-Encoding", "gzip, deflate, br, zstd"},
            {"Referer", "", true},
            {"Connection", "keep-alive"},
            {"Cookie", "", true},
            {"Upgrade-Insecure-Requests", "1"},
            {"Sec-Fetch-Dest", "document"},
            {"Sec-Fetch-Mode", "navigate"},
            {"Sec-Fetch-Site", "none"},
            {"Sec-Fetch-User", "?1"},
            {"Priority", "u=0, i"},
        };
    } else if (kind == BrowserKind::Safari) {
        profile.tls = safari_tls();
        profile.headers = {
            {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
            {"Sec-Fetch-Site", "none"},
            {"Cookie", "", true},
            {"Sec-Fetch-Dest", "document"},
            {"Accept-Language", "en-US,en;q=0.9"},
            {"Sec-Fetch-Mode", "navigate"},
            {"User-Agent", ""},
            {"Referer", "", true},
            {"Accept-Encoding", "gzip, deflate, br"},
            {"Connection", "keep-alive"},
        };
    } else {
        profile.tls = chromium_tls();
        const bool mobile = agent.find("Mobile") != std::string_view::npos;
        profile.headers = {
            {"Connection", "keep-alive"},
            {"sec-ch-ua", brand_hint(kind, agent)},
            {"sec-ch-ua-mobile", mobile ? "?1" : "?0"},
            {"sec-ch-ua-platform", platform_hint(agent)},
            {"Upgrade-Insecure-Requests", "1"},
            {"User-Agent", ""},
            {"Accept",
             "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,*/*;"
             "q=0.8,application/signed-exchange;v=b3;q=0.7"},
            {"Sec-Fetch-Site", "none"},
            {"Sec-Fetch-Mode", "navigate"},
            {"Sec-Fetch-User", "?1"},
            {"Sec-Fetch-Dest", "document"},
            {"Referer", "", true},
            {"Accept-Encoding", "gzip, deflate, br, zstd"},
            {"Accept-Language", "en-US,en;q=0.9"},
            {"Cookie", "", true},
            {"Priority", "u=0, i"},
        };
    }
    profile.user_agent = std::move(user_agent);
    return profile;
}

HeaderPairs browser_request_headers(const BrowserProfile& profile, const Url& address,
                                    const HeaderPairs& caller, bool identity) {
    HeaderPairs out;
    std::vector<bool> used(caller.size(), false);
    const auto take = [&](std::string_view name) -> std::optional<std::string> {
        std::optional<std::string> value;
        for (std::size_t i = 0; i < caller.size(); ++i) {
            if (!platform::equal_ignoring_ascii_case(caller[i].first, name)) continue;
            if (!value) value = caller[i].second;  // the first of repeated ones
            used[i] = true;
        }
        return value;
    };
    const auto* referer = find_header(caller, "Referer");
    for (const BrowserHeader& header : profile.headers) {
        std::optional<std::string> value = take(header.name);
        if (platform::equal_ignoring_ascii_case(header.name, "User-Agent")) {
            value = profile.user_agent;
        } else if (platform::equal_ignoring_ascii_case(header.name, "Accept-Encoding") && identity) {
            value = "identity";
        } else if (platform::equal_ignoring_ascii_case(header.name, "Sec-Fetch-Site") && !value && referer) {
            const auto from = Url::parse(referer->second);
            const bool same = from && from->scheme() == address.scheme() &&
                              platform::equal_ignoring_ascii_case(from->host(), address.host()) &&
                              from->port() == address.port();
            value = same ? "same-origin" : "cross-site";
        } else if (!value && !header.slot) {
            value = header.value;
        }
        if (value) out.emplace_back(header.name, std::move(*value));
    }
    for (std::size_t i = 0; i < caller.size(); ++i) {
        if (!used[i] && !platform::equal_ignoring_ascii_case(caller[i].first, "Host"))
            out.push_back(caller[i]);
    }
    return out;
}

ConnectionSlot& ConnectionSlot::operator=(ConnectionSlot&& other) noexcept {
    if (this != &other) {
        release();
        slots_ = std::move(other.slots_);
        index_ = other.index_;
        other.slots_.reset();
    }
    return *this;
}

void ConnectionSlot::release() {
    if (!slots_) return;
    {
        std::lock_guard lock(slots_->mutex);
        if (index_ < slots_->marks.size()) slots_->marks[index_] = 0;
    }
    slots_.reset();
}

ConnectionSlot take_connection_slot(const std::shared_ptr<ConnectionSlots>& slots) {
    std::lock_guard lock(slots->mutex);
    auto free = std::find_if(slots->marks.begin(), slots->marks.end(), [](std::uint8_t m) { return m != 1; });
    std::size_t index = static_cast<std::size_t>(free - slots->marks.begin());
    if (free == slots->marks.end()) slots->marks.push_back(0);
    slots->marks[index] = 1;
    return ConnectionSlot(slots, index);
}

BrowserImitatingClient::BrowserImitatingClient(asio::any_io_executor executor, BrowserProfile profile,
                                               BrowserClientSettings settings)
    : executor_(std::move(executor)),
      profile_(std::move(profile)),
      settings_(std::move(settings)),
      dns_(settings_.connection) {}

std::expected<TransportRequest, TransportError> BrowserImitatingClient::request_for(
    const Url& address, const HeaderPairs& headers, bool identity) const {
    TransportRequest request;
    request.address = address.serialize();
    request.headers = browser_request_headers(profile_, address, headers, identity);
    request.version = HttpVersion::Http2;
    request.decode_content = !identity;
    request.connect_timeout = settings_.connection.connect_timeout;
    request.stall_timeout = settings_.connection.read_timeout;
    request.allowed_certificates = settings_.connection.allowed_certs;
    request.ca_file = settings_.connection.ca_file;
    request.outside_only = settings_.connection.outside_only;
    request.tls_profile = profile_.tls;
    auto route = proxy_route_for(settings_.connection.proxy, request.address, ProxyChoiceContext{});
    if (!route) return std::unexpected(proxy_failure(std::move(route.error())));
    set_proxy_route(request, *route);
    request.pinned_addresses =
        fixed_address_entries(settings_.connection.fixed_addresses, address.host(), address.port());
    request.resolver = dns_.resolver(address.port());
    request.system_lookups = dns_.system_lookups();
    return request;
}

asio::awaitable<std::expected<std::unique_ptr<Exchange>, TransportError>> BrowserImitatingClient::get(
    const Url& address, HeaderPairs headers, std::size_t group, bool identity) {
    auto request = request_for(address, headers, identity);
    if (!request) co_return std::unexpected(std::move(request.error()));
    if (pools_.size() <= group) pools_.resize(group + 1);
    if (!pools_[group]) pools_[group] = std::make_unique<Transport>(executor_);
    auto opening = pools_[group]->open(std::move(*request));
    co_return co_await std::move(opening);
}

namespace {

bool mentions_time_out(std::string_view text) {
    const std::string lower = platform::to_ascii_lower(text);
    return lower.find("timed out") != std::string::npos || lower.find("timeout") != std::string::npos;
}

}  // namespace

TransportError client_failure_error(const TransportError& failure) {
    const auto* http = failure.get<fail::Http>();
    if (!http || !http->error) return failure;
    const HttpError& error = *http->error;
    NetKind kind = NetKind::Connect;
    // libcurl's own phrase for a failed TLS set-up.
    if (!error.causes.empty() && error.causes.front() == "SSL connect error") {
        kind = NetKind::Tls;
    } else if (error.error_class == HttpErrorClass::TimedOut ||
               std::any_of(error.causes.begin(), error.causes.end(), mentions_time_out) ||
               (error.lookup && mentions_time_out(to_text(*error.lookup)))) {
        kind = NetKind::Timeout;
    } else if (error.error_class == HttpErrorClass::Body || error.error_class == HttpErrorClass::Decode) {
        kind = NetKind::Lost;
    }
    // The program's own reason (a local address refused, which no retry mends) goes with the record.
    if (error.reason) return reason_failure(kind, *error.reason);
    std::string cause;
    if (!error.causes.empty() && error.causes.back().find("://") == std::string::npos) {
        cause = os_error_text(error.causes.back());
    }
    return fail::Net{kind, std::move(cause), error.lookup};
}

TransportError tls_failure_error(NetKind kind, std::string_view message) {
    constexpr std::string_view kNoRoots =
        "this system has no trusted certificates to check the server with (install the ca-certificates "
        "package)";
    if (message.find(kNoRoots) != std::string_view::npos) return fail::NoCertificates{};
    return fail::Net{kind, os_error_text(message)};
}

}  // namespace kzo::net

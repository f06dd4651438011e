#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <asio/ip/address.hpp>
#include <cstdio>
#include <cstring>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/addresses/local_address.hpp"
#include "engine/net/http/allowed_cert.hpp"
#include "engine/net/http/tls_profile.hpp"
#include "engine/net/http/transport_state.hpp"
#include "engine/net/proxy/proxy_address.hpp"

namespace kzo::net::exchange_parts {
namespace {

using State = Exchange::State;

// The index under which an SSL_CTX carries its exchange for the verify callback.
int exchange_index() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

std::string hex(const unsigned char* bytes, unsigned int size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// Opens each connection's socket bound to the exchange's adapter before libcurl connects it.
curl_socket_t open_bound_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    const auto& binding = *static_cast<const ClientBinding*>(user);
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0 || purpose != CURLSOCKTYPE_IPCXN || !binding.local_address) return fd;
    const asio::ip::address& local = *binding.local_address;
    const bool v4 = address->family == AF_INET;
    if (v4 != local.is_v4()) {
        // The adapter has no address of that family: the connection must not take another route.
        ::close(fd);
        return CURL_SOCKET_BAD;
    }
    if (!pin_socket_to_adapter(fd, binding)) {
        ::close(fd);
        return CURL_SOCKET_BAD;
    }
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v4) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        const auto bytes = local.to_v4().to_bytes();
        std::memcpy(&in->sin_addr, bytes.data(), bytes.size());
        length = sizeof(sockaddr_in);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        const auto bytes = local.to_v6().to_bytes();
        std::memcpy(&in6->sin6_addr, bytes.data(), bytes.size());
        in6->sin6_scope_id = local.to_v6().scope_id();
        length = sizeof(sockaddr_in6);
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
        ::close(fd);
        return CURL_SOCKET_BAD;
    }
    return fd;
}

bool is_local_socket_address(const curl_sockaddr& address) {
    sockaddr_storage storage{};
    std::memcpy(&storage, &address.addr, std::min<std::size_t>(address.addrlen, sizeof storage));
    if (address.family == AF_INET) {
        asio::ip::address_v4::bytes_type bytes{};
        std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, bytes.size());
        return is_local_ipv4(bytes);
    }
    if (address.family == AF_INET6) {
        asio::ip::address_v6::bytes_type bytes{};
        std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr, bytes.size());
        return is_local_ipv6(bytes);
    }
    return false;
}

}  // namespace

// Every socket of the exchange, FTP data and redirect targets alike: refused when an outside-only request
// meets a local address (the proxy's own address is the user's choice), else bound to the adapter if any.
curl_socket_t open_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    auto& state = *static_cast<State*>(user);
    if (state.request.outside_only && state.request.proxy.empty() && is_local_socket_address(*address)) {
        state.local_refused = true;
        return CURL_SOCKET_BAD;
    }
    if (state.request.binding) return open_bound_socket(&*state.request.binding, purpose, address);
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

namespace {

int on_verify(int ok, X509_STORE_CTX* store) {
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* state =
        ssl ? static_cast<State*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), exchange_index())) : nullptr;
    if (ok || !state) return ok;
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (!leaf) return ok;
    const int error = X509_STORE_CTX_get_error(store);
    if (state->verify_error == X509_V_OK) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digest_size = 0;
        if (X509_digest(leaf, EVP_sha256(), digest, &digest_size) != 1) return ok;
        state->verify_error = error;
        CertInfo info;
        info.host = state->tls_host;
        info.port = state->tls_port;
        info.sha256 = hex(digest, digest_size);
        info.problem = cert_problem(error);
        info.self_signed = X509_check_issued(leaf, leaf) == X509_V_OK;
        if (error == X509_V_ERR_CERT_HAS_EXPIRED) {
            if (const ASN1_TIME* after = X509_get0_notAfter(leaf)) {
                struct tm when {};
                if (ASN1_TIME_to_tm(after, &when) == 1) {
                    char text[32];
                    std::snprintf(text, sizeof text, "%04d-%02d-%02d", when.tm_year + 1900, when.tm_mon + 1,
                                  when.tm_mday);
                    info.expired_since = text;
                }
            }
        }
        state->cert_allowed = is_allowed_certificate(state->request.allowed_certificates, info.host,
                                                     info.port, info.sha256, info.problem);
        state->cert = std::move(info);
    }
    // The user trusted this certificate for this server despite its first refusal; further refusals of the
    // same kinds go with it, but never revoked or otherwise unusable certificates.
    if (state->cert_allowed && can_be_allowed(cert_problem(error))) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    return 0;
}

}  // namespace

// Our verify callback checks the server's name unless the connection goes through an HTTPS proxy, whose own
// TLS connection shares these settings and is checked by libcurl.
void set_tls_server(State& state, CURL* easy) {
    const auto target = read_request_address(state.request.address);
    if (!target || target->scheme != "https" || state.request.proxy.starts_with("https://")) return;
    state.tls_host = target->host;
    state.tls_port = target->port_or_default();
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
}

CURLcode on_ssl_context(CURL*, void* context, void* user) {
    auto* ctx = static_cast<SSL_CTX*>(context);
    SSL_CTX_set_ex_data(ctx, exchange_index(), user);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, on_verify);
    auto& state = *static_cast<State*>(user);
    // The name is checked inside the chain's verification, so that a wrong name reaches on_verify like any
    // other refusal and an allowed certificate can answer it.
    if (!state.tls_host.empty()) {
        X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        std::error_code ec;
        asio::ip::make_address(state.tls_host, ec);
        if (!ec) {
            X509_VERIFY_PARAM_set1_ip_asc(param, state.tls_host.c_str());
        } else {
            X509_VERIFY_PARAM_set1_host(param, state.tls_host.c_str(), state.tls_host.size());
        }
    }
    if (state.request.tls_profile) apply_tls_profile(ctx, *state.request.tls_profile);
    return CURLE_OK;
}
}  // namespace kzo::net::exchange_parts

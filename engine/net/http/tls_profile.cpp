#include "engine/net/http/tls_profile.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>

namespace kzo::net {

void apply_tls_profile(void* handle, const TlsProfile& profile) {
    CURL* easy = static_cast<CURL*>(handle);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!profile.tls12_ciphers.empty())
        curl_easy_setopt(easy, CURLOPT_SSL_CIPHER_LIST, profile.tls12_ciphers.c_str());
    if (!profile.tls13_ciphers.empty())
        curl_easy_setopt(easy, CURLOPT_TLS13_CIPHERS, profile.tls13_ciphers.c_str());
    if (!profile.groups.empty()) curl_easy_setopt(easy, CURLOPT_SSL_EC_CURVES, profile.groups.c_str());
    curl_easy_setopt(easy, CURLOPT_SSL_ENABLE_ALPN, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, profile.session_tickets ? 1L : 0L);
}

void apply_tls_profile(SSL_CTX* context, const TlsProfile& profile) {
    if (!profile.sigalgs.empty()) SSL_CTX_set1_sigalgs_list(context, profile.sigalgs.c_str());
    if (profile.status_request) SSL_CTX_set_tlsext_status_type(context, TLSEXT_STATUSTYPE_ocsp);
    if (!profile.session_tickets) SSL_CTX_set_options(context, SSL_OP_NO_TICKET);
}

}  // namespace kzo::net

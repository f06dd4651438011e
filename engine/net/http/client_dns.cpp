#include "engine/net/http/client_dns.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "engine/net/dns/lookup_runtime.hpp"

namespace kzo::net {

ClientDns::ClientDns(const ConnectionSettings& settings) : settings_(settings) {}

std::shared_ptr<const EngineResolver> ClientDns::resolver(std::uint16_t probe_port) const {
    if (settings_.dns.is_system()) return nullptr;
    std::lock_guard lock(mutex_);
    if (!resolver_) {
        const std::chrono::steady_clock::duration timeout = settings_.connect_timeout;
        auto lookups = settings_.lookups ? settings_.lookups : std::make_shared<LookupRuntime>();
        EngineResolver made(std::move(lookups), settings_.fixed_addresses, probe_port ? probe_port : 443,
                            settings_.dns, pem_file_certificates(settings_.ca_file), settings_.adapter,
                            timeout);
        resolver_ =
            std::make_shared<const EngineResolver>(made.with_avoided_families(settings_.avoided_families));
    }
    return resolver_;
}

std::shared_ptr<LookupRuntime> ClientDns::system_lookups() const {
    if (!settings_.dns.is_system()) return nullptr;
    if (settings_.lookups) return settings_.lookups;
    std::lock_guard lock(mutex_);
    if (!own_lookups_) own_lookups_ = std::make_shared<LookupRuntime>();
    return own_lookups_;
}

ExtraCertificates pem_file_certificates(const std::string& path) {
    ExtraCertificates out;
    if (path.empty()) return out;
    BIO* file = BIO_new_file(path.c_str(), "r");
    if (!file) {
        ERR_clear_error();
        return out;
    }
    while (X509* certificate = PEM_read_bio_X509(file, nullptr, nullptr, nullptr)) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(certificate, &der);
        if (length > 0) out.emplace_back(der, der + length);
        OPENSSL_free(der);
        X509_free(certificate);
    }
    ERR_clear_error();  // the end of the file reads as an error
    BIO_free(file);
    return out;
}

}  // namespace kzo::net

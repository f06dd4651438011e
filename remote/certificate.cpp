/*
 * Gives the remote server a TLS context and the fingerprint of its certificate, from the pair on
 * disk when enough days are left and from a newly made pair otherwise. load_or_make_certificate
 * drives the steps: it prepares the folder, asks reusable for a stored pair and hands that to
 * tls_config; without a usable one it runs make_certificate, store and tls_config in that order.
 * Key and certificate travel between the steps as DER bytes in a Made, so a new pair is decoded
 * the same way as a stored one. Failures that end the start come back as a StartFailure naming the
 * step.
 */
#include "remote/certificate.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <asio/ip/address.hpp>

#include <array>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "json/reader.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::remote {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_remote";
// Sets both the certificate's notAfter and the `until` of cert.json, so the record and the
// certificate name the same end day.
constexpr std::int64_t kValidDays = 800;
// A pair with this many days left or fewer is replaced. On day 20000 an `until` of 20031 is
// reused, one of 20030 is not.
constexpr std::int64_t kRenewWithin = 30;
// A certificate, its key and their record are a few kilobytes each.
constexpr std::uint64_t kMostCertificateFileBytes = 64 << 10;

using Step = StartFailure::Step;

// The step's failure with OpenSSL's words for its first queued error (none when it queued none).
std::unexpected<StartFailure> openssl_failure(Step step) {
    const unsigned long code = ERR_get_error();
    // Drops the rest of this thread's queue, so that a later failure does not report words left
    // over from this one.
    ERR_clear_error();
    StartFailure failure{step, {}, {}, {}};
    if (code != 0) {
        std::array<char, 256> text{};
        ERR_error_string_n(code, text.data(), text.size());
        failure.words = text.data();
    }
    return std::unexpected(std::move(failure));
}

std::unexpected<StartFailure> io_failure(Step step, platform::IoError io) {
    return std::unexpected(StartFailure{step, {}, std::move(io), {}});
}

struct KeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CertFree {
    void operator()(X509* p) const { X509_free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

bool is_address_text(const std::string& name) {
    std::error_code ec;
    (void)asio::ip::make_address(name, ec);
    return !ec;
}

// "DNS:a,IP:b" for the subject alternative names; a failure for a name outside ASCII.
std::expected<std::string, StartFailure> alt_names(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        for (unsigned char c : name)
            if (c > 0x7e || c < 0x21 || c == ',')
                return std::unexpected(StartFailure{Step::NotADnsName, name, {}, {}});
        out += (out.empty() ? "" : ",") + std::string(is_address_text(name) ? "IP:" : "DNS:") + name;
    }
    // Stays empty for an empty list, which make_certificate takes as "leave the extension out".
    return out;
}

// Builds the extension from OpenSSL's text form of its value. The certificate stands as both
// issuer and subject in the context because it signs itself.
bool add_extension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) return false;
    const bool added = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed whether or not it was added.
    X509_EXTENSION_free(ext);
    return added;
}

// The serial: the SHA-256 of the public key, cut to 20 bytes, top bit cleared.
bool set_serial(X509* cert, EVP_PKEY* key) {
    unsigned char* der = nullptr;
    // With a null `der` OpenSSL allocates the buffer itself, hence the OPENSSL_free below.
    const int length = i2d_PUBKEY(key, &der);
    if (length <= 0) return false;
    std::array<unsigned char, 32> digest{};
    unsigned int size = 0;
    EVP_Digest(der, static_cast<std::size_t>(length), digest.data(), &size, EVP_sha256(), nullptr);
    OPENSSL_free(der);
    // DER integers are signed: a first byte of 0xf3 would need a leading zero and make 21 bytes,
    // more than X.509 allows for a serial. Cleared to 0x73, the number stays positive and within
    // 20.
    digest[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(digest.data(), 20, nullptr);
    // Writes into the serial the certificate already owns, so only `number` is left to free.
    const bool set = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
    BN_free(number);
    return set;
}

// An empty result means the encoding failed; make_certificate tests for it.
std::string der_of_cert(X509* cert) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    if (length <= 0) return {};
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return out;
}

// Unencrypted PKCS#8, a form that d2i_AutoPrivateKey in tls_config recognises by itself. Empty on
// failure.
std::string pkcs8_of_key(EVP_PKEY* key) {
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    if (!info) return {};
    unsigned char* der = nullptr;
    const int length = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
    // Freed before the length is tested, so the failing path releases it as well.
    PKCS8_PRIV_KEY_INFO_free(info);
    if (length <= 0) return {};
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return out;
}

// The exact bytes of key.der and cert.der. Both members are strings and Made is filled by
// position, so swapping the two would still compile.
struct Made {
    std::string key;
    std::string cert;
};

std::expected<Made, StartFailure> make_certificate(const std::vector<std::string>& names,
                                                   std::int64_t today) {
    // The names are checked first, so a bad one fails before a key is generated.
    auto sans = alt_names(names);
    if (!sans) return std::unexpected(sans.error());
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) return openssl_failure(Step::Key);
    CertPtr cert(X509_new());
    // The version field counts from zero: 2 means X.509 v3, the version that may carry extensions.
    X509_set_version(cert.get(), 2);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Kivo Download Manager"), -1, -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate needs.
    X509_set_issuer_name(cert.get(), name);
    // Valid from the start of the day before, which leaves room for clients whose clock runs
    // behind. For day 20000 the range runs from 19999 * 86400 to 20800 * 86400 seconds.
    ASN1_TIME_set(X509_getm_notBefore(cert.get()), static_cast<time_t>((today - 1) * 86400));
    ASN1_TIME_set(X509_getm_notAfter(cert.get()), static_cast<time_t>((today + kValidDays) * 86400));
    X509_set_pubkey(cert.get(), key.get());
    // The signature covers the serial, the dates, the key and the extensions, so X509_sign has to
    // stay last; a change after it would make the signature invalid. It returns the signature's
    // size, so 0 or less is the failure.
    if (!set_serial(cert.get(), key.get()) ||
        (!sans->empty() && !add_extension(cert.get(), NID_subject_alt_name, *sans)) ||
        !add_extension(cert.get(), NID_ext_key_usage, "serverAuth") ||
        X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return openssl_failure(Step::Certificate);
    Made made{pkcs8_of_key(key.get()), der_of_cert(cert.get())};
    if (made.key.empty() || made.cert.empty()) return openssl_failure(Step::Encoding);
    return made;
}

// Saved 0600 whatever the mode of the file it replaces; a link at the name is replaced, never followed.
platform::IoResult<void> save_private(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    // fs::permissions follows links, so the mode is changed only when the name itself is a regular
    // file.
    if (fs::is_regular_file(fs::symlink_status(path, ec)))
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, ec);
    if (auto saved = safesave::save_file(path, bytes); !saved) return saved;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, ec);
    return {};
}

// The record goes last: if saving the key or the certificate fails, cert.json does not yet promise
// the new end day. A key and certificate left from different pairs are caught by the key check in
// tls_config.
platform::IoResult<void> store(const fs::path& folder, const Made& made, std::int64_t today) {
    if (auto s = save_private(folder / "key.der", made.key); !s) return s;
    if (auto s = save_private(folder / "cert.der", made.cert); !s) return s;
    return save_private(folder / "cert.json", "{\"until\":" + std::to_string(today + kValidDays) + "}");
}

// The TLS server setup for the pair: TLS 1.2 and 1.3, no client certificates, no ALPN.
std::expected<std::shared_ptr<asio::ssl::context>, StartFailure> tls_config(const Made& made) {
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    SSL_CTX* ctx = context->native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
    // d2i functions advance the pointer they are given, so each gets a local one and the strings
    // stay as they are.
    const auto* cert_bytes = reinterpret_cast<const unsigned char*>(made.cert.data());
    CertPtr cert(d2i_X509(nullptr, &cert_bytes, static_cast<long>(made.cert.size())));
    const auto* key_bytes = reinterpret_cast<const unsigned char*>(made.key.data());
    KeyPtr key(d2i_AutoPrivateKey(nullptr, &key_bytes, static_cast<long>(made.key.size())));
    if (!cert) return openssl_failure(Step::CertificateRead);
    if (!key) return openssl_failure(Step::KeyRead);
    // The context takes its own references, so `cert` and `key` can release theirs on return. The
    // last call checks that the private key belongs to the certificate.
    if (SSL_CTX_use_certificate(ctx, cert.get()) != 1 || SSL_CTX_use_PrivateKey(ctx, key.get()) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1)
        return openssl_failure(Step::KeyMismatch);
    return context;
}

// Looks only at the record's date and whether both files can be read; whether their bytes form a
// working pair is left to tls_config.
std::optional<Made> reusable(const fs::path& folder, std::int64_t today) {
    auto record = platform::read_regular_file(folder / "cert.json", kMostCertificateFileBytes);
    if (!record) return std::nullopt;
    auto until = read_made_record(*record);
    // Compared without the subtraction first: an end date far in the past would overflow it.
    if (!until || *until < today || *until - today < kRenewWithin + 1) return std::nullopt;
    auto cert = platform::read_regular_file(folder / "cert.der", kMostCertificateFileBytes);
    auto key = platform::read_regular_file(folder / "key.der", kMostCertificateFileBytes);
    if (!cert || !key) return std::nullopt;
    return Made{std::move(*key), std::move(*cert)};
}

}  // namespace

std::int64_t day_number_today() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return seconds < 0 ? 0 : seconds / 86400;
}

// Counts in years that begin on 1 March, which puts the leap day at the end, and in eras of 400
// years or 146097 days. Day 0 gives era 4, year of era 369, day of year 306 and month index 10, so
// 1 January 1970.
CivilDate civil_from_days(std::int64_t days) {
    const std::int64_t z = days + 719468;
    // Rounds down for negative values, where plain division rounds towards zero: z = -1 gives era
    // -1 and day of era 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return CivilDate{static_cast<std::int32_t>(y), static_cast<unsigned>(m), static_cast<unsigned>(d)};
}

std::optional<std::string> read_computer_name() {
    std::optional<std::string> text;
    if (const char* value = std::getenv("COMPUTERNAME"); value && platform::is_valid_utf8(value)) {
        text = value;
    } else {
        for (const char* file : {"/proc/sys/kernel/hostname", "/etc/hostname"}) {
            auto read = platform::read_file(file);
            if (read && platform::is_valid_utf8(*read)) {
                text = std::move(*read);
                break;
            }
        }
    }
    if (!text) return std::nullopt;
    std::string name = platform::to_ascii_lower(platform::trim_unicode_space(*text));
    // 63 bytes is the longest label DNS allows.
    if (name.empty() || name.size() > 63) return std::nullopt;
    return name;
}

std::optional<std::int64_t> read_made_record(std::string_view text) {
    auto value = json::parse(text);
    if (!value) return std::nullopt;
    const json::Value* until = nullptr;
    // An array of one value is accepted as well, so [20800] reads like {"until":20800}.
    if (const auto* array = value->if_array()) {
        if (array->size() != 1) return std::nullopt;
        until = &(*array)[0];
    } else if (const auto* object = value->if_object()) {
        for (const auto& member : *object) {
            if (member.key != "until") continue;
            // A second `until` makes the record unreadable, since neither could be preferred;
            // other members are ignored.
            if (until) return std::nullopt;
            until = &member.value;
        }
    }
    if (!until) return std::nullopt;
    // A larger value would turn negative in the cast.
    if (auto u = until->if_u64(); u && *u <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(*u);
    if (auto i = until->if_i64()) return *i;
    return std::nullopt;
}

std::string fingerprint_of(std::string_view der) {
    std::array<unsigned char, 32> digest{};
    unsigned int size = 0;
    EVP_Digest(der.data(), der.size(), digest.data(), &size, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        if (i) out += ':';
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

std::expected<Certificate, StartFailure> load_or_make_certificate(const fs::path& folder,
                                                                  const std::vector<std::string>& names,
                                                                  std::optional<std::int64_t> today) {
    // One day number serves the whole call, so a midnight in between cannot make the certificate
    // and its record disagree.
    const std::int64_t day = today.value_or(day_number_today());
    if (auto made = platform::create_private_folder(folder); !made)
        return io_failure(Step::Folder, made.error());
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, ec);
    // `names` plays no part here: a stored pair is reused whatever names it was made for.
    std::optional<Made> pair = reusable(folder, day);
    if (pair) {
        if (auto tls = tls_config(*pair))
            return Certificate{fingerprint_of(pair->cert), std::move(*tls)};
        else
            log::warn(kLogTarget, "remote control: the stored certificate was refused (" +
                                      start_failure_log_text(tls.error()) + "): a new one is made");
    }
    auto made = make_certificate(names, day);
    if (!made) return std::unexpected(std::move(made.error()));
    // Saved before it is used: a pair that cannot be kept is not served, as the next start would
    // show another fingerprint.
    if (auto stored = store(folder, *made, day); !stored) return io_failure(Step::Files, stored.error());
    auto tls = tls_config(*made);
    if (!tls) return std::unexpected(std::move(tls.error()));
    return Certificate{fingerprint_of(made->cert), std::move(*tls)};
}

}  // namespace kzo::remote

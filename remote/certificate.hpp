#pragma once
// The remote control's own certificate: made once (ECDSA P-256, self-signed, 800 days), kept in the remote
// folder as key.der (PKCS#8), cert.der and cert.json ({"until":day}) and reused while more than 30 days are
// left. The folder is 0700 and the files 0600. A stored pair the TLS setup refuses is replaced at once, with
// one warning, so a damaged key never keeps the server down.

#include <asio/ssl/context.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "remote/start_failure.hpp"

namespace kzo::remote {

struct CivilDate {
    std::int32_t year = 1970;
    unsigned month = 1;
    unsigned day = 1;
    bool operator==(const CivilDate&) const = default;
};

// Whole days since 1970-01-01 UTC; 0 for a clock before 1970.
std::int64_t day_number_today();
CivilDate civil_from_days(std::int64_t days);

// COMPUTERNAME, else /proc/sys/kernel/hostname, else /etc/hostname: the first that gives a text, trimmed
// and in ASCII lower case; none when that is empty or 64 bytes or more.
std::optional<std::string> read_computer_name();

// The `until` of a cert.json text; none when it is not a readable record.
std::optional<std::int64_t> read_made_record(std::string_view text);

struct Certificate {
    std::string fingerprint;  // SHA-256 of cert.der, 32 upper-case hex pairs joined by ":"
    std::shared_ptr<asio::ssl::context> tls;
};

// `names`: the DNS names and address texts a new certificate covers. `today` is for tests.
std::expected<Certificate, StartFailure> load_or_make_certificate(const std::filesystem::path& folder,
                                                                  const std::vector<std::string>& names,
                                                                  std::optional<std::int64_t> today = {});

// The fingerprint text of DER bytes.
std::string fingerprint_of(std::string_view der);

}  // namespace kzo::remote

#pragma once
// Why the remote control did not start: the step that failed, with OpenSSL's or the system's own words as
// they came (they have no translation). Kept in the server's status until it is shown; worded in the
// interface language where it is shown and in English in the log.

#include <cstdint>
#include <string>
#include <system_error>

#include "platform/files/io_error.hpp"

namespace kzo::remote {

struct StartFailure {
    enum class Step : std::uint8_t {
        Folder,           // the remote folder was not made: `io`
        NotADnsName,      // a name the certificate would cover is none: `words` holds the name
        Key,              // the key was not generated: OpenSSL's `words`, if it gave any
        Certificate,      // the certificate was not built or signed: OpenSSL's `words`
        Encoding,         // the pair has no DER form: OpenSSL's `words`
        Files,            // key.der, cert.der or cert.json was not written: `io`
        CertificateRead,  // the TLS setup cannot read the certificate: OpenSSL's `words`
        KeyRead,          // nor the key: OpenSSL's `words`
        KeyMismatch,      // the key is not the certificate's: OpenSSL's `words`
        Listen,           // an address could not be listened on: `listen`
    };
    Step step = Step::Listen;
    std::string words;
    platform::IoError io;
    std::error_code listen;
    bool operator==(const StartFailure&) const = default;
};

// In the interface language now.
std::string start_failure_text(const StartFailure& failure);
// In English, for the log.
std::string start_failure_log_text(const StartFailure& failure);

}  // namespace kzo::remote

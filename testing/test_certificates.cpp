/*
 * Writes an extension file, then runs openssl three times through the shell: for a self-signed
 * authority, for a key with a signing request, and for the certificate signed from both.
 */
#include "testing/test_certificates.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

namespace kzo::testing {

namespace {

bool sh(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

bool make_test_certificates(const std::filesystem::path& dir, std::string_view alt_names) {
    const std::string openssl = "/usr/bin/openssl";
    const std::string d = dir.string();
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // The temporary stream closes at the end of this statement, so the text is written out before
    // openssl reads it.
    std::ofstream(dir / "leaf.ext") << "subjectAltName=" << alt_names << "\nextendedKeyUsage=serverAuth\n";
    // Signing reads what the first two commands wrote, and && skips it when either failed.
    return sh(openssl + " req -x509" + key + " -keyout " + d + "/ca.key -out " + d +
              "/ca.pem -days 2 -subj /CN=KZO-Test-CA") &&
           sh(openssl + " req" + key + " -keyout " + d + "/leaf.key -out " + d +
              "/leaf.csr -subj /CN=127.0.0.1") &&
           sh(openssl + " x509 -req -in " + d + "/leaf.csr -CA " + d + "/ca.pem -CAkey " + d +
              "/ca.key -CAcreateserial -out " + d + "/leaf.pem -days 2 -extfile " + d + "/leaf.ext");
}

}  // namespace kzo::testing

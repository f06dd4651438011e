#pragma once
// A private certificate authority and one server certificate signed by it, made with the openssl program:
// "ca.pem", "ca.key", "leaf.pem" and "leaf.key" in `dir`.

#include <filesystem>
#include <string_view>

namespace kzo::testing {

// `alt_names` is the certificate's subjectAltName value ("IP:127.0.0.1,DNS:localhost"). False when the
// openssl program failed.
bool make_test_certificates(const std::filesystem::path& dir, std::string_view alt_names);

}  // namespace kzo::testing

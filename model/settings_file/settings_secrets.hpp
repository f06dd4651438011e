#pragma once
// Before the list file is written: every secret of the record is replaced by its stored form, so that
// the writer (run under StoredSecretsScope) puts references, not secrets, into the file.

#include <cstdint>
#include <optional>
#include <string>

#include "model/secrets.hpp"
#include "model/settings.hpp"

namespace kzo::model {

// The credential-store labels of the record's secrets. A site rule's and a login's name their site and user
// by a hash: 16 hexadecimal digits of the 64-bit FNV-1a of the trimmed site, a line feed and the user.
std::string proxy_secret_label();                               // "proxy"
std::string archive_passwords_label();                          // "archives/passwords"
std::string debrid_secret_label(const DebridAccount& account);  // "debrid/<id>"
std::string site_rule_secret_label(const SiteRule& rule);       // "siteproxy/<hash>"
std::string site_login_secret_label(const SiteLogin& login);    // "login/<hash>"
std::string package_secret_label(std::uint64_t package_id);     // "package/<id>"
// The labels these two had before, which a reference written then still names.
std::string former_site_rule_secret_label(const SiteRule& rule);     // "site-rule/<site>"
std::string former_site_login_secret_label(const SiteLogin& login);  // "site-login/<site>/<user>"

// Replaces each secret by its stored form, in this order: the proxy's, the archive passwords, the debrid
// accounts', the site rules' and the logins'. A secret the handle remembers as stored under its entry
// becomes its reference; any other non-empty secret is sealed (the empty text when that fails too) and,
// unless the store is away or did not keep this very secret before, queued for the handle's "sign-ins"
// thread (with the description the store shows beside it), so a later save writes its reference. An empty
// secret whose label has a kept reference becomes that reference again, so an entry that could not be read
// is not forgotten. A site rule without a password takes no label unless it has one.
// ListFile: a portable copy's save, which seals every secret in its own file and gives the store none; the
// references it kept are written back all the same.
enum class SecretHome : std::uint8_t { Keychain, ListFile };
void move_secrets_to_keychain(Settings& s, KeychainHandle& handle, SecretHome home = SecretHome::Keychain);

// A grabber package's archive password lives only in the credential store (and in memory for this run), under
// the package's id; the list file never holds it. Without a store it lasts until the program ends. The list
// save keeps the entry while a download of the package is listed, and the next file without one removes it.
void keep_package_password(KeychainHandle& handle, std::uint64_t package_id, const std::string& password);
std::optional<std::string> package_password(KeychainHandle& handle, std::uint64_t package_id);

}  // namespace kzo::model

#include "model/settings_file/settings_secrets.hpp"

#include <set>

#include "platform/runtime/log.hpp"

namespace kzo::model {

namespace {

// The store's word that it took a secret counts only when the entry gives the same text back: a store that
// drops or alters what it was given would otherwise leave the file with a reference to nothing.
platform::KeychainResult<> write_and_read_back(KeychainHandle& handle, const std::string& entry,
                                               const std::string& label, const std::string& secret) {
    auto written = handle.store().write(handle.service(), entry, secret, "Kivo Download Manager: " + label);
    if (!written) return written;
    auto read = handle.store().read(handle.service(), entry);
    if (!read) return std::unexpected(read.error());
    if (!*read || **read != secret)
        return std::unexpected(platform::KeychainError::other("it reads back otherwise"));
    return {};
}

std::string stored_form(const std::string& secret, const std::string& label, KeychainHandle& handle) {
    if (secret.empty()) return handle.kept_reference(label).value_or(std::string());
    std::string entry = handle.entry_name(label);
    if (handle.remembered(handle.service(), entry) == secret) return handle.reference(label);
    // A locked store stays locked for the run (we never prompt): asking it again at every save would only
    // wait on it and warn again. So would a store that did not keep this very secret before.
    if (handle.availability() != KeychainAvailability::NoKeychain &&
        handle.state() != KeychainState::Locked && handle.kept_in_settings(entry) != secret) {
        handle.note_writing(handle.service(), entry);
        auto written = write_and_read_back(handle, entry, label, secret);
        handle.note_store_call(written ? std::nullopt : std::optional(written.error().kind));
        if (written) {
            handle.remember(handle.service(), entry, secret);
            handle.drop_kept_reference(label);
            handle.drop_kept_in_settings(entry);
            log::info(kSecretsLogTarget, "sign-ins: " + label + " kept in the keychain");
            return handle.reference(label);
        }
        if (written.error().kind == platform::KeychainErrorKind::Other)
            handle.keep_in_settings(entry, secret);
        log::warn(kSecretsLogTarget, "sign-ins: " + label + " can't be stored in the keychain (" +
                                         written.error().text + "); it is sealed instead");
    }
    return seal_secret(secret);
}

// Two secrets under one label would share one entry, the later one overwriting the earlier (two accounts
// with one id, two rules for one site): a label met again in the same save takes "-2", "-3" and so on,
// in list order, so every save names the same secret alike.
class SaveLabels {
  public:
    std::string unique(std::string label) {
        if (used_.insert(label).second) return label;
        for (int n = 2;; ++n) {
            std::string next = label + "-" + std::to_string(n);
            if (used_.insert(next).second) return next;
        }
    }

  private:
    std::set<std::string> used_;
};

}  // namespace

std::string proxy_secret_label() {
    return "proxy";
}
std::string archive_passwords_label() {
    return "archive-passwords";
}
std::string debrid_secret_label(const DebridAccount& account) {
    return "debrid/" + std::to_string(account.id);
}
std::string site_rule_secret_label(const SiteRule& rule) {
    return "site-rule/" + rule.site;
}
std::string site_login_secret_label(const SiteLogin& login) {
    return "site-login/" + login.site + "/" + login.user;
}
std::string package_secret_label(std::uint64_t package_id) {
    return "package/" + std::to_string(package_id);
}

void move_secrets_to_keychain(Settings& s, KeychainHandle& handle) {
    SaveLabels labels;
    s.proxy_pass = stored_form(s.proxy_pass, labels.unique(proxy_secret_label()), handle);
    s.archive_passwords = stored_form(s.archive_passwords, labels.unique(archive_passwords_label()), handle);
    for (SiteLogin& login : s.site_logins)
        login.password = stored_form(login.password, labels.unique(site_login_secret_label(login)), handle);
    for (SiteRule& rule : s.site_rules)
        rule.proxy_pass = stored_form(rule.proxy_pass, labels.unique(site_rule_secret_label(rule)), handle);
    for (DebridAccount& account : s.debrid_accounts)
        account.secret = stored_form(account.secret, labels.unique(debrid_secret_label(account)), handle);
}

void keep_package_password(KeychainHandle& handle, std::uint64_t package_id, const std::string& password) {
    const std::string label = package_secret_label(package_id);
    const std::string entry = handle.entry_name(label);
    if (password.empty() || handle.remembered(handle.service(), entry) == password) return;
    // Remembered first: the extraction finds it in this run whatever the store says.
    handle.remember(handle.service(), entry, password);
    if (handle.availability() == KeychainAvailability::NoKeychain) return;
    auto written = handle.store().write(handle.service(), entry, password, "Kivo Download Manager: " + label);
    if (written) return;
    if (written.error().kind == platform::KeychainErrorKind::NoKeychain) handle.mark_no_keychain();
    log::warn(kSecretsLogTarget, "sign-ins: " + label + " can't be stored in the keychain (" +
                                     written.error().text + "); it is kept until the program ends");
}

std::optional<std::string> package_password(KeychainHandle& handle, std::uint64_t package_id) {
    const std::string label = package_secret_label(package_id);
    const std::string entry = handle.entry_name(label);
    if (auto known = handle.remembered(handle.service(), entry)) return known;
    if (handle.availability() == KeychainAvailability::NoKeychain) return std::nullopt;
    auto read = handle.store().read(handle.service(), entry);
    if (!read) {
        if (read.error().kind == platform::KeychainErrorKind::NoKeychain) handle.mark_no_keychain();
        log::warn(kSecretsLogTarget,
                  "sign-ins: " + label + " can't be read from the keychain (" + read.error().text + ")");
        return std::nullopt;
    }
    if (!*read) return std::nullopt;
    handle.remember(handle.service(), entry, **read);
    return *read;
}

}  // namespace kzo::model

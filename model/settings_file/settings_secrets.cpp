#include "model/settings_file/settings_secrets.hpp"

#include <cstdio>
#include <functional>
#include <set>

#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::model {

namespace {

// The credential store's entry for one secret: its label, the label the program gave it before (a reference
// kept unread at start may still name that one) and the description the store shows beside it, made only
// when the secret is written.
struct SecretPlace {
    std::string label;
    std::string former_label;
    std::function<std::string()> describe;
};

std::string kept_reference(KeychainHandle& handle, const SecretPlace& place) {
    if (auto kept = handle.kept_reference(place.label)) return *kept;
    return handle.kept_reference(place.former_label).value_or(std::string());
}

// Sealed until the "sign-ins" thread has stored the secret; the save after that writes its reference.
std::string stored_form(const std::string& secret, const SecretPlace& place, KeychainHandle& handle,
                        SecretHome home, bool& queued) {
    const std::string& label = place.label;
    if (secret.empty()) return kept_reference(handle, place);
    if (home == SecretHome::ListFile) return seal_secret(secret);
    std::string entry = handle.entry_name(label);
    if (handle.remembered(handle.service(), entry) == secret) return handle.reference(label);
    // A locked store stays locked for the run (we never prompt): asking it again at every save would only
    // wait on it and warn again. So would a store that did not keep this very secret before.
    if (handle.availability() != KeychainAvailability::NoKeychain &&
        handle.state() != KeychainState::Locked && handle.kept_in_settings(entry) != secret) {
        handle.note_writing(handle.service(), entry);
        handle.queue_secret(entry, {label, place.former_label, place.describe(), secret});
        queued = true;
    }
    return seal_secret(secret);
}

// Two secrets under one label would share one entry, the later one overwriting the earlier (two accounts
// with one id, two rules for one site): a label met again in the same save takes "-2", "-3" and so on,
// in list order, so every save names the same secret alike.
class SaveLabels {
  public:
    std::string unique(std::string label) {
        std::string free = peek(std::move(label));
        used_.insert(free);
        return free;
    }
    // The label `unique` would give, not taken.
    std::string peek(std::string label) const {
        if (!used_.contains(label)) return label;
        for (int n = 2;; ++n) {
            std::string next = label + "-" + std::to_string(n);
            if (!used_.contains(next)) return next;
        }
    }

  private:
    std::set<std::string> used_;
};

// 64-bit FNV-1a of the bytes as 16 lower-case hexadecimal digits: a label that names a site and user
// without holding them.
std::string fnv1a_hex(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// What the store shows beside an entry.
std::string described(std::string_view what) {
    return "Kivo Download Manager: " + std::string(what);
}

// The services' names as the user sees them.
std::string_view debrid_service_text(DebridService service) {
    switch (service) {
        case DebridService::RealDebrid:
            return "Real-Debrid";
        case DebridService::AllDebrid:
            return "AllDebrid";
        case DebridService::Premiumize:
            return "Premiumize";
        case DebridService::TorBox:
            return "TorBox";
        case DebridService::MegaDebrid:
            return "Mega-Debrid";
    }
    return "";
}

// Both label sets of one save: the labels given now, and the ones the program gave before.
struct SavePass {
    SaveLabels labels;
    SaveLabels former;
    bool queued = false;
};

void place_site_rules(Settings& s, SavePass& pass, KeychainHandle& handle, SecretHome home) {
    for (SiteRule& rule : s.site_rules) {
        const std::string former = pass.former.unique(former_site_rule_secret_label(rule));
        std::string label = pass.labels.peek(site_rule_secret_label(rule));
        // A rule without a password takes no label, unless an entry it named could not be read at start:
        // that reference is written back as the other secrets' are.
        if (rule.proxy_pass.empty() && !handle.kept_reference(label) && !handle.kept_reference(former))
            continue;
        label = pass.labels.unique(std::move(label));
        const SiteRule& r = rule;
        rule.proxy_pass =
            stored_form(rule.proxy_pass,
                        {label, former,
                         [&r] {
                             return described(std::string(i18n::translate("proxy server")) + " " +
                                              r.proxy.value_or(std::string()) + " (" +
                                              std::string(platform::trim_unicode_space(r.site)) + ")");
                         }},
                        handle, home, pass.queued);
    }
}

}  // namespace

std::string proxy_secret_label() {
    return "proxy";
}
std::string archive_passwords_label() {
    return "archives/passwords";
}
std::string debrid_secret_label(const DebridAccount& account) {
    return "debrid/" + std::to_string(account.id);
}
std::string site_rule_secret_label(const SiteRule& rule) {
    return "siteproxy/" +
           fnv1a_hex(std::string(platform::trim_unicode_space(rule.site)) + "\n" + rule.proxy_user);
}
std::string site_login_secret_label(const SiteLogin& login) {
    return "login/" + fnv1a_hex(login.site + "\n" + login.user);
}
std::string former_site_rule_secret_label(const SiteRule& rule) {
    return "site-rule/" + rule.site;
}
std::string former_site_login_secret_label(const SiteLogin& login) {
    return "site-login/" + login.site + "/" + login.user;
}
std::string package_secret_label(std::uint64_t package_id) {
    return "package/" + std::to_string(package_id);
}

void move_secrets_to_keychain(Settings& s, KeychainHandle& handle, SecretHome home) {
    SavePass pass;
    const Settings& r = s;
    s.proxy_pass = stored_form(s.proxy_pass,
                               {pass.labels.unique(proxy_secret_label()), pass.former.unique("proxy"),
                                [&r] {
                                    return described(std::string(i18n::translate("proxy server")) + " " +
                                                     r.proxy_host + ":" + r.proxy_port);
                                }},
                               handle, home, pass.queued);
    s.archive_passwords =
        stored_form(s.archive_passwords,
                    {pass.labels.unique(archive_passwords_label()), pass.former.unique("archive-passwords"),
                     [] { return described(i18n::translate("archive passwords")); }},
                    handle, home, pass.queued);
    for (DebridAccount& account : s.debrid_accounts) {
        const std::string label = pass.labels.unique(debrid_secret_label(account));
        const DebridAccount& a = account;
        account.secret = stored_form(
            account.secret,
            {label, pass.former.unique(debrid_secret_label(account)),
             [&a] { return described(std::string(debrid_service_text(a.service)) + " (" + a.user + ")"); }},
            handle, home, pass.queued);
    }
    place_site_rules(s, pass, handle, home);
    for (SiteLogin& login : s.site_logins) {
        const SiteLogin& l = login;
        login.password = stored_form(login.password,
                                     {pass.labels.unique(site_login_secret_label(login)),
                                      pass.former.unique(former_site_login_secret_label(login)),
                                      [&l] { return described(l.site + " (" + l.user + ")"); }},
                                     handle, home, pass.queued);
    }
    if (pass.queued) handle.wake_worker();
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

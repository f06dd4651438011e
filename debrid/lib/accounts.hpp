#pragma once
// The debrid accounts of a run: which account serves a link's host, which takes torrents, which has an id.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "debrid/lib/async_lock.hpp"
#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/failure.hpp"
#include "json/value.hpp"

namespace kzo::debrid {

enum class ServiceKind : std::uint8_t { RealDebrid, AllDebrid, Premiumize, TorBox, MegaDebrid };

// "RealDebrid", ... as settings, logs and debug texts name them.
std::string_view variant_name(ServiceKind kind);
// "Real-Debrid", ... as the user sees them.
std::string_view display_name(ServiceKind kind);
bool takes_torrents(ServiceKind kind);

using ServiceReason = engine::ServiceReason;

// Unsupported (the service does not take the link), or the service's fault.
struct DebridError {
    std::optional<engine::ServiceFault> fault;  // none: Unsupported

    static DebridError unsupported() { return {}; }
    static DebridError service(engine::ServiceFault f) { return DebridError{std::move(f)}; }
    bool is_unsupported() const { return !fault.has_value(); }
    bool is(engine::ServiceFaultKind kind) const { return fault && fault->kind == kind; }
    bool operator==(const DebridError&) const = default;
};

DebridError fault_error(engine::ServiceFaultKind kind, std::string text = {});
// The service's own words.
DebridError other_error(std::string text);
// The program's own reason, with the text its sentence names (KeyOnly: the service).
DebridError reason_error(engine::ServiceReason reason, std::string text = {});
// The fault the engine knows: Unsupported becomes Other with the reason Unsupported.
engine::ServiceFault to_service_fault(const DebridError& error);
// "Unsupported" or "Service(<fault>)"; never holds a secret.
std::string debug_text(const DebridError& error);

struct TokenCredential {
    std::string token;
    bool operator==(const TokenCredential&) const = default;
};
struct OauthCredential {
    std::string client_id;
    std::string client_secret;
    std::string refresh_token;
    bool operator==(const OauthCredential&) const = default;
};
struct LoginCredential {
    std::string user;
    std::string password;
    bool operator==(const LoginCredential&) const = default;
};
using Credential = std::variant<TokenCredential, OauthCredential, LoginCredential>;

// The stored form: one object with "kind" ("token", "oauth", "login") beside the fields.
json::Value credential_to_json(const Credential& credential);
std::string credential_to_text(const Credential& credential);
// None when the text is not exactly one credential: the object form (fields in any order, each once,
// others ignored) or the array form (the kind, then its fields in stored order).
std::optional<Credential> parse_credential(std::string_view text);

class DebridClient;

struct AccountConfig {
    Credential credential;
    std::uint64_t id = 0;
    ServiceKind service = ServiceKind::RealDebrid;
};

struct TokenState {
    std::optional<std::string> token;
    std::chrono::steady_clock::time_point until{};  // Oauth: not reused from then on
};

struct MegaDebridFacts {
    std::int64_t vip_end = 0;
    std::optional<std::string> email;
};

// One signed-in account; shared by the list, running requests and unlockers.
class ServiceAccount {
  public:
    ServiceAccount(AccountConfig config, std::shared_ptr<DebridClient> shared_client)
        : credential(std::move(config.credential)),
          id(config.id),
          service(config.service),
          client(std::move(shared_client)) {}

    const Credential credential;
    const std::uint64_t id;
    const ServiceKind service;
    const std::shared_ptr<DebridClient> client;

    AsyncLock token_lock;
    TokenState token_state;  // under token_lock
    std::mutex facts_mutex;
    MegaDebridFacts facts;  // under facts_mutex
};

using AccountList = std::vector<std::shared_ptr<ServiceAccount>>;

struct AccountListBox {
    mutable std::shared_mutex mutex;
    AccountList list;
};
struct SupportedHosts {
    mutable std::shared_mutex mutex;
    std::unordered_map<std::uint64_t, std::vector<std::string>> by_account;
};

// The pair the program keeps for its run.
struct DebridAccounts {
    std::shared_ptr<AccountListBox> accounts = std::make_shared<AccountListBox>();
    std::shared_ptr<SupportedHosts> hosts = std::make_shared<SupportedHosts>();
};

struct AccountMatch {
    std::uint64_t id = 0;
    ServiceKind service = ServiceKind::RealDebrid;
    bool operator==(const AccountMatch&) const = default;
};

// Keeps an account object whose id, credential and client are unchanged (its token survives).
void set_debrid_accounts(const DebridAccounts& accounts, std::vector<AccountConfig> configs,
                         std::shared_ptr<DebridClient> client);
std::optional<AccountMatch> match_service_host(const DebridAccounts& accounts, const net::Url& link);
std::optional<AccountMatch> find_torrent_account(const DebridAccounts& accounts);
std::shared_ptr<ServiceAccount> account_by_id(const DebridAccounts& accounts, std::uint64_t id);

// Whole seconds since 1970 from 100 ns ticks since 1601; 0 before 1970.
std::uint64_t unix_time_from_ticks(std::int64_t ticks_since_1601);
std::uint64_t read_unix_time();
std::optional<std::int64_t> parse_rfc3339_seconds(std::string_view text);

// The services' web domains, where sign-in pages may live.
struct ServiceDomains {
    std::string real_debrid = "real-debrid.com";
    std::string all_debrid = "alldebrid.com";
    std::string premiumize = "premiumize.me";
    std::string torbox = "torbox.app";
    std::string mega_debrid = "mega-debrid.eu";
    const std::string& of(ServiceKind kind) const;
};

// Only https, no user or port, on the service's domain or below it; else ServiceDown.
std::optional<DebridError> check_service_address(const ServiceDomains& domains, ServiceKind service,
                                                 std::string_view address);

}  // namespace kzo::debrid

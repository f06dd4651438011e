/*
 * Keeps the run's signed-in debrid accounts and picks one by link host, by torrent support or by
 * id. set_debrid_accounts replaces the list and the lookups read it, so both sides meet at two
 * shared mutexes; code that needs both takes the hosts mutex first and the list mutex second.
 * Credentials pass to JSON and back through one fixed field order per kind. The rest builds and
 * prints service errors, turns times into Unix seconds and tests whether an address belongs to a
 * service's domain.
 */
#include "debrid/lib/accounts.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>

#include "engine/failure/failure_texts.hpp"
#include "engine/failure/records.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/text/text.hpp"

namespace kzo::debrid {

namespace {

struct ServiceRow {
    std::string_view variant;
    std::string_view display;
};
// One row for each ServiceKind, in the order of the enumerators, because the name functions index
// by the enum's number: TorBox is 3 and reads the fourth row. A kind added in the middle of the
// enum needs its row at the same place here.
constexpr std::array<ServiceRow, 5> kServices{{{"RealDebrid", "Real-Debrid"},
                                               {"AllDebrid", "AllDebrid"},
                                               {"Premiumize", "Premiumize"},
                                               {"TorBox", "TorBox"},
                                               {"MegaDebrid", "Mega-Debrid"}}};

// Changes only the bytes A to Z, whatever the locale, so the bytes of UTF-8 letters beyond ASCII
// pass through unchanged.
std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string strip_dots_and_www(std::string text) {
    while (!text.empty() && text.back() == '.') text.pop_back();
    text = lower_ascii(std::move(text));
    if (text.size() >= 4 && text.starts_with("www.")) text.erase(0, 4);
    return text;
}

// True for the name itself and for hosts below it. The comparison is exact, so callers lower the
// case first.
bool host_matches(std::string_view host, std::string_view name) {
    if (host == name) return true;
    // The size test comes first because the index would wrap below zero without it. With the name
    // "example.com" (11), "dl.example.com" (14) has its dot at index 2 and matches, while
    // "myexample.com" (13) has "y" at index 1 and does not.
    return host.size() > name.size() && host.ends_with(name) && host[host.size() - name.size() - 1] == '.';
}

// The fields each kind of credential holds, in their stored order.
std::vector<std::string_view> credential_fields(std::string_view kind) {
    if (kind == "token") return {"token"};
    if (kind == "oauth") return {"client_id", "client_secret", "refresh_token"};
    if (kind == "login") return {"user", "password"};
    // An empty list marks an unknown kind; parse_credential refuses the text on it.
    return {};
}

// Indexes f without a check, so it needs a kind that credential_fields knows and as many texts as
// that kind lists, in that order. A kind other than "token" and "oauth" is taken as a login.
Credential credential_of(std::string_view kind, std::vector<std::string> f) {
    if (kind == "token") return TokenCredential{std::move(f[0])};
    if (kind == "oauth") return OauthCredential{std::move(f[0]), std::move(f[1]), std::move(f[2])};
    return LoginCredential{std::move(f[0]), std::move(f[1])};
}

// The fields of an object form: each exactly once and a text; other members are not looked at.
std::optional<std::vector<std::string>> object_fields(const json::Members& members,
                                                      const std::vector<std::string_view>& names) {
    std::vector<std::string> out;
    for (std::string_view name : names) {
        const std::string* text = nullptr;
        // The scan goes on after a hit so that a second member with the same key is noticed. The
        // output follows the order of names, not that of the object, which is what credential_of
        // relies on.
        for (const json::Member& m : members) {
            if (m.key != name) continue;
            if (text || !m.value.if_string()) return std::nullopt;
            text = m.value.if_string();
        }
        if (!text) return std::nullopt;
        out.push_back(*text);
    }
    return out;
}

// The array form: the kind, then exactly the kind's fields in their stored order.
std::optional<std::vector<std::string>> array_fields(const json::Elements& elements, std::size_t count) {
    // One more than the fields, for the kind in front: an "oauth" array has exactly 4 elements.
    if (elements.size() != count + 1) return std::nullopt;
    std::vector<std::string> out;
    for (std::size_t i = 1; i < elements.size(); ++i) {
        const std::string* text = elements[i].if_string();
        if (!text) return std::nullopt;
        out.push_back(*text);
    }
    return out;
}

}  // namespace

// A value beyond the table makes at() throw std::out_of_range instead of reading past the rows.
std::string_view variant_name(ServiceKind kind) {
    return kServices.at(static_cast<std::size_t>(kind)).variant;
}
std::string_view display_name(ServiceKind kind) {
    return kServices.at(static_cast<std::size_t>(kind)).display;
}
bool takes_torrents(ServiceKind kind) {
    return kind != ServiceKind::MegaDebrid;
}

DebridError fault_error(engine::ServiceFaultKind kind, std::string text) {
    return DebridError::service(engine::ServiceFault{kind, std::move(text), std::nullopt});
}
DebridError other_error(std::string text) {
    return fault_error(engine::ServiceFaultKind::Other, std::move(text));
}

// The kind stays Other, so code that tells these faults apart has to look at the reason and not at
// the kind.
DebridError reason_error(engine::ServiceReason reason, std::string text) {
    return DebridError::service(
        engine::ServiceFault{engine::ServiceFaultKind::Other, std::move(text), std::nullopt, reason});
}

engine::ServiceFault to_service_fault(const DebridError& error) {
    if (error.fault) return *error.fault;
    // reason_error fills the fault on every call, so the dereference holds.
    return *reason_error(ServiceReason::Unsupported).fault;
}

// Prints the fault kind as its number, then the words and the wait if there are any. A fault of
// number 3 with the text "busy" and a wait of 30 gives "Service(3, busy, 30 s)".
std::string debug_text(const DebridError& error) {
    if (!error.fault) return "Unsupported";
    std::string text = "Service(" + std::to_string(static_cast<int>(error.fault->kind));
    // An own reason says its English sentence where the service's words would be.
    const std::string words =
        error.fault->reason ? engine::fmt_service_fault(*error.fault) : error.fault->text;
    if (!words.empty()) text += ", " + words;
    if (error.fault->wait_seconds) text += ", " + std::to_string(*error.fault->wait_seconds) + " s";
    return text + ")";
}

// Keys and their order must agree with credential_fields, or parse_credential could not read back
// what is written here.
json::Value credential_to_json(const Credential& credential) {
    json::Members members;
    auto add = [&members](std::string key, std::string value) {
        members.push_back(json::Member{std::move(key), json::Value(std::move(value)), {}});
    };
    if (const auto* t = std::get_if<TokenCredential>(&credential)) {
        add("kind", "token");
        add("token", t->token);
    } else if (const auto* o = std::get_if<OauthCredential>(&credential)) {
        add("kind", "oauth");
        add("client_id", o->client_id);
        add("client_secret", o->client_secret);
        add("refresh_token", o->refresh_token);
    } else if (const auto* l = std::get_if<LoginCredential>(&credential)) {
        add("kind", "login");
        add("user", l->user);
        add("password", l->password);
    }
    return json::Value::object(std::move(members));
}

// The text holds the token, secrets or password in plain form, so it is for storage and not for
// logs.
std::string credential_to_text(const Credential& credential) {
    return json::to_text(credential_to_json(credential));
}

// Takes both stored shapes: ["login","ann","pw"] gives the same credential as
// {"kind":"login","user":"ann","password":"pw"}.
std::optional<Credential> parse_credential(std::string_view text) {
    // 127 levels of nesting at most, the credential's own counted.
    auto value = json::parse(text, json::ParseOptions{.max_depth = 127});
    if (!value) return std::nullopt;
    // Points into value, which therefore has to live until credential_of has used the kind.
    const std::string* kind = nullptr;
    std::optional<std::vector<std::string>> fields;
    if (const json::Members* members = value->if_object()) {
        for (const json::Member& m : *members) {
            if (m.key != "kind") continue;
            // A second "kind" refuses the whole text, as does one that is not a string; neither
            // the first nor the last wins.
            if (kind || !m.value.if_string()) return std::nullopt;
            kind = m.value.if_string();
        }
        if (!kind || credential_fields(*kind).empty()) return std::nullopt;
        fields = object_fields(*members, credential_fields(*kind));
    } else if (const json::Elements* elements = value->if_array()) {
        // The assignment inside the condition is intended: if_string gives null for a first
        // element that is not a text.
        if (elements->empty() || !(kind = elements->front().if_string())) return std::nullopt;
        if (credential_fields(*kind).empty()) return std::nullopt;
        fields = array_fields(*elements, credential_fields(*kind).size());
    }
    // A number, a bare string or another plain value reaches this point with no fields and a null
    // kind, so this test must come before *kind is read.
    if (!fields) return std::nullopt;
    return credential_of(*kind, std::move(*fields));
}

void set_debrid_accounts(const DebridAccounts& accounts, std::vector<AccountConfig> configs,
                         std::shared_ptr<DebridClient> client) {
    // Both locks are held for the whole exchange, so match_service_host cannot see a new list
    // beside old host entries. The order is the same as there; reversing it in one place could
    // deadlock the two.
    std::unique_lock hosts_lock(accounts.hosts->mutex);
    std::unique_lock list_lock(accounts.accounts->mutex);
    AccountList next;
    for (AccountConfig& config : configs) {
        const AccountList& old = accounts.accounts->list;
        // A match carries the existing object over with its token state and facts; otherwise a new
        // account starts with both empty. Clients are compared by pointer. An object left out of
        // the new list lives on while a running request still holds it.
        auto same = std::find_if(old.begin(), old.end(), [&](const std::shared_ptr<ServiceAccount>& a) {
            return a->id == config.id && a->credential == config.credential && a->client == client;
        });
        if (same != old.end())
            next.push_back(*same);
        else
            next.push_back(std::make_shared<ServiceAccount>(std::move(config), client));
    }
    // Goes by id alone, so an account that got a new credential under its old id keeps its host
    // list.
    std::erase_if(accounts.hosts->by_account, [&](const auto& entry) {
        return std::none_of(next.begin(), next.end(), [&](const auto& a) { return a->id == entry.first; });
    });
    // The list is exchanged in one step after it is complete; next then holds the old one and
    // frees it on return.
    accounts.accounts->list.swap(next);
}

// The first account in list order with a matching host wins, so the order of the configs decides
// when several services take the same host.
std::optional<AccountMatch> match_service_host(const DebridAccounts& accounts, const net::Url& link) {
    if (link.scheme() != "https" && link.scheme() != "http") return std::nullopt;
    if (link.host().empty()) return std::nullopt;
    std::shared_lock hosts_lock(accounts.hosts->mutex);
    std::shared_lock list_lock(accounts.accounts->mutex);
    const std::string host = strip_dots_and_www(link.host());
    for (const auto& account : accounts.accounts->list) {
        auto entry = accounts.hosts->by_account.find(account->id);
        // An account with no host list stored yet is passed over and cannot match.
        if (entry == accounts.hosts->by_account.end()) continue;
        for (const std::string& stored : entry->second) {
            std::string name = strip_dots_and_www(std::string(platform::trim_unicode_space(stored)));
            // An empty name would equal a host of nothing but dots, which stripping also leaves
            // empty.
            if (name.empty()) continue;
            if (host_matches(host, name)) return AccountMatch{account->id, account->service};
        }
    }
    return std::nullopt;
}

// Goes by list order as well; none when no account's service takes torrents.
std::optional<AccountMatch> find_torrent_account(const DebridAccounts& accounts) {
    std::shared_lock lock(accounts.accounts->mutex);
    for (const auto& account : accounts.accounts->list)
        if (takes_torrents(account->service)) return AccountMatch{account->id, account->service};
    return std::nullopt;
}

// The returned pointer shares ownership, so the account stays valid after the lock is released and
// even after it leaves the list. An unknown id gives null.
std::shared_ptr<ServiceAccount> account_by_id(const DebridAccounts& accounts, std::uint64_t id) {
    std::shared_lock lock(accounts.accounts->mutex);
    for (const auto& account : accounts.accounts->list)
        if (account->id == id) return account;
    return nullptr;
}

// Rounds down to whole seconds: 116444736010000000 is 10000000 ticks past 1970 and gives 1.
std::uint64_t unix_time_from_ticks(std::int64_t ticks) {
    constexpr std::int64_t kEpoch = 116444736000000000;
    if (ticks < kEpoch) return 0;
    return static_cast<std::uint64_t>((ticks - kEpoch) / 10000000);
}

std::uint64_t read_unix_time() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 gives 0; the cast alone would turn a negative count into a huge one.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

namespace {

// Reads exactly count digits from a fixed place. A range past the end gives none, so callers may
// ask without checking the length; signs and spaces are refused. At most 4 digits are asked for,
// which int holds easily.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int n = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the year before, so a leap day falls at the year's
    // end and shifts no later month.
    y -= m <= 2;
    // Rounds down for negative years too: January of year 0 becomes year -1, which belongs to era
    // -1 and not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of a year that starts in March: April 1 gives (153 * 1 + 2) / 5 + 1 - 1 = 31, the length
    // of March.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 the era is 4 and doe is 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The month is tested before it indexes the table. February 29 passes in 2000 and 2024 but not in
// 1900.
bool valid_day(int y, int m, int d) {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays.at(static_cast<std::size_t>(m - 1)) + (m == 2 && leap ? 1 : 0);
}

}  // namespace

// Gives Unix seconds in UTC, or none unless the whole text is one date, time and zone.
// "1970-01-02T01:00:00+01:00" gives 86400 + 3600 - 3600 = 86400.
std::optional<std::int64_t> parse_rfc3339_seconds(std::string_view t) {
    auto y = digits(t, 0, 4), mo = digits(t, 5, 2), d = digits(t, 8, 2);
    auto h = digits(t, 11, 2), mi = digits(t, 14, 2), s = digits(t, 17, 2);
    // The digit tests stand first on purpose: seconds found at 17 and 18 prove at least 19
    // characters, which makes the single-character reads here and below stay inside the text.
    if (!y || !mo || !d || !h || !mi || !s || t[4] != '-' || t[7] != '-' || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') return std::nullopt;
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (!valid_day(*y, *mo, *d) || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
    std::size_t at = 19;
    if (at < t.size() && t[at] == '.') {
        // A fraction needs at least one digit and is then dropped, not rounded.
        const std::size_t start = ++at;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
        if (at == start) return std::nullopt;
    }
    std::int64_t offset = 0;
    if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
        ++at;
    } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
        auto oh = digits(t, at + 1, 2), om = digits(t, at + 4, 2);
        // The minutes were read up to at + 5, so t[at + 3] exists once om is set.
        if (!oh || !om || t[at + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
        // The offset is how far local time is ahead of UTC, hence subtracted at the end: "+01:30"
        // is 5400, "-01:30" is -5400.
        offset = (t[at] == '+' ? 1 : -1) * (*oh * 3600 + *om * 60);
        at += 6;
    } else {
        // A time without a zone is refused rather than taken as UTC or local.
        return std::nullopt;
    }
    if (at != t.size()) return std::nullopt;
    const std::int64_t days = days_from_civil(*y, static_cast<unsigned>(*mo), static_cast<unsigned>(*d));
    return days * 86400 + *h * 3600 + *mi * 60 + *s - offset;
}

const std::string& ServiceDomains::of(ServiceKind kind) const {
    switch (kind) {
        case ServiceKind::RealDebrid:
            return real_debrid;
        case ServiceKind::AllDebrid:
            return all_debrid;
        case ServiceKind::Premiumize:
            return premiumize;
        case ServiceKind::TorBox:
            return torbox;
        case ServiceKind::MegaDebrid:
            // Leaves the switch for the return below, which also gives every path out of the
            // function a value.
            break;
    }
    return mega_debrid;
}

// None means the address passed. Every refusal gives the same ServiceDown error, so the caller
// cannot tell which rule failed.
std::optional<DebridError> check_service_address(const ServiceDomains& domains, ServiceKind service,
                                                 std::string_view address) {
    const DebridError refused = fault_error(engine::ServiceFaultKind::ServiceDown);
    auto url = net::Url::parse(address);
    if (!url || url->scheme() != "https") return refused;
    const auto& parts = url->parts();
    if (!parts.username.empty() || parts.password || parts.port || !parts.host) return refused;
    const std::string host = lower_ascii(*parts.host);
    const std::string& domain = domains.of(service);
    if (!host_matches(host, domain)) return refused;
    return std::nullopt;
}

}  // namespace kzo::debrid

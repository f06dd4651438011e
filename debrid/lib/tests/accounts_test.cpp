// Accounts and host matching, service addresses, time texts and the stored form of credentials.

#include "debrid/lib/accounts.hpp"

#include <gtest/gtest.h>

#include "debrid/lib/frame.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/failure/records.hpp"

namespace kzo::debrid {
namespace {

// Each call builds a separate client. A test that needs "the same client" has to keep one, as the
// SetDebridAccounts test does.
std::shared_ptr<DebridClient> a_client() {
    return build_debrid_client(build_debrid_endpoints(), engine::DownloadOptions{});
}

// Two calls with the same arguments give equal configs, which is how a test says "this account did
// not change"; another token makes it a changed one.
AccountConfig config(std::uint64_t id, ServiceKind service, std::string token = "t") {
    return AccountConfig{TokenCredential{std::move(token)}, id, service};
}

// Builds accounts as they stand after their host lists were fetched, without a request. The order
// of the pairs becomes the order of the accounts, which decides who wins a shared host.
DebridAccounts with_hosts(std::vector<std::pair<AccountConfig, std::vector<std::string>>> accounts) {
    DebridAccounts pair;
    std::vector<AccountConfig> configs;
    for (auto& [c, hosts] : accounts) {
        // An empty list leaves no entry at all, which stands for an account whose hosts were not
        // fetched yet.
        if (!hosts.empty()) pair.hosts->by_account[c.id] = hosts;
        configs.push_back(c);
    }
    // Entries of ids outside the list are dropped; set the list before the hosts stay.
    auto kept = pair.hosts->by_account;
    set_debrid_accounts(pair, std::move(configs), a_client());
    pair.hosts->by_account = kept;
    return pair;
}

// Gives the id of the account that takes the link. The link must parse, as the result is
// dereferenced untested.
std::optional<std::uint64_t> matched(const DebridAccounts& accounts, std::string_view link) {
    auto m = match_service_host(accounts, *net::Url::parse(link));
    return m ? std::optional<std::uint64_t>(m->id) : std::nullopt;
}

TEST(MatchServiceHost, HostsAreComparedAsNamesNotAsLetters) {
    auto accounts = with_hosts({{config(1, ServiceKind::RealDebrid),
                                 {" Rapid.Example. ", "www.files.example", "...", "www.", "other.example"}},
                                {config(2, ServiceKind::AllDebrid), {"other.example", "late.example"}},
                                {config(3, ServiceKind::TorBox), {}}});
    struct Case {
        std::string_view link;
        std::optional<std::uint64_t> account;
    };
    // Case and trailing dots in the link do not matter, and a subdomain such as dl.files.example
    // matches its parent. notrapid.example ends in the same letters as a listed host but has no
    // dot before them, so it does not match. The ftp link fails by its scheme although its host is
    // listed.
    const Case cases[] = {
        {"https://rapid.example/f/1", 1},
        {"https://RAPID.EXAMPLE../f/1", 1},
        {"http://www.rapid.example/f", 1},
        {"https://files.example/x", 1},
        {"https://dl.files.example/x", 1},
        {"https://www.www.files.example/x", 1},  // one www. goes, the rest is a subdomain
        {"https://notrapid.example/x", std::nullopt},
        {"https://other.example/x", 1},  // the earlier account wins
        {"https://late.example/x", 2},
        {"ftp://rapid.example/f", std::nullopt},
        {"https://unknown.example/", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(matched(accounts, c.link), c.account) << c.link;
}

TEST(MatchServiceHost, AnAccountWithoutAFetchedListNeverMatches) {
    auto accounts = with_hosts({{config(1, ServiceKind::RealDebrid), {}}});
    EXPECT_FALSE(matched(accounts, "https://rapid.example/"));
}

TEST(FindTorrentAccount, MegaDebridTakesNoTorrents) {
    // Neither account has a host list, so the choice for torrents depends on the service alone:
    // the first account is passed over although it comes earlier.
    auto accounts =
        with_hosts({{config(1, ServiceKind::MegaDebrid), {}}, {config(2, ServiceKind::TorBox), {}}});
    EXPECT_EQ(find_torrent_account(accounts), (AccountMatch{2, ServiceKind::TorBox}));
    auto only_mega = with_hosts({{config(1, ServiceKind::MegaDebrid), {}}});
    EXPECT_FALSE(find_torrent_account(only_mega));
}

TEST(SetDebridAccounts, KeepsUnchangedAccountsAndTheHostsOfIdsThatStay) {
    DebridAccounts accounts;
    auto client = a_client();
    set_debrid_accounts(accounts, {config(1, ServiceKind::RealDebrid), config(2, ServiceKind::TorBox)},
                        client);
    // Kept to compare identity, not content: the same list set again must leave the very same
    // account object in place.
    auto first = account_by_id(accounts, 1);
    accounts.hosts->by_account[1] = {"a.example"};
    accounts.hosts->by_account[2] = {"b.example"};
    set_debrid_accounts(accounts, {config(1, ServiceKind::RealDebrid), config(2, ServiceKind::TorBox)},
                        client);
    EXPECT_EQ(account_by_id(accounts, 1), first);
    // One call, two changes: account 1 gets another token and is rebuilt, account 2 is missing and
    // goes. Hosts hang on the id, so those of 1 survive the new token and those of 2 are removed.
    set_debrid_accounts(accounts, {config(1, ServiceKind::RealDebrid, "changed")}, client);
    EXPECT_NE(account_by_id(accounts, 1), first);
    EXPECT_EQ(account_by_id(accounts, 2), nullptr);
    EXPECT_TRUE(accounts.hosts->by_account.contains(1));
    EXPECT_FALSE(accounts.hosts->by_account.contains(2));
    set_debrid_accounts(accounts, {config(1, ServiceKind::RealDebrid, "changed")}, a_client());
    EXPECT_TRUE(accounts.hosts->by_account.contains(1));  // a new client rebuilds, the hosts stay
    // An empty list clears both the accounts and the hosts.
    set_debrid_accounts(accounts, {}, client);
    EXPECT_TRUE(accounts.accounts->list.empty());
    EXPECT_TRUE(accounts.hosts->by_account.empty());
}

TEST(UnixTime, TicksBefore1970AreZero) {
    // The tick count that stands for 1970. There are 10000000 ticks to a second, so 5000000 more
    // is half a second and is cut to 0, and 10000000 * 86400 more is exactly one day, 86400. One
    // tick less must give 0 and not wrap around in the unsigned result.
    constexpr std::int64_t kEpoch = 116444736000000000;
    EXPECT_EQ(unix_time_from_ticks(kEpoch - 1), 0u);
    EXPECT_EQ(unix_time_from_ticks(kEpoch + 5000000), 0u);
    EXPECT_EQ(unix_time_from_ticks(kEpoch + 10000000 * 86400LL), 86400u);
    // A lower bound only, as the real clock is read.
    EXPECT_GT(read_unix_time(), 1700000000u);
}

TEST(Rfc3339, OffsetsAreAppliedAndOtherFormsRefused) {
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> seconds;
    };
    // The offset is subtracted: 12:00 at +02:00 is 10:00 UTC, 1709287200, and 10:00 at -00:30 is
    // 10:30 UTC, 1800 more. Fractions are cut, and small t and z or a space between date and time
    // are accepted. A missing offset, missing seconds, a dot without digits, text after the end
    // and 29 February in a year without one are refused.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2024-03-01T12:00:00+02:00", 1709287200},
        {"2024-03-01T10:00:00Z", 1709287200},
        {"2024-03-01t10:00:00.999z", 1709287200},
        {"2024-03-01 10:00:00-00:30", 1709289000},
        {"1969-12-31T23:59:59Z", -1},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-03-01", std::nullopt},
        {"2024-03-01T10:00:00", std::nullopt},
        {"2024-03-01T10:00Z", std::nullopt},
        {"2024-03-01T10:00:00.Z", std::nullopt},
        {"2024-03-01T10:00:00Z ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_rfc3339_seconds(c.text), c.seconds) << c.text;
}

TEST(CheckServiceAddress, OnlyHttpsPagesOnTheServicesOwnDomain) {
    const ServiceDomains domains;
    struct Case {
        std::string_view address;
        bool accepted;
    };
    // Port 443 is the https default and passes when written out, another port does not. The last
    // hosts show both ends of the name check: evilreal-debrid.com only ends in the right letters,
    // and real-debrid.com.evil.example only begins with them.
    const Case cases[] = {
        {"https://real-debrid.com/device", true},
        {"https://www.real-debrid.com/device", true},
        {"https://real-debrid.com:443/device", true},
        {"http://real-debrid.com/device", false},
        {"https://real-debrid.com:8443/device", false},
        {"https://user@real-debrid.com/device", false},
        {"https://evilreal-debrid.com/device", false},
        {"https://real-debrid.com.evil.example/", false},
        {"not an address", false},
    };
    for (const Case& c : cases) {
        // The check returns the fault, so an empty result is the accepted case.
        auto refused = check_service_address(domains, ServiceKind::RealDebrid, c.address);
        EXPECT_EQ(!refused, c.accepted) << c.address;
        if (refused) {
            EXPECT_TRUE(refused->is(engine::ServiceFaultKind::ServiceDown));
        }
    }
}

TEST(Credential, TheStoredFormReadsBack) {
    // The quote inside the first token shows that the text is escaped when written and unescaped
    // when read.
    const Credential credentials[] = {TokenCredential{"tok\"en"}, OauthCredential{"id", "secret", "refresh"},
                                      LoginCredential{"user", "pass word"}};
    for (const Credential& c : credentials) EXPECT_EQ(parse_credential(credential_to_text(c)), c);
    // A kind with a missing member and an unknown kind are refused, not filled with empty text.
    EXPECT_FALSE(parse_credential(R"({"kind":"token"})"));
    EXPECT_FALSE(parse_credential(R"({"kind":"oauth","client_id":"a","client_secret":"b"})"));
    EXPECT_FALSE(parse_credential(R"({"kind":"cookie","token":"x"})"));
    EXPECT_FALSE(parse_credential("plain text"));
}

TEST(Credential, ReadsOneCredentialOnly) {
    const std::string nested = "{\"kind\":\"token\",\"token\":\"t\",\"x\":";
    // For levels = 3 this gives the object plus [[]], three levels in all. The table's 127 and 128
    // therefore stand on the two sides of the nesting limit, and the unknown member "x" shows that
    // its value counts although it is not used.
    auto deep = [&](int levels) {  // the credential's own object counts as the first level
        return nested + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    // A credential may be an object or an array. In an object the order is free and foreign
    // members are skipped, but a repeated kind or token is refused. An array needs exactly the
    // members of its kind. An empty password is a value, null is not, and after the end only white
    // space may follow.
    struct Case {
        std::string text;
        std::optional<Credential> read;
    } cases[] = {
        {R"({"token":"t","kind":"token"})", TokenCredential{"t"}},
        {R"({"kind":"login","user":"u","password":"","token":"t"})", LoginCredential{"u", ""}},
        {"{\"kind\":\"token\",\"token\":\"t\"}\r\n", TokenCredential{"t"}},
        {R"(["oauth","i","s","r"])", OauthCredential{"i", "s", "r"}},
        {R"(["login","u","p"])", LoginCredential{"u", "p"}},
        {R"(["login","u"])", std::nullopt},
        {R"(["login","u","p","x"])", std::nullopt},
        {R"(["token",1])", std::nullopt},
        {"[]", std::nullopt},
        {R"({"kind":"token","kind":"token","token":"t"})", std::nullopt},
        {R"({"kind":"token","token":"t","token":"t"})", std::nullopt},
        {R"({"kind":"Token","token":"t"})", std::nullopt},
        {R"({"kind":1,"token":"t"})", std::nullopt},
        {R"({"kind":"token","token":null})", std::nullopt},
        {R"({"kind":"token","token":"t"},)", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"\"token\"", std::nullopt},
        {deep(127), TokenCredential{"t"}},
        {deep(128), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_credential(c.text), c.read) << c.text;
}

// "Unsupported" is an error of its own beside the kinds, and must still turn into a fault with a
// text for the user.
TEST(DebridError, BecomesTheEnginesFault) {
    EXPECT_EQ(engine::fmt_service_fault(to_service_fault(DebridError::unsupported())),
              "this file host isn't supported");
    EXPECT_EQ(to_service_fault(fault_error(engine::ServiceFaultKind::HostDown)).kind,
              engine::ServiceFaultKind::HostDown);
    EXPECT_EQ(debug_text(DebridError::unsupported()), "Unsupported");
}

}  // namespace
}  // namespace kzo::debrid

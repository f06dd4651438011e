// What the Options sub-windows' OK writes into the working settings: the DNS fields trimmed (the NextDNS id
// lower-cased), a login appended or put back where the entry it began from now lies, an exception's count
// read and kept in range; and the DNS Test against a DNS server started on loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/tests/refused_thread.hpp"
#include "app/core/view/options/dns_test.hpp"
#include "app/core/view/options/subwindow_apply.hpp"
#include "i18n/active_language.hpp"
#include "testing/dns_test_server.hpp"

namespace kzo::app {
namespace {

// Mode 0 has no way of its own in the window, so dns_dialog_state opens it on 3. The typed fields
// then carry blanks at their ends to show what apply_dns_fields cuts: the ends only, so the blank
// before the comma in the server list stays.
TEST(DnsDialog, OpensOnAWayOfAskingAndOkStoresTheTrimmedFields) {
    model::Settings s;
    s.dns_mode = 0;
    s.dns_provider = "nextdns";
    DnsDialogState d = dns_dialog_state(s);
    EXPECT_EQ(d.mode, 3) << "the system's DNS opens on DNS over HTTPS";
    d.mode = 2;
    // The id is changed twice, trimmed and lower-cased: " ABC123 " is stored as "abc123". The
    // provider below keeps both its blanks and its capital.
    d.nextdns_id = " ABC123 ";
    d.servers = "  1.2.3.4 , 5.6.7.8\n";
    d.tls_name = "\tdns.example ";
    d.doh_url = " https://dns.example/q ";
    d.provider = " Custom ";
    d.fallback = true;
    // An empty slot is enough here: the last check only asks whether apply_dns_fields lets go of
    // the window's share of it.
    d.test = std::make_shared<DnsTestSlot>();
    apply_dns_fields(s, d);
    EXPECT_EQ(s.dns_mode, 2);
    EXPECT_EQ(s.dns_nextdns_id, "abc123");
    EXPECT_EQ(s.dns_servers, "1.2.3.4 , 5.6.7.8");
    EXPECT_EQ(s.dns_tls_name, "dns.example");
    EXPECT_EQ(s.dns_doh_url, "https://dns.example/q");
    EXPECT_EQ(s.dns_provider, " Custom ") << "the provider is stored as it is";
    EXPECT_TRUE(s.dns_fallback);
    EXPECT_FALSE(d.test) << "the test's handle is released";
}

// dns_fields turns the window's state into what build_dns_choice judges, and apply_dns_fields must
// store that same way. If the two read the mode differently, OK could store a way that was not the
// one checked.
TEST(DnsDialog, TheFieldsAreCheckedAsTheWayShown) {
    DnsDialogState d;
    d.provider = "nextdns";
    d.mode = 1;
    EXPECT_FALSE(engine::build_dns_choice(dns_fields(d)).has_value())
        << "NextDNS is not offered as plain DNS";
    // 9 is outside the ways on offer and is read as 3. The provider that was refused under mode 1
    // is accepted now, so the refusal hung on the way and not on the provider.
    d.mode = 9;
    EXPECT_EQ(dns_fields(d).mode, 3) << "any other way is DNS over HTTPS";
    EXPECT_TRUE(engine::build_dns_choice(dns_fields(d)).has_value());
    model::Settings s;
    apply_dns_fields(s, d);
    EXPECT_EQ(s.dns_mode, 3) << "stored as the way shown";
}

// An edit is tied to the entry it began from, not to its row. With b opened at row 1 and the list
// since turned into b, a, c, OK replaces row 0; going by the row would overwrite a.
TEST(SiteLoginDialog, OkAppendsOrReplacesTheEntryItBeganFrom) {
    const model::SiteLogin a{"a.example", "ann", "pa"}, b{"b.example", "bob", "pb"},
        c{"c.example", "cy", "pc"};
    struct Case {
        std::string name;
        std::optional<std::size_t> edited;  // row the edit began at
        // The list as it stands when OK is pressed; the dialog itself is opened on a, b, c in each
        // case.
        std::vector<model::SiteLogin> meanwhile;
        std::vector<model::SiteLogin> stored;
    } cases[] = {
        {"a new login is appended", std::nullopt, {a, b}, {a, b, {"new.example/p", " u ", " p w "}}},
        {"an edit replaces its entry", 1, {a, b, c}, {a, {"new.example/p", " u ", " p w "}, c}},
        {"an entry moved meanwhile is replaced where it now is",
         1,
         {b, a, c},
         {{"new.example/p", " u ", " p w "}, a, c}},
        {"an entry gone meanwhile makes a new one", 1, {a, c}, {a, c, {"new.example/p", " u ", " p w "}}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        model::Settings s;
        s.site_logins = {a, b, c};
        // The state has to be taken before the list is swapped below, because it carries the entry
        // that apply_site_login later looks for.
        LoginDialogState d = t.edited ? edit_login_state(s, *t.edited) : new_login_state();
        if (t.edited) {
            EXPECT_EQ(d.site, "b.example");
            EXPECT_EQ(d.password, "pb");
        }
        // Only the site is trimmed. Blanks in the user name and password are stored as typed,
        // since they can be part of either.
        d.site = "  new.example/p \t";
        d.user = " u ";
        d.password = " p w ";
        ASSERT_TRUE(login_acceptable(d));
        s.site_logins = t.meanwhile;
        apply_site_login(s, d);
        EXPECT_EQ(s.site_logins, t.stored);
    }
    // A site of nothing but blanks counts as no site, so OK is refused whatever the other fields
    // hold.
    LoginDialogState blank;
    blank.site = " \t ";
    EXPECT_FALSE(login_acceptable(blank));
}

// The two functions answer separately: exception_acceptable says whether the text may be stored,
// while exception_connections gives a number from 1 to the limit even for refused text. "33" under
// a limit of 32 is refused yet reads as 32, and under 128 it is accepted as 33. One leading plus
// is allowed; a trailing blank is not, so "5 " reads as 1.
TEST(ExceptionDialog, TheCountIsReadAndKeptInRange) {
    struct Case {
        std::string text;
        std::uint32_t most;
        bool acceptable;
        std::uint32_t stored;
    } cases[] = {{"+5", 32, true, 5},   {"5 ", 32, false, 1}, {"0", 32, false, 1},   {"33", 32, false, 32},
                 {"33", 128, true, 33}, {"", 32, false, 1},   {"++5", 32, false, 1}, {"-3", 32, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The blanks round the server name do no harm here; only a name that is all blanks is
        // refused, as the last check shows.
        EXPECT_EQ(exception_acceptable(" h ", c.text, c.most), c.acceptable);
        EXPECT_EQ(exception_connections(c.text, c.most), c.stored);
    }
    EXPECT_FALSE(exception_acceptable("  ", "4", 32)) << "no server";
}

// apply_exception takes the row the edit began at and the server it had then, followed by the new
// server, the count as text and the limit. No row means a new entry, which goes to the end.
TEST(ExceptionDialog, AnEditReplacesItsEntryAndANewOneIsAppended) {
    model::Settings s;
    s.conn_exceptions = {{"a", 1}, {"b", 2}, {"c", 3}};
    apply_exception(s, 2, "c", "  c2 ", "+7", 32);
    apply_exception(s, std::nullopt, "", "d", "4", 32);
    EXPECT_EQ(s.conn_exceptions,
              (std::vector<model::ConnException>{{"a", 1}, {"b", 2}, {"c2", 7}, {"d", 4}}));
    // The list is turned round, so row 0 now holds b. The edit of a still names row 0, and the
    // server name leads it to row 1, where the count becomes 9.
    s.conn_exceptions = {{"b", 2}, {"a", 1}};
    apply_exception(s, 0, "a", "a", "9", 32);
    EXPECT_EQ(s.conn_exceptions, (std::vector<model::ConnException>{{"b", 2}, {"a", 9}}))
        << "the edited entry, not the one now at its old place";
}

// Waits for the test thread's own signal that its result is in.
struct Done {
    std::mutex m;
    std::condition_variable cv;
    // Guarded by the mutex. It also keeps a signal that comes before wait() is entered, which the
    // condition variable alone would lose.
    bool done = false;
    void wait() {
        std::unique_lock lock(m);
        // ASSERT_TRUE needs a function returning void and leaves only wait(), so after a timeout
        // tested() still goes on to read the slot.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return done; }));
    }
};

// Runs one test to its end: starts it on a thread, blocks until the callback signals, then reads
// the slot. The callback holds its own share of Done, so the signal has a live object to write to
// even if the wait has timed out.
std::optional<DnsTestResult> tested(net::DnsChoice choice, std::string host) {
    auto done = std::make_shared<Done>();
    OwnedThreads threads;
    auto slot = start_dns_test(threads, std::move(choice), std::move(host), [done] {
        const std::lock_guard lock(done->m);
        done->done = true;
        done->cv.notify_all();
    });
    done->wait();
    return slot->result();
}

// Takes the window's whole path: the dialog's fields, dns_fields, build_dns_choice, then the test
// thread asking a real server over TCP.
TEST(DnsTest, AsksTheChosenServerAndTellsItsAnswerOrFailure) {
    auto started = testing::DnsTestServer::start(testing::DnsServerWay::Tcp);
    ASSERT_TRUE(started.has_value()) << started.error();
    auto& server = **started;
    server.set_record("www.example.test", {asio::ip::make_address("192.0.2.7")});
    server.set_record("empty.example.test", {});
    DnsDialogState d;
    d.provider = "custom";
    d.mode = 1;
    // The port is known only once the server runs, so the server field is put together here as
    // address:port.
    d.servers = "127.0.0.1:" + std::to_string(server.port());
    const auto choice = engine::build_dns_choice(dns_fields(d));
    ASSERT_TRUE(choice.has_value()) << engine::dns_refusal_log_text(choice.error());

    const auto answered = tested(*choice, "www.example.test");
    ASSERT_TRUE(answered);
    EXPECT_TRUE(answered->answered()) << dns_test_text(*answered);
    // The milliseconds differ from run to run, so only the text before and after them is compared.
    EXPECT_TRUE(dns_test_text(*answered).starts_with("Answered in ")) << dns_test_text(*answered);
    EXPECT_TRUE(dns_test_text(*answered).ends_with(" ms: 192.0.2.7")) << dns_test_text(*answered);
    // Shows that the question reached this server and the answer did not come from elsewhere.
    EXPECT_GE(server.queries(), 1);

    // No record was set for this name. A failed lookup is still a result: the slot is filled,
    // answered() is false and the text gives the failure.
    const auto missing = tested(*choice, "gone.example.test");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->answered());
    EXPECT_FALSE(dns_test_text(*missing).empty());
    EXPECT_EQ(dns_test_text(*missing).find("Answered"), std::string::npos) << dns_test_text(*missing);
}

// The window says a result in the interface language of the moment it shows it.
TEST(DnsTest, EachResultIsSaidInTheLanguageShownAtTheTime) {
    struct Case {
        DnsTestResult result;
        std::string english;
        std::string german;
    };
    // One row for each kind of result. Broken carries a finished text that stays the same in both
    // languages; in NotStarted only the sentence round the system's error text is translated.
    const Case cases[] = {
        {{DnsTestResult::Answer{12, "192.0.2.7"}},
         "Answered in 12 ms: 192.0.2.7",
         "Antwort in 12 ms: 192.0.2.7"},
        {{net::LookupError::no_such_name(net::DnsName::named("192.0.2.53"), "gone.example.test")},
         "192.0.2.53 says gone.example.test doesn't exist",
         "192.0.2.53 meldet, dass es gone.example.test nicht gibt"},
        {{DnsTestResult::Broken{"the runtime ended early"}},
         "the runtime ended early",
         "the runtime ended early"},
        {{DnsTestResult::NotStarted{no_thread_left()}},
         "The test could not start: Resource temporarily unavailable",
         "Der Test konnte nicht starten: Resource temporarily unavailable"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dns_test_text(c.result), c.english);
        i18n::apply_language_choice("de");
        EXPECT_EQ(dns_test_text(c.result), c.german);
        // The active language is shared by the whole process, so it goes back to English before
        // the next row and the tests after this one compare English text.
        i18n::set_active_language(i18n::kEnglishIndex);
        // The English text serves as the expected value: only the first row starts with
        // "Answered", so only that one may count as answered.
        EXPECT_EQ(c.result.answered(), c.english.starts_with("Answered")) << c.english;
    }
}

// Without an address the text keeps its colon and the blank after it, and a time of 0 is written
// out like any other.
TEST(DnsTest, TheAnswerTextEndsInTheColonWithoutAnAddress) {
    EXPECT_EQ(dns_answer_text(12, std::nullopt), "Answered in 12 ms: ");
    EXPECT_EQ(dns_answer_text(0, "::1"), "Answered in 0 ms: ::1");
}

}  // namespace
}  // namespace kzo::app

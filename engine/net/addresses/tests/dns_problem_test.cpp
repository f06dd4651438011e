#include "engine/net/addresses/dns_problem.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "engine/net/addresses/lookup_error.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"

namespace kzo::net {
namespace {

using Kind = DnsProblemKind;

class DnsProblemTexts : public ::testing::Test {
  protected:
    void TearDown() override { i18n::set_active_language(i18n::kEnglishIndex); }
};

// The log's English and the English shown are the sentences the DNS client always wrote; in German the
// program's own words come from the catalogue, and the system's, the library's and the server's stay as said.
TEST_F(DnsProblemTexts, EnglishAsAlwaysAndTheInterfaceLanguageWhereShown) {
    struct Case {
        DnsProblem problem;
        std::string english;
        std::string german;
    };
    const std::vector<Case> cases = {
        {DnsProblem::no_answer_in(3.6), "no answer in 3.6 s", "keine Antwort innerhalb von 3.6 s"},
        {DnsProblem::of(Kind::NoAnswerInTime).at("[2001:db8::1]:853"), "[2001:db8::1]:853: no answer in time",
         "[2001:db8::1]:853: keine Antwort in der vorgesehenen Zeit"},
        {DnsProblem::http_status(503).at("192.0.2.1:443"), "192.0.2.1:443: the server answered HTTP 503",
         "192.0.2.1:443: der Server antwortete mit HTTP 503"},
        {DnsProblem::answer_code(2).at("192.0.2.1:53"), "192.0.2.1:53: the server failed",
         "192.0.2.1:53: der Server ist gescheitert"},
        {DnsProblem::answer_code(5), "the server refused the query", "der Server hat die Anfrage abgelehnt"},
        {DnsProblem::answer_code(9), "the server answered with code 9", "der Server antwortete mit Code 9"},
        {DnsProblem::of(Kind::Truncated).at("192.0.2.1:53"), "192.0.2.1:53: truncated answer",
         "192.0.2.1:53: gekürzte Antwort"},
        {DnsProblem::of(Kind::BadPort).at("https://dns.example:99999/q"),
         "https://dns.example:99999/q: bad port", "https://dns.example:99999/q: ungültiger Port"},
        {DnsProblem::unreachable_through("wlan0"),
         "none of its servers can be reached through wlan0: it has no address of their kind (IPv4 or IPv6)",
         "keiner seiner Server ist über wlan0 erreichbar: der Adapter hat keine Adresse ihrer Art (IPv4 oder "
         "IPv6)"},
        {DnsProblem::of(Kind::SystemNotAsked),
         "the system's DNS is not asked through the program's own resolver",
         "das DNS des Systems wird nicht über den eigenen Resolver des Programms gefragt"},
        {DnsProblem::tls("certificate verify failed").at("192.0.2.1:853"),
         "192.0.2.1:853: TLS: certificate verify failed", "192.0.2.1:853: TLS: certificate verify failed"},
        {DnsProblem::said("Connection refused (os error 111)").at("192.0.2.1:53"),
         "192.0.2.1:53: Connection refused (os error 111)",
         "192.0.2.1:53: Connection refused (os error 111)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(to_text(c.problem), c.english);
        EXPECT_EQ(dns_problem_user_text(c.problem), c.english);
        i18n::apply_language_choice("de");
        EXPECT_EQ(dns_problem_user_text(c.problem), c.german);
        EXPECT_EQ(to_text(c.problem), c.english) << "the log stays English";
        i18n::set_active_language(i18n::kEnglishIndex);
    }
}

// A look-up's failure words its reason with the rest: in English in the log, translated where shown.
TEST_F(DnsProblemTexts, ALookUpFailureCarriesItsReasonTyped) {
    const auto failed = LookupError::failed(DnsName::system(), "a.example", DnsProblem::no_answer_in(4.5));
    const auto setup =
        LookupError::setup(DnsName::own(DnsWay::Https), DnsProblem::of(Kind::NoServer).at("https://"));
    EXPECT_EQ(to_text(failed), "couldn't look up a.example with the system's DNS: no answer in 4.5 s");
    EXPECT_EQ(lookup_error_user_text(failed), to_text(failed));
    EXPECT_EQ(to_text(setup), "your DNS (DNS over HTTPS): https://: no server");
    EXPECT_EQ(lookup_error_user_text(setup), to_text(setup));
    i18n::apply_language_choice("de");
    EXPECT_EQ(lookup_error_user_text(failed),
              "a.example konnte nicht über das DNS des Systems aufgelöst werden: keine Antwort innerhalb von "
              "4.5 s");
    EXPECT_EQ(lookup_error_user_text(setup), "Ihr DNS (DNS über HTTPS): https://: kein Server");
}

// Every reason the program words itself has its row in every shipped language: a source mistyped here or in
// a catalogue would show as English.
TEST_F(DnsProblemTexts, EveryShippedLanguageWordsEveryOwnReason) {
    std::vector<DnsProblem> own;
    for (int k = static_cast<int>(Kind::NoAnswerIn); k <= static_cast<int>(Kind::BadAaaaRecord); ++k)
        own.push_back(DnsProblem::of(static_cast<Kind>(k)));
    for (const std::string_view code : {"de", "fr", "es", "pt-br", "pl", "ru", "ar", "zh-hans", "ja"}) {
        i18n::apply_language_choice(code);
        ASSERT_EQ(i18n::active_language_code(), code);
        for (const DnsProblem& problem : own)
            EXPECT_NE(i18n::strip_isolates(dns_problem_user_text(problem)), to_text(problem)) << code;
    }
}

}  // namespace
}  // namespace kzo::net

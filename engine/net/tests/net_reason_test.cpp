/*
 * Checks how a NetReason turns into text on two paths: the log text, which is the same English in
 * any interface language, and the shown text, which follows the active language. The first test
 * wraps reasons in whole transport errors and compares the exact sentences and the retry answer.
 * The second walks the reason kinds by number and looks only at properties every sentence must
 * have. Both switch the active language as they go, and that setting outlives a test, so the
 * fixture puts English back before and after.
 */
#include "engine/net/net_reason.hpp"

#include <gtest/gtest.h>

#include "engine/net/transport_error.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"

namespace kzo::net {
namespace {

// Both halves matter: the first test ends with German active, so without TearDown a later test in
// the same process would start in German.
class NetReasonTexts : public ::testing::Test {
  protected:
    void SetUp() override { i18n::set_active_language(i18n::kEnglishIndex); }
    void TearDown() override { i18n::set_active_language(i18n::kEnglishIndex); }
};

// The log keeps the English it always had; the window shows the same English, and the interface language's
// own words after a switch, the system's words kept as they came.
TEST_F(NetReasonTexts, LoggedInEnglishShownInTheInterfaceLanguage) {
    struct Case {
        TransportError error;
        std::string log;
        // Compared as it comes, with no strip_isolates, so direction marks must be written out
        // where the text has them, as around 220 in the last row.
        std::string german;
        // Not decided by the kind alone: with the same NetKind::Connect, LocalAddress gives false
        // and AddressUnreadable gives true.
        bool retry;
    };
    // In the last two rows the code decides the frame: without one the reason stands alone, while
    // 220 gives "the FTP server answered 220 ..." around it. Neither is worth a retry, as 220 is
    // not among the reply codes is_retryable accepts.
    const std::vector<Case> cases = {
        {reason_failure(NetKind::Connect, {NetReasonKind::TooManyRedirects}),
         "cannot connect to the server (too many redirects)",
         "keine Verbindung zum Server möglich (zu viele Weiterleitungen)", false},
        {reason_failure(NetKind::Connect, {NetReasonKind::LocalAddress}),
         "cannot connect to the server (the address is on this computer or its local network)",
         "keine Verbindung zum Server möglich (die Adresse liegt auf diesem Computer oder in seinem lokalen "
         "Netzwerk)",
         false},
        {reason_failure(NetKind::Connect, {NetReasonKind::AddressUnreadable}),
         "cannot connect to the server (the address can't be read)",
         "keine Verbindung zum Server möglich (die Adresse kann nicht gelesen werden)", true},
        {reason_failure(NetKind::Timeout, {NetReasonKind::LookupTooLong, "ftp.a.example"}),
         "the server did not answer in time (looking up ftp.a.example took too long)",
         "der Server hat nicht rechtzeitig geantwortet (das Nachschlagen von ftp.a.example hat zu lange "
         "gedauert)",
         true},
        {reason_failure(NetKind::Connect, {NetReasonKind::CannotListen}, "Address already in use"),
         "cannot connect to the server (cannot listen for the data connection: Address already in use)",
         "keine Verbindung zum Server möglich (auf die Datenverbindung kann nicht gewartet werden: Address "
         "already in use)",
         true},
        {reason_failure(NetKind::Connect, {NetReasonKind::Socks4Refused, {}, 91}),
         "cannot connect to the server (the SOCKS proxy refused the connection (code 91))",
         "keine Verbindung zum Server möglich (der SOCKS-Proxy hat die Verbindung abgelehnt (Code 91))",
         true},
        {reason_failure(NetKind::Connect, {NetReasonKind::Socks5Refused, {}, 2}),
         "cannot connect to the server (the SOCKS proxy refused the connection: not allowed by the proxy's "
         "rules)",
         "keine Verbindung zum Server möglich (der SOCKS-Proxy hat die Verbindung abgelehnt: nach den Regeln "
         "des Proxys nicht erlaubt)",
         true},
        {reason_failure(NetKind::Connect, {NetReasonKind::Socks5Refused, {}, 42}),
         "cannot connect to the server (the SOCKS proxy refused the connection: code 42)",
         "keine Verbindung zum Server möglich (der SOCKS-Proxy hat die Verbindung abgelehnt: Code 42)", true},
        // The HTTP client's own findings: the client's class frames them, and decides the retry as it did.
        {http_refusal(HttpErrorClass::Other, {NetReasonKind::RequestNotStarted}),
         "network error (cannot start a request)",
         "Netzwerkfehler (eine Anfrage kann nicht gestartet werden)", false},
        {http_refusal(HttpErrorClass::Body, {NetReasonKind::NothingAnswered}),
         "the connection was lost while receiving data (the server sent no answer)",
         "die Verbindung ist beim Empfangen der Daten abgebrochen (der Server hat keine Antwort gesendet)",
         true},
        {refused_reply(NetReasonKind::ReplyUnreadable), "the server's reply can't be read",
         "die Antwort des Servers kann nicht gelesen werden", false},
        {refused_reply(NetReasonKind::ReplyTooLong, 220),
         "the FTP server answered 220 the server's reply is too long",
         "der FTP-Server hat mit \u2066220\u2069 \u2066die Antwort des Servers ist zu lang\u2069 geantwortet",
         false},
    };
    for (const auto& c : cases) {
        // The previous round left German active, and the shown text is first compared with the
        // English log text.
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(fmt_transport_error(c.error), c.log);
        EXPECT_EQ(i18n::strip_isolates(transport_error_text(c.error)), c.log);
        EXPECT_EQ(is_retryable(c.error), c.retry) << c.log;
        i18n::apply_language_choice("de");
        EXPECT_EQ(transport_error_text(c.error), c.german) << c.log;
        // Asked again while German is active, which shows that the log text doesn't read the
        // interface language.
        EXPECT_EQ(fmt_transport_error(c.error), c.log) << "the log stays English";
    }
}

// Every reason has a whole sentence, with its values filled in, in the log and in every shipped language.
TEST_F(NetReasonTexts, EveryReasonIsASentenceInEveryLanguage) {
    // The cast relies on the kinds being numbered from 0 without gaps up to kNetReasonKinds - 1. A
    // kind added within that count is covered here without a new row.
    for (int k = 0; k < kNetReasonKinds; ++k) {
        // Every kind gets the same name, code and system words, so whichever of them its sentence
        // uses, there is a value to fill in.
        const NetReason reason{static_cast<NetReasonKind>(k), "a.example", 7};
        const std::string log = net_reason_log_text(reason, "broken pipe");
        EXPECT_FALSE(log.empty()) << k;
        // A brace left in the text would be a placeholder that got no value.
        EXPECT_EQ(log.find('{'), std::string::npos) << log;
        EXPECT_EQ(net_reason_user_text(reason, "broken pipe"), log);
        for (const std::string_view code : {"de", "fr", "es", "pt-br", "pl", "ru", "ar", "zh-hans", "ja"}) {
            i18n::apply_language_choice(code);
            const std::string shown = net_reason_user_text(reason, "broken pipe");
            // The marks are stripped first, otherwise an untranslated English sentence could pass
            // as different only because isolates were added to it.
            EXPECT_NE(i18n::strip_isolates(shown), log) << code;
            EXPECT_EQ(shown.find('{'), std::string::npos) << code << ": " << shown;
        }
        // The inner loop ends in Japanese, and the next kind's comparison with the log text needs
        // English.
        i18n::set_active_language(i18n::kEnglishIndex);
    }
}

}  // namespace
}  // namespace kzo::net

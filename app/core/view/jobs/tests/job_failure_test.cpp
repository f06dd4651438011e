// A job's failure said two ways: in the interface language where it is shown, in English in the log,
// whatever language is active when either is made.
#include "app/core/view/jobs/job_failure.hpp"

#include <gtest/gtest.h>

#include <system_error>

#include "engine/failure/download_failure.hpp"
#include "i18n/active_language.hpp"

namespace kzo::app {
namespace {

struct German {
    German() { i18n::apply_language_choice("de"); }
    ~German() { i18n::set_active_language(i18n::kEnglishIndex); }
    German(const German&) = delete;
    German& operator=(const German&) = delete;
};

TEST(JobFailure, IsShownInTheInterfaceLanguageAndLoggedInEnglish) {
    const std::error_code eagain = std::make_error_code(std::errc::resource_unavailable_try_again);
    struct Case {
        JobFailure failure;
        std::string shown;  // in German
        std::string logged;
    };
    const Case cases[] = {
        {engine::DownloadFailure(engine::fail::FileChanged{}), "die Datei hat sich auf dem Server geändert",
         "the file changed on the server"},
        {engine::DownloadFailure(engine::fail::FileChanged{}), "die Datei hat sich auf dem Server geändert",
         "the file changed on the server"},
        {NotAnAddress{"files here"}, "keine Download-Adresse: \u2066files here\u2069",
         "not a download address: \u2066files here\u2069"},
        {CatalogueText{"Cancel"}, "Abbrechen", "Cancel"},
        {PlainText{"the reading ended early: boom"}, "the reading ended early: boom",
         "the reading ended early: boom"},
        {net::LookupError::no_such_name(net::DnsName::own(net::DnsWay::Tls), "files.example"),
         "Ihr DNS (DNS über TLS) meldet, dass es files.example nicht gibt",
         "your DNS (DNS over TLS) says files.example doesn't exist"},
        {net::LookupError::from_adapter(net::AdapterError::down("eth0")),
         "der Netzwerkadapter eth0 ist nicht verbunden", "the network adapter eth0 is not connected"},
        // The HTTP client's own reason for giving up on an exchange, alone.
        {net::NetReason{net::NetReasonKind::AnswerTooLarge}, "die Antwort ist größer als erwartet",
         "the answer is larger than expected"},
        // The system's words inside the catalogue's sentence where shown; alone in the log.
        {platform::ThreadStartFailure{eagain}, "Der Auftrag konnte nicht starten: " + eagain.message(),
         eagain.message()},
    };
    for (const Case& c : cases) {
        const German german;
        EXPECT_EQ(job_failure_text(c.failure), c.shown);
        EXPECT_EQ(job_failure_log_text(c.failure), c.logged);
    }
}

}  // namespace
}  // namespace kzo::app

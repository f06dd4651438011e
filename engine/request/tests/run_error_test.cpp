// A run's failure kept as a value: a debrid service's fault is worded in the language active as it is shown,
// its log in the English it always had.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/failure/failure_texts.hpp"
#include "engine/request/running.hpp"
#include "i18n/active_language.hpp"

namespace kzo::engine {
namespace {

class RunErrors : public ::testing::Test {
  protected:
    void SetUp() override { i18n::set_active_language(i18n::kEnglishIndex); }
    void TearDown() override { i18n::set_active_language(i18n::kEnglishIndex); }
};

TEST_F(RunErrors, AServiceFaultFollowsAChangeOfLanguageAndIsLoggedInEnglish) {
    struct Case {
        ServiceFault fault;
        std::string english;
        std::string german;
    };
    const std::vector<Case> cases = {
        // Its sentence is a row of the failure texts only.
        {{ServiceFaultKind::HelperStopped, "", {}}, "yt-dlp stopped", "yt-dlp wurde beendet"},
        {{ServiceFaultKind::SignIn, "", {}}, "sign in again", "melden Sie sich erneut an"},
        {{ServiceFaultKind::UnsafeName, "../a.sh", {}},
         "a file's name can't be written safely: ../a.sh",
         "der Name einer Datei kann nicht sicher geschrieben werden: ../a.sh"},
        {{ServiceFaultKind::Other, "Realbox", {}, ServiceReason::KeyOnly},
         "Realbox signs in with its API key",
         "Realbox meldet sich mit seinem API-Schlüssel an"},
        // The service's own words stay as they came.
        {{ServiceFaultKind::Other, "quota exceeded", {}}, "quota exceeded", "quota exceeded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        const RunError error = service_fault_error(c.fault);
        EXPECT_EQ(run_error_text(error), c.english);
        i18n::apply_language_choice("de");
        ASSERT_EQ(i18n::active_language_code(), "de");
        EXPECT_EQ(run_error_text(error), c.german);
        EXPECT_EQ(run_error_log_text(error), c.english);
        EXPECT_EQ(run_error_log_text(error), fmt_service_fault(c.fault));
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(run_error_text(error), c.english);
    }
}

// A message round errors words each of them as it is worded itself: translated where shown, the engine's
// failure and a file error's sentence included, and all in English in the log.
TEST_F(RunErrors, TheErrorsInsideAMessageFollowAChangeOfLanguage) {
    const RunError inner = RunError::within(
        RunError::Message{"{file}: {problem}", {{"file", "000001"}}, net::kFailureContext}, "problem",
        io_run_error(platform::IoError::because(platform::IoErrorKind::WouldBlock,
                                                "the file is locked by another process")));
    const RunError error =
        RunError::within(RunError::Message{"cannot resume: {detail}", {}, net::kFailureContext}, "detail",
                         DownloadFailure{fail::FileChanged{}});
    const RunError nested = RunError::within(
        RunError::Message{"cannot resume: {detail}", {}, net::kFailureContext}, "detail", inner);
    EXPECT_EQ(run_error_text(error), "cannot resume: the file changed on the server");
    EXPECT_EQ(run_error_text(nested), "cannot resume: 000001: the file is locked by another process");
    i18n::apply_language_choice("de");
    ASSERT_EQ(i18n::active_language_code(), "de");
    EXPECT_EQ(run_error_text(error), "Fortsetzen nicht möglich: die Datei hat sich auf dem Server geändert");
    EXPECT_EQ(run_error_text(nested),
              "Fortsetzen nicht möglich: 000001: die Datei ist von einem anderen Prozess gesperrt");
    EXPECT_EQ(run_error_log_text(error), "cannot resume: the file changed on the server");
    EXPECT_EQ(run_error_log_text(nested), "cannot resume: 000001: the file is locked by another process");
    // The causes are part of the value: another cause is another failure.
    EXPECT_NE(error, nested);
    EXPECT_NE(error, RunError(RunError::Message{"cannot resume: {detail}", {}, net::kFailureContext}));
}

}  // namespace
}  // namespace kzo::engine

// The browser integration's checklist: which lines, in which order, which hold and where their fix is
// explained.

#include "app/core/setup/integration_status.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "app/core/tests/refused_thread.hpp"
#include "i18n/active_language.hpp"
#include "testing/help_docs.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using Kind = Registration::Kind;

// What one line should show. The detail defaults to none, as only the line for a copy that is gone
// has one.
struct Want {
    std::string text;
    bool ok;
    std::optional<std::string> topic;
    std::optional<std::string> detail = std::nullopt;
};

void expect_lines(const std::vector<IntegrationLine>& got, const std::vector<Want>& want,
                  const std::string& name) {
    // Ends just this helper, not the calling test, so the remaining cases still run. It has to
    // come before the loop, which indexes got by the length of want.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(integration_line_text(got[i]), want[i].text) << name << " line " << i;
        EXPECT_EQ(got[i].ok, want[i].ok) << name << " line " << i;
        EXPECT_EQ(got[i].help_topic, want[i].topic) << name << " line " << i;
        EXPECT_EQ(got[i].detail, want[i].detail) << name << " line " << i;
    }
}

// The lines that several cases share, in English, so the tests using them need English as the
// active language. kNoneSeen does not hold but has no topic: there is no help section to point to.
const Want kAdvanced{"Advanced browser integration is on", true, std::nullopt};
const Want kInstalled{"This is the installed copy, not a portable one", true, std::nullopt};
const Want kFound{"The browsers can find Kivo Download Manager", true, std::nullopt};
const Want kNotFound{"The browsers can find Kivo Download Manager", false, "not-installed"};
const Want kNoneSeen{"No browser's extension has connected yet", false, std::nullopt};
const IntegrationFailure kExited{IntegrationFailure::Kind::Exited, "host --register", "no", 1};

TEST(IntegrationStatus, LinesFollowTheFacts) {
    // The facts are filled by position: advanced integration on, portable copy, temporary folder,
    // registration, last set-up failure, extensions seen. The lines keep that order, but two come
    // only when needed: the one for a temporary folder if the copy runs from one, and the one for
    // a failed set-up if the registration is not in order. With Found, an old failure such as
    // kExited is left out.
    struct Case {
        std::string name;
        IntegrationFacts facts;
        std::vector<Want> want;
    };
    const std::vector<Case> cases = {
        {"all well, two extensions",
         {true,
          false,
          false,
          {Kind::Found, {}},
          std::nullopt,
          {{"Google Chrome", "1.2"}, {"Mozilla Firefox", ""}}},
         {kAdvanced,
          kInstalled,
          kFound,
          {"Google Chrome: the extension 1.2 connected", true, std::nullopt},
          {"Mozilla Firefox: the extension connected", true, std::nullopt}}},
        {"portable",
         {true, true, false, {Kind::NotFound, {}}, std::nullopt, {}},
         {kAdvanced,
          {"This is the installed copy, not a portable one", false, "not-installed"},
          kNotFound,
          kNoneSeen}},
        {"advanced off, from a temporary folder",
         {false, false, true, {Kind::Found, {}}, std::nullopt, {}},
         {{"Advanced browser integration is on", false, "options"},
          kInstalled,
          {"This copy runs from a temporary folder that will be deleted", false, "not-installed"},
          kFound,
          kNoneSeen}},
        {"a set-up error after a success is not shown",
         {true, false, false, {Kind::Found, {}}, kExited, {}},
         {kAdvanced, kInstalled, kFound, kNoneSeen}},
        {"a set-up error follows a missing registration",
         {true, false, false, {Kind::NotFound, {}}, kExited, {}},
         {kAdvanced,
          kInstalled,
          kNotFound,
          {"Setting it up failed: host --register: exit code: 1: no", false, "not-installed"},
          kNoneSeen}},
        {"the helper program is missing",
         {true, false, false, {Kind::HelperMissing, "/old/host"}, std::nullopt, {}},
         {kAdvanced,
          kInstalled,
          {"The helper program the browsers start is missing", false, "not-installed"},
          kNoneSeen}},
        {"set up for a copy that is gone",
         {true, false, false, {Kind::CopyGone, "/m/host.json"}, std::nullopt, {}},
         {kAdvanced,
          kInstalled,
          {"The browsers are set up for a copy that is gone:", false, "not-installed", "/m/host.json"},
          kNoneSeen}},
    };
    for (const auto& c : cases) expect_lines(integration_lines(c.facts), c.want, c.name);
}

// The lines are made off the window thread; a failed set-up's line is worded in the language active when
// it is shown.
TEST(IntegrationStatus, ASetUpFailureIsWordedInTheLanguageItIsShownIn) {
    // Gives five lines: advanced, installed, not found, the failed set-up at index 3 and no
    // extension yet.
    const IntegrationFacts facts{true, false, false, {Kind::NotFound, {}}, kExited, {}};
    const auto lines = integration_lines(facts);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(integration_line_text(lines[3]), "Setting it up failed: host --register: exit code: 1: no");
    i18n::apply_language_choice("de");
    const std::string german = integration_line_text(lines[3]);
    // English is put back before the comparison, because the active language is shared by all
    // tests in the process.
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(german, "Die Einrichtung ist fehlgeschlagen: host --register: exit code: 1: no");
}

// The lines are kept as the check's thread made them, in whatever language was active then; each reads in
// the language active as it is shown.
TEST(IntegrationStatus, EveryLineIsWordedInTheLanguageActiveWhenItIsShown) {
    // Chosen to bring out every optional line at once, seven in all. The first two facts fail here
    // and still have the wording of a line that holds: whether a line is ok does not change its
    // text, so the translations are the same for both.
    const IntegrationFacts facts{
        false, true, true, {Kind::CopyGone, "/m/host.json"}, kExited, {{"", "3.1"}, {"Mozilla Firefox", ""}}};
    const auto made = integration_lines(facts);
    i18n::apply_language_choice("de");
    std::vector<std::string> german;
    for (const IntegrationLine& l : made) german.push_back(integration_line_text(l));
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(german, (std::vector<std::string>{
                          "Die erweiterte Browser-Integration ist an",
                          "Dies ist die installierte Kopie, keine portable",
                          "Diese Kopie läuft aus einem temporären Ordner, der gelöscht wird",
                          "Die Browser sind für eine Kopie eingerichtet, die es nicht mehr gibt:",
                          "Die Einrichtung ist fehlgeschlagen: host --register: exit code: 1: no",
                          "Ihr Browser: Die Erweiterung 3.1 hat sich verbunden",
                          "Mozilla Firefox: Die Erweiterung hat sich verbunden",
                      }));
    // The same line object reads in English again, so wording it in German stored nothing in it.
    EXPECT_EQ(integration_line_text(made[0]), "Advanced browser integration is on");
}

// The check's own failure to start keeps why; its line is worded as shown, the system's words inside.
TEST(IntegrationStatus, ACheckThatDidNotStartIsWordedAsShown) {
    // The default value stands for a failure without a system error and reads "no threads"; the
    // other carries the system's error for a thread that could not be made. Only the sentence
    // around the reason is translated, so the reason is the same in both languages.
    const struct Case {
        CheckNotStarted why;
        std::string english, german;
    } cases[] = {
        {{}, "The check could not start: no threads", "Die Prüfung konnte nicht starten: no threads"},
        {{no_thread_left()},
         "The check could not start: Resource temporarily unavailable",
         "Die Prüfung konnte nicht starten: Resource temporarily unavailable"},
    };
    for (const Case& c : cases) {
        // Nothing but not_started is set, so that member alone has to decide the wording.
        IntegrationLine line;
        line.not_started = c.why;
        EXPECT_EQ(integration_line_text(line), c.english);
        i18n::apply_language_choice("de");
        const std::string german = integration_line_text(line);
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(german, c.german);
    }
}

TEST(IntegrationStatus, AnUnnamedBrowserIsYourBrowser) {
    IntegrationFacts facts{true, false, false, {Kind::Found, {}}, std::nullopt, {{"", "3.1"}}};
    const auto lines = integration_lines(facts);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(integration_line_text(lines[3]), "Your browser: the extension 3.1 connected");
    // The name stays empty in the line and "Your browser" is filled in only when the text is made;
    // a name stored here would be stuck in one language.
    EXPECT_EQ(lines[3].browser, "");
    EXPECT_TRUE(lines[3].ok);
}

// A program counts as temporary if it lies at any depth below one of the folders passed in, or in
// a folder named like 7zO1A2B, wherever that is. The same program directly in opt is not
// temporary.
TEST(IntegrationStatus, TemporaryFolders) {
    testing::TempDir dir("kzo-temp-rule");
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directories(tmp / "run");
    fs::create_directories(dir.path() / "opt" / "7zO1A2B");
    // Begins with the same letters as tmp, so a plain comparison of the path texts would wrongly
    // match it; whole path components have to be compared.
    fs::create_directories(dir.path() / "tmpfiles");
    struct Case {
        fs::path program;
        bool want;
    };
    const std::vector<Case> cases = {
        {tmp / "run" / "kivodownloadmanager", true},
        {tmp / "kivodownloadmanager", true},
        {dir.path() / "tmpfiles" / "kivodownloadmanager", false},  // a name that only begins alike
        {dir.path() / "opt" / "7zO1A2B" / "kivodownloadmanager", true},
        {dir.path() / "opt" / "kivodownloadmanager", false},
    };
    // The second entry is a relative path and must not make any of the programs count as
    // temporary.
    for (const auto& c : cases)
        EXPECT_EQ(in_temporary_folder(c.program, {tmp, "relative"}), c.want) << c.program;
    // A folder given with a slash at its end, as an environment variable may hold it, has to match
    // as well.
    EXPECT_TRUE(in_temporary_folder(tmp / "run" / "kivodownloadmanager", {tmp.string() + "/"}));
}

// Ties the topics in the code to the help page's headings: renaming a section there without
// changing the code fails here.
TEST(IntegrationStatus, EveryFixTopicIsASectionOfTheBrowserHelpPage) {
    const std::set<std::string> sections = testing::help_page_anchors("browser-help.md");
    std::set<std::string> topics;
    // The fixed facts are all set to the failing side, and each broken kind of registration is
    // tried, so every line that can point to a topic appears. Found is left out, as its line has
    // none.
    for (const Kind kind : {Kind::NotFound, Kind::HelperMissing, Kind::CopyGone})
        for (const IntegrationLine& line : integration_lines({false, true, true, {kind, "/x"}, kExited, {}}))
            if (line.help_topic) topics.insert(*line.help_topic);
    // Compared as a whole set, so a new topic fails here until it is listed, and a lost one does
    // too.
    EXPECT_EQ(topics, (std::set<std::string>{"not-installed", "options"}));
    for (const std::string& topic : topics)
        EXPECT_TRUE(sections.contains(topic)) << "browser-help.md#" << topic;
}
}  // namespace
}  // namespace kzo::app

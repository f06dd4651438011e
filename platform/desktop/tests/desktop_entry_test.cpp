// Desktop entry files and their Exec lines: the quoting table, broken lines refused, and random bytes
// that never crash the parser nor give an empty program.

#include "platform/desktop/desktop_entry.hpp"

#include <gtest/gtest.h>

#include <random>

namespace kzo::platform {
namespace {

using Args = std::vector<std::string>;

TEST(DesktopEntry, ExecLinesSplitByTheFormatsQuoting) {
    // No args means the whole line is refused, not split in part. Placeholders such as %u vanish
    // from the result, so "%u" alone is refused because no program remains, while %% gives one
    // percent sign: "run 100%%" ends in "100%".
    struct Case {
        const char* exec;
        std::optional<Args> args;
    } cases[] = {
        {"firefox %u", Args{"firefox"}},
        {"/usr/bin/google-chrome-stable --incognito %U",
         Args{"/usr/bin/google-chrome-stable", "--incognito"}},
        {"\"/opt/my browser/run\" --new-window %u", Args{"/opt/my browser/run", "--new-window"}},
        {"\"/opt/a\\\"b\" \"\\$HOME\" \"\\\\\"", Args{"/opt/a\"b", "$HOME", "\\"}},
        {"sh -c 'rm -rf /'", std::nullopt},  // a single quote is reserved outside double quotes
        {"run $HOME", std::nullopt},
        {"run a|b", std::nullopt},
        {"run \"open", std::nullopt},
        {"run \"\\n\"", std::nullopt},
        {"run %z", std::nullopt},
        {"run 100%", std::nullopt},
        {"run 100%%", Args{"run", "100%"}},
        {"\"/opt/100%% sure/run\" x", Args{"/opt/100% sure/run", "x"}},
        {"  spaced   out  ", Args{"spaced", "out"}},
        {"%u", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_exec(c.exec), c.args) << c.exec;
}

// The text tempts the parser with a Name in an earlier group, a second Name, an empty item between
// two semicolons, a carriage return after Type, a line without "=" and an Exec in a later group.
// None of them may reach the result.
TEST(DesktopEntry, TheEntryGroupOnlyAndTheFirstValueOfAKey) {
    const auto entry = parse_desktop_entry(
        "# comment\n[Other]\nName=Wrong\n[Desktop Entry]\nName=Web\\sBrowser\nName=Later\n"
        "Exec=web %u\nMimeType=text/html;x-scheme-handler/https;;\nHidden=true\nType=Application\r\n"
        "not a key line\n[Desktop Action new]\nExec=other\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Web Browser");
    EXPECT_EQ(entry->exec, "web %u");
    EXPECT_EQ(entry->mime_types, (Args{"text/html", "x-scheme-handler/https"}));
    EXPECT_TRUE(entry->hidden);
    EXPECT_EQ(entry->type, "Application");
    EXPECT_FALSE(parse_desktop_entry("[Desktop Action]\nExec=x\n"));
    // The length is given because the third byte is a NUL, where a plain C string would end and
    // lose the rest.
    EXPECT_FALSE(parse_desktop_entry(std::string("\xff\xfe\0garbage", 10)));
}

TEST(DesktopEntry, RandomExecLinesNeverCrashNorGiveAnEmptyProgram) {
    // A fixed seed gives the same lines in each run, so a failure can be repeated.
    std::mt19937 random(20261228);
    const std::string alphabet = "ab /\"\\%fu$'`|;\n\t\x01\xc3\xff";
    for (int round = 0; round < 20000; ++round) {
        std::string exec;
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) exec += alphabet[random() % alphabet.size()];
        const auto args = parse_exec(exec);
        // Refusing a line is a valid answer; only accepted lines have to keep the rules below.
        if (!args) continue;
        ASSERT_FALSE(args->empty()) << exec;
        for (const auto& a : *args) ASSERT_FALSE(a.empty()) << exec;
        // The line may itself hold newlines, which spread it over several lines of the entry. The
        // result is dropped, as only a crash would matter here.
        const std::string entry = "[Desktop Entry]\nExec=" + exec + "\n";
        (void)parse_desktop_entry(entry);
    }
}

TEST(DesktopEntry, AnyArgumentQuotedForExecReadsBackAsItself) {
    std::mt19937 random(20261230);
    const std::string alphabet = "ab /\"\\%fu$'`|;#()*?~<>&\t\xc3\xa9";
    for (int round = 0; round < 20000; ++round) {
        std::string arg;
        // At least one character, since the test above allows no empty argument in a parsed line.
        const int length = 1 + static_cast<int>(random() % 16);
        for (int i = 0; i < length; ++i) arg += alphabet[random() % alphabet.size()];
        for (const ExecQuote quote : {ExecQuote::WhenNeeded, ExecQuote::Always}) {
            // The parser drops the trailing %u, so just the one argument must come back. A percent
            // sign inside it has to survive as text: "a%f" must not lose its end as a placeholder.
            const std::string exec = quote_exec_argument(arg, quote) + " %u";
            EXPECT_EQ(parse_exec(exec), (std::vector<std::string>{arg})) << exec;
        }
    }
}

}  // namespace
}  // namespace kzo::platform

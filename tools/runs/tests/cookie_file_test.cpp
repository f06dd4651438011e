/*
 * Checks how a browser's page data becomes yt-dlp arguments and a Netscape cookie file. Text-only
 * tests compare the generated lines exactly, while the file tests write into temporary folders and
 * look at names, modes, lifetime and failures. Cookies come either from one header string, tied to
 * the page's host, or from a jar whose entries carry their own domains. The last tests cover error
 * wording in two languages and the small field helpers.
 */
#include "tools/runs/cookie_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "i18n/active_language.hpp"
#include "testing/file_text.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/scratch.hpp"

namespace kzo::tools {
namespace {

using kzo::testing::read_file;

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "# Netscape HTTP Cookie File\n";

// Counts direct entries without descending, enough to show that a call left nothing behind in a
// fresh folder.
std::size_t files_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Path and secure flag keep their defaults here; tests that need them set them on the jar entry
// afterwards.
ipc::BrowserCookie cookie(std::string name, std::string value, std::string domain, bool host_only = false,
                          std::optional<double> expires = std::nullopt) {
    ipc::BrowserCookie c;
    c.name = std::move(name);
    c.value = std::move(value);
    c.domain = std::move(domain);
    c.host_only = host_only;
    c.expires = expires;
    return c;
}

TEST(WriteCookieFile, HeaderArgumentsAreTrimmedAndPrivateWindowsReadNoBrowserCookies) {
    testing::TempDir dir("cookies");
    struct Case {
        BrowserData context;
        std::vector<std::string> args;
    };
    BrowserData all;
    all.referer = "  https://example.com/page ";
    all.user_agent = "Agent/1.0";
    all.origin = "https://example.com";
    // Blanks alone count as no cookies, so this case must yield header arguments but no file.
    all.cookies = "   ";
    BrowserData privately;
    privately.private_window = true;
    const Case cases[] = {
        {BrowserData{}, {}},
        {privately, {"--no-cookies-from-browser"}},
        {all,
         {"--referer", "https://example.com/page", "--user-agent", "Agent/1.0", "--add-header",
          "Origin:https://example.com"}},
    };
    for (const Case& c : cases) {
        auto r = write_cookie_file_in(c.context, "https://example.com/v", dir.path());
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->args, c.args);
        EXPECT_FALSE(r->cookie_file.has_value());
    }
    EXPECT_EQ(files_in(dir.path()), 0u);

    BrowserData broken;
    // The line break would let one header value carry a second header line. The valid cookie
    // beside it would normally call for a file, so the empty folder checked below shows that the
    // refusal leaves none behind.
    broken.referer = "https://example.com/\nX-Injected: 1";
    broken.cookies = "a=1";
    auto refused = write_cookie_file_in(broken, "https://example.com/v", dir.path());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(fmt_proc_error(refused.error()), "an argument contains a line break or NUL");
    EXPECT_EQ(files_in(dir.path()), 0u);
}

TEST(CookieFileText, HeaderCookiesAreWrittenForThePageHostOnly) {
    struct Case {
        std::string header;
        std::string address;
        std::string lines;
    };
    const Case cases[] = {
        {"a=1; b=c=d; junk; e=", "https://www.example.com/v",
         ".www.example.com\tTRUE\t/\tFALSE\t0\ta\t1\n.www.example.com\tTRUE\t/\tFALSE\t0\tb\tc=d\n"
         ".www.example.com\tTRUE\t/\tFALSE\t0\te\t\n"},
        {"s=1", "https://m.example.org/x", ".example.org\tTRUE\t/\tFALSE\t0\ts\t1\n"},
        {"s=1", "https://mobile.example.org/x", ".example.org\tTRUE\t/\tFALSE\t0\ts\t1\n"},
        {"s=1", "https://m.localhost/x", ".m.localhost\tTRUE\t/\tFALSE\t0\ts\t1\n"},
        {"s=1", "https://music.YouTube.com/watch", ".youtube.com\tTRUE\t/\tFALSE\t0\ts\t1\n"},
        {" ; ;  ", "https://example.com/", ""},
        {"t=a\tb; u=2", "https://example.com/", ".example.com\tTRUE\t/\tFALSE\t0\tu\t2\n"},
    };
    for (const Case& c : cases) {
        BrowserData context;
        context.cookies = c.header;
        auto text = cookie_file_text(context, c.address);
        ASSERT_TRUE(text.has_value()) << c.header;
        EXPECT_EQ(*text, std::string(kHeader) + c.lines) << c.header;
    }
    // Without a host there is no domain to write, so the result is a failure and not a file
    // holding just the header.
    BrowserData no_host;
    no_host.cookies = "a=1";
    EXPECT_FALSE(cookie_file_text(no_host, "not an address").has_value());
}

TEST(CookieFileText, JarCookiesKeepTheirDomainsAndReadableExpiries) {
    BrowserData context;
    // Leading dots collapse to one, or to none for a host-only cookie, whose second column turns
    // FALSE. Expiries lose their fraction: 1700000000.75 becomes 1700000000 and 0.5 becomes 0, the
    // same as no expiry. NaN also gives 0, and 1e30 is capped at the largest unsigned 64-bit
    // number. The last four entries give no line: a tab in the value, an empty name, a slash in
    // the domain, a domain of dots alone.
    context.cookie_jar = {
        cookie("a", "1", "..example.com"),
        cookie("b", "2", "..example.com", true),
        cookie("c", "3", "example.com", false, 1700000000.75),
        cookie("d", "4", "example.com", false, 0.5),
        cookie("e", "5", "example.com", false, std::nan("")),
        cookie("f", "6", "example.com", false, 1e30),
        cookie("g", "tab\there", "example.com"),
        cookie("", "7", "example.com"),
        cookie("h", "8", "bad/domain"),
        cookie("i", "9", "...."),
    };
    // These indexes follow the order of the list above, so a new entry belongs at its end. The
    // relative path is expected to come out as "/".
    context.cookie_jar[0].path = "/videos";
    context.cookie_jar[1].path = "relative";
    context.cookie_jar[2].secure = true;
    auto text = cookie_file_text(context, "https://www.example.com/");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, std::string(kHeader) +
                         ".example.com\tTRUE\t/videos\tFALSE\t0\ta\t1\n"
                         "example.com\tFALSE\t/\tFALSE\t0\tb\t2\n"
                         ".example.com\tTRUE\t/\tTRUE\t1700000000\tc\t3\n"
                         ".example.com\tTRUE\t/\tFALSE\t0\td\t4\n"
                         ".example.com\tTRUE\t/\tFALSE\t0\te\t5\n"
                         ".example.com\tTRUE\t/\tFALSE\t18446744073709551615\tf\t6\n");
}

TEST(WriteCookieFile, TheFileIsPrivateNewAndGoneWithItsOwner) {
    testing::TempDir dir("owner");
    auto folder = make_scratch_dir(dir.path());
    ASSERT_TRUE(folder.has_value());
    struct stat st {};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    BrowserData context;
    context.cookies = "sid=secret";
    // Declared outside the block so that the path can still be checked once the result, which owns
    // the file, has been destroyed.
    fs::path written;
    {
        auto r = write_cookie_file_in(context, "https://example.com/v", *folder);
        ASSERT_TRUE(r.has_value()) << fmt_proc_error(r.error());
        ASSERT_TRUE(r->cookie_file.has_value());
        written = r->cookie_file->path();
        ASSERT_EQ(r->args.size(), 2u);
        EXPECT_EQ(r->args[0], "--cookies");
        EXPECT_EQ(r->args[1], written.string());
        EXPECT_EQ(written.parent_path(), *folder);
        EXPECT_TRUE(
            written.filename().string().starts_with("kzo-cookies-" + std::to_string(::getpid()) + "-"));
        EXPECT_EQ(read_file(written),
                  std::string(kHeader) + ".example.com\tTRUE\t/\tFALSE\t0\tsid\tsecret\n");
        // lstat reports on the entry itself, so a symbolic link here could not pass off its
        // target's mode as the file's own.
        ASSERT_EQ(::lstat(written.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(fs::exists(written));

    // Something planted under the next name (a link to a file of the user's) is never written through.
    fs::path victim = dir.path() / "victim";
    std::ofstream(victim) << "keep";
    // Asking for a name uses up a number, so the write below gets the one after it. If this name
    // ends in "-7.txt", the prefix up to the last "-" is kept, stoull reads 7 and stops at the
    // dot, and the link is planted at 8. Another name taken in between would make the guess miss.
    std::string next = numbered_scratch_name("kzo-cookies", ".txt");
    std::string guess = next.substr(0, next.rfind('-') + 1);
    std::uint64_t n = std::stoull(next.substr(guess.size()));
    fs::create_symlink(victim, *folder / (guess + std::to_string(n + 1) + ".txt"));
    auto r = write_cookie_file_in(context, "https://example.com/v", *folder);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, ProcErrorKind::Start);
    EXPECT_EQ(read_file(victim), "keep");
}

// Why the cookie file was not written ends the start as the run's failure, worded where it is shown: in the
// language of that moment, the log in English, the system's words as they came.
TEST(WriteCookieFile, AFileNotWrittenIsShownInTheLanguageOfTheMoment) {
    testing::TempDir dir("unwritten");
    BrowserData context;
    context.cookies = "sid=secret";
    // Never created, so opening a file in it fails with the system's "No such file or directory".
    const fs::path gone = dir.path() / "gone";
    struct Case {
        std::optional<fs::path> folder;
        std::string english_start;
        std::string english_end;
        std::string german_start;
        std::string german_end;
    };
    // The process id and counter in the file name vary, so only the text on either side of them is
    // compared. German puts its verb after the path, which is why the ends differ too.
    const Case cases[] = {
        {std::nullopt, "could not start yt-dlp: no private folder for the cookie file", "",
         "yt-dlp konnte nicht gestartet werden: kein privater Ordner für die Cookie-Datei", ""},
        {gone, "could not start yt-dlp: cannot write " + (gone / "kzo-cookies-").string(),
         ".txt: No such file or directory (os error 2)",
         "yt-dlp konnte nicht gestartet werden: " + (gone / "kzo-cookies-").string(),
         ".txt kann nicht geschrieben werden: No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        auto written = write_cookie_file_in(context, "https://example.com/v", c.folder);
        ASSERT_FALSE(written.has_value());
        // Built once, before the language changes: both texts come from this same error, which
        // shows that the wording is chosen on display.
        const engine::RunError error = proc_error_message(written.error());
        const std::string english = engine::run_error_text(error);
        i18n::apply_language_choice("de");
        const std::string german = engine::run_error_text(error);
        const std::string logged = engine::run_error_log_text(error);
        // English must be back before the next case reads its English text; restoring it ahead of
        // the checks also keeps their outcome from mattering.
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_TRUE(english.starts_with(c.english_start) && english.ends_with(c.english_end)) << english;
        EXPECT_TRUE(german.starts_with(c.german_start) && german.ends_with(c.german_end)) << german;
        // The log text was taken while German was active, yet has to match the English one.
        EXPECT_EQ(logged, english);
    }
}

TEST(CookieFields, SafeTextsAndTrimming) {
    EXPECT_TRUE(is_cookie_field_safe("plain value"));
    // The explicit length 3 keeps the NUL inside the string; without it the text would end after
    // "a" and count as safe.
    for (std::string bad :
         {std::string("a\tb"), std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)})
        EXPECT_FALSE(is_cookie_field_safe(bad));
    EXPECT_EQ(trimmed_text(std::string("  x ")), "x");
    EXPECT_EQ(trimmed_text(std::string(" \t ")), std::nullopt);
    EXPECT_EQ(trimmed_text(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace kzo::tools

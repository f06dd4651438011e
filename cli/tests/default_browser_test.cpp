/*
 * Walks the path from a desktop's default-browser setting to the identity the program reports: an
 * entry name is mapped to a browser kind, the kind to a name and user agent, and the result
 * becomes the current identity. Around that path it checks the program queries that yield the
 * entry, the file that keeps an answer between runs, and the background look-up with its bounded
 * wait. Scripted queries and a fake clock stand in for the desktop and for time. The current
 * identity is read without any handle, so a test that reads it first runs a look-up of its own.
 */
#include "cli/default_browser.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <thread>

#include "cli/startup.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/thread.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::cli {
namespace {

using namespace std::chrono_literals;
using net::BrowserKind;

// Matching goes by whole name parts, not by substrings: "knowledge-base" holds the letters "edge"
// and "chromebook-tools" holds "chrome", yet both must give no browser. Blanks around the entry
// and its letter case don't matter.
TEST(DefaultBrowser, DesktopEntriesNameTheirBrowser) {
    // An empty optional as the second value means the entry must map to no browser at all, which
    // differs from mapping to a wrong one.
    const std::vector<std::pair<std::string, std::optional<BrowserKind>>> cases = {
        {"firefox.desktop", BrowserKind::Firefox},
        {"firefox-esr.desktop", BrowserKind::Firefox},
        {"org.mozilla.firefox.desktop", BrowserKind::Firefox},
        {"firefox_firefox.desktop", BrowserKind::Firefox},
        {"google-chrome.desktop", BrowserKind::Chrome},
        {"com.google.Chrome.desktop", BrowserKind::Chrome},
        {"chromium.desktop", BrowserKind::Chromium},
        {"chromium-browser.desktop", BrowserKind::Chromium},
        {"org.chromium.Chromium.desktop", BrowserKind::Chromium},
        {"microsoft-edge.desktop", BrowserKind::Edge},
        {"com.microsoft.Edge.desktop", BrowserKind::Edge},
        {"brave-browser.desktop", BrowserKind::Brave},
        {"com.brave.Browser.desktop", BrowserKind::Brave},
        {"vivaldi-stable.desktop", BrowserKind::Vivaldi},
        {"opera.desktop", BrowserKind::Opera},
        {"librewolf.desktop", BrowserKind::FirefoxFork},
        {"io.gitlab.librewolf-community.desktop", BrowserKind::FirefoxFork},
        {"torbrowser.desktop", BrowserKind::FirefoxFork},
        {"mullvad-browser.desktop", BrowserKind::FirefoxFork},
        {"org.gnome.Epiphany.desktop", BrowserKind::Safari},
        {"  FIREFOX.DESKTOP \n", BrowserKind::Firefox},
        // Not browsers KZO knows, and names that only contain a browser's letters.
        {"org.qutebrowser.qutebrowser.desktop", std::nullopt},
        {"thunderbird.desktop", std::nullopt},
        {"knowledge-base.desktop", std::nullopt},
        {"chromebook-tools.desktop", std::nullopt},
        {"", std::nullopt},
        {".desktop", std::nullopt},
    };
    for (const auto& [entry, kind] : cases) {
        auto browser = browser_from_desktop_entry(entry);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The guard below
        // is needed for that reason: either side may still be empty when the kinds are compared.
        EXPECT_EQ(browser.has_value(), kind.has_value()) << entry;
        if (browser && kind) {
            EXPECT_EQ(browser->kind, *kind) << entry;
            // An entry name carries no version, so the field stays empty and the identity has to
            // be built without one, as in the second case of the next test.
            EXPECT_FALSE(browser->version.has_value()) << entry;
        }
    }
}

TEST(DefaultBrowser, TheIdentityFollowsTheBrowser) {
    auto chrome = net::browser_identity_for(net::DefaultBrowser{"120.0.6099.71", BrowserKind::Chrome});
    EXPECT_EQ(chrome.name, "Chrome");
    EXPECT_NE(chrome.user_agent.find("Chrome/120.0.0.0"), std::string::npos) << chrome.user_agent;
    auto edge = net::browser_identity_for(net::DefaultBrowser{std::nullopt, BrowserKind::Edge});
    EXPECT_NE(edge.user_agent.find(" Edg/"), std::string::npos) << edge.user_agent;
    auto firefox = net::browser_identity_for(net::DefaultBrowser{"115.3.1", BrowserKind::Firefox});
    EXPECT_NE(firefox.user_agent.find("rv:115.0) Gecko/20100101 Firefox/115.0"), std::string::npos);
    // No browser still yields a usable identity: the name is empty, but the user agent isn't.
    auto generic = net::browser_identity_for(std::nullopt);
    EXPECT_EQ(generic.name, "");
    EXPECT_FALSE(generic.user_agent.empty());
}

// A scripted desktop: each program's answer, or none when it fails.
struct FakeDesktop {
    // Keyed by program name. A program without an entry here counts as failed, the same as one
    // whose value is an empty optional.
    std::map<std::string, std::optional<std::string>> answers;
    // Each call's full argument list in call order, failed calls included, so its size tells how
    // many programs were run.
    std::vector<std::vector<std::string>> asked;
    // The returned function points back at this object, so the FakeDesktop has to stay alive and
    // in place while the query is in use. It reads argv.front(), hence needs at least the program
    // name.
    HandlerQuery query() {
        return [this](const std::vector<std::string>& argv) -> std::optional<std::string> {
            asked.push_back(argv);
            auto it = answers.find(argv.front());
            return it == answers.end() ? std::nullopt : it->second;
        };
    }
};

// A usable first answer ends the search, so the second program is never run even though it has a
// different answer ready. The line break after the answer is trimmed.
TEST(DefaultBrowser, XdgSettingsFirstThenXdgMime) {
    FakeDesktop d;
    d.answers["xdg-settings"] = "brave-browser.desktop\n";
    d.answers["xdg-mime"] = "firefox.desktop\n";
    EXPECT_EQ(default_https_handler(d.query()), "brave-browser.desktop");
    ASSERT_EQ(d.asked.size(), 1u);
    EXPECT_EQ(d.asked[0], (std::vector<std::string>{"xdg-settings", "get", "default-web-browser"}));

    FakeDesktop blank;
    // Blank output counts as no answer although the program succeeded, so the search moves on to
    // the second program.
    blank.answers["xdg-settings"] = "  \n";
    blank.answers["xdg-mime"] = "firefox.desktop\n";
    EXPECT_EQ(default_https_handler(blank.query()), "firefox.desktop");
    ASSERT_EQ(blank.asked.size(), 2u);
    EXPECT_EQ(blank.asked[1],
              (std::vector<std::string>{"xdg-mime", "query", "default", "x-scheme-handler/https"}));
}

// Each look-up has to replace the identity left by the one before, also when it finds nothing. A
// look-up that merely returned early would leave the earlier browser in place.
TEST(DefaultBrowser, AMissingOrUnknownHandlerStoresTheGenericIdentity) {
    const std::string generic = net::browser_identity_for(std::nullopt).user_agent;
    FakeDesktop known;
    known.answers["xdg-settings"] = "google-chrome.desktop\n";
    default_browser(known.query());
    EXPECT_EQ(net::current_browser_identity().name, "Chrome");
    EXPECT_NE(net::default_user_agent(), generic);

    FakeDesktop missing;  // neither program there
    default_browser(missing.query());
    EXPECT_EQ(net::current_browser_identity(), net::browser_identity_for(std::nullopt));
    EXPECT_EQ(missing.asked.size(), 2u);

    FakeDesktop unknown;
    unknown.answers["xdg-mime"] = "org.qutebrowser.qutebrowser.desktop\n";
    // Puts a named browser back first. The block above left the generic identity, so without this
    // step the last check would pass even if the unknown handler changed nothing.
    default_browser(known.query());
    default_browser(unknown.query());
    EXPECT_EQ(net::default_user_agent(), generic);
}

// The answer is kept between runs while the desktop's choice stays as it was, for a day at most: a kept
// answer (a browser or none) asks no program; a new stamp, a day's age or a damaged file asks again.
TEST(DefaultBrowser, AKeptAnswerServesUntilTheDesktopsChoiceChangesOrADayPasses) {
    kzo::testing::TempDir dir;
    const std::filesystem::path file = dir.path() / "cache" / "default-browser";
    const auto now = std::chrono::system_clock::now();
    FakeDesktop d;
    d.answers["xdg-settings"] = "brave-browser.desktop\n";
    EXPECT_EQ(kept_https_handler(d.query(), file, "stamp 1", now), "brave-browser.desktop");
    EXPECT_EQ(d.asked.size(), 1u);
    // From here a fresh look-up gives a different answer from the kept one, so the returned text
    // shows which of the two was used.
    d.answers["xdg-settings"] = "firefox.desktop\n";
    struct Case {
        std::string stamp;
        std::chrono::system_clock::duration later;
        std::optional<std::string> answer;
        std::size_t asked;  // programs run so far
    };
    // The rows build on each other, since every look-up rewrites the file with its own time. The
    // third row looks up at 23 h; at 24 h that answer is 1 h old and serves, at 48 h it is 25 h
    // old and doesn't. The last row then finds a time 49 h ahead of its own.
    const Case cases[] = {
        {"stamp 1", std::chrono::hours(1), "brave-browser.desktop", 1},
        {"stamp 1", std::chrono::hours(23), "brave-browser.desktop", 1},
        {"stamp 2", std::chrono::hours(23), "firefox.desktop", 2},  // the choice's files changed
        {"stamp 2", std::chrono::hours(24), "firefox.desktop", 2},  // kept again at once
        {"stamp 2", std::chrono::hours(48), "firefox.desktop", 3},  // a day after that
        {"stamp 2", -std::chrono::hours(1), "firefox.desktop", 4},  // found in the future: the clock moved
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kept_https_handler(d.query(), file, c.stamp, now + c.later), c.answer) << c.stamp;
        EXPECT_EQ(d.asked.size(), c.asked) << c.stamp;
    }
    // None found is kept as none.
    FakeDesktop none;
    // The new stamp forces a look-up, and with no answers scripted both programs are run, hence 2.
    // The second call leaves the count at 2, so "none" was read back from the file.
    EXPECT_EQ(kept_https_handler(none.query(), file, "stamp 3", now), std::nullopt);
    EXPECT_EQ(none.asked.size(), 2u);
    EXPECT_EQ(kept_https_handler(none.query(), file, "stamp 3", now), std::nullopt);
    EXPECT_EQ(none.asked.size(), 2u);
    // A damaged file is a look-up again.
    ASSERT_TRUE(platform::write_text_file(file, "yesterday\nfirefox.desktop\nstamp 3"));
    // The kept text and the desktop give the same answer here, so only the count shows that a
    // look-up took place: 4 after the table, 5 now.
    EXPECT_EQ(kept_https_handler(d.query(), file, "stamp 3", now), "firefox.desktop");
    EXPECT_EQ(d.asked.size(), 5u);
}

// The stamp follows the user's choice file and the desktop's name.
TEST(DefaultBrowser, TheStampChangesWithTheChoiceFile) {
    kzo::testing::TempDir dir;
    // Kept as an optional so that an unset variable can be unset again at the end instead of being
    // set to something. The environment belongs to the whole process, and later tests would
    // otherwise see this directory.
    const auto old_config = platform::env_var("XDG_CONFIG_HOME");
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    const std::string before = desktop_choice_stamp();
    // Without a change the stamp must repeat exactly, or a kept answer would never be used.
    EXPECT_EQ(desktop_choice_stamp(), before);
    ASSERT_TRUE(platform::write_text_file(
        dir.path() / "mimeapps.list", "[Default Applications]\nx-scheme-handler/https=firefox.desktop\n"));
    const std::string written = desktop_choice_stamp();
    EXPECT_NE(written, before);
    // The new text is one byte longer than the old one, so the two files differ in size even if
    // both writes get the same timestamp.
    ASSERT_TRUE(platform::write_text_file(
        dir.path() / "mimeapps.list", "[Default Applications]\nx-scheme-handler/https=chromium.desktop\n"));
    EXPECT_NE(desktop_choice_stamp(), written);
    if (old_config)
        ::setenv("XDG_CONFIG_HOME", old_config->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST(DefaultBrowser, TheLookupRunsOnItsNamedThreadAndSignals) {
    std::promise<std::string> name;
    auto done = name.get_future();
    platform::OwnedThreads owner;
    // The query holds a reference to the promise, which must therefore outlive the thread;
    // join_all() below ends the thread before the promise goes away.
    BrowserLookupSignal signal =
        start_default_browser_thread(owner, [&name](const std::vector<std::string>& argv) {
            // A promise takes a value only once and throws on a second one, so the name is
            // recorded for one program only.
            if (argv.front() == "xdg-settings") name.set_value(platform::current_thread_name());
            return std::optional<std::string>("firefox.desktop");
        });
    // Real time only bounds a broken build; the signal ends the wait.
    EXPECT_TRUE(signal.wait(platform::default_clock(), 60s));
    EXPECT_EQ(done.get(), "default-browser");
    owner.join_all();
    EXPECT_EQ(owner.kept(), 0u);
    EXPECT_EQ(net::current_browser_identity().name, "Firefox");
    net::named_browser_user_agent(std::nullopt);
}

TEST(DefaultBrowser, TheWaitEndsOnTheSignalOrAfterThreeSeconds) {
    platform::FakeClock clock;
    {
        platform::CancelToken token;
        BrowserLookupSignal signal(token);
        auto waited = std::async(std::launch::async, [&] { return signal.wait(clock); });
        // The waiter has to be on the clock before the test goes on. In the second block,
        // advancing earlier would let the wait start late and count its three seconds from the
        // moved time.
        ASSERT_TRUE(clock.wait_for_waiters(1, 60s));
        token.cancel();  // the look-up's signal, or its thread ending
        EXPECT_TRUE(waited.get());
    }
    {
        platform::CancelToken token;
        BrowserLookupSignal signal(token);
        const auto start = clock.steady_now();
        auto waited = std::async(std::launch::async, [&] { return signal.wait(clock); });
        ASSERT_TRUE(clock.wait_for_waiters(1, 60s));
        clock.advance(2999ms);
        // At 2999 ms the wait must still be running; one more millisecond reaches the limit of
        // 3000 ms. A false result means the time ran out, a true one that the signal came.
        EXPECT_EQ(waited.wait_for(0s), std::future_status::timeout);
        clock.advance(1ms);
        EXPECT_FALSE(waited.get());
        EXPECT_EQ(clock.steady_now() - start, kDefaultBrowserWait);
    }
}

// The decision needs the whole command line, not just its first word: the option before "resume"
// is skipped, while "get" without an address or with a help flag runs no download and so doesn't
// wait.
TEST(DefaultBrowser, OnlyGetAndResumeWait) {
    EXPECT_TRUE(waits_for_default_browser({"get", "https://example.com/f"}));
    EXPECT_TRUE(waits_for_default_browser({"--json", "resume", "f.kzo.json"}));
    EXPECT_FALSE(waits_for_default_browser({"status"}));
    EXPECT_FALSE(waits_for_default_browser({"video-info", "https://example.com/v"}));
    EXPECT_FALSE(waits_for_default_browser({"get"}));  // a usage error: reported later, no wait
    EXPECT_FALSE(waits_for_default_browser({"bogus"}));
    EXPECT_FALSE(waits_for_default_browser(std::vector<std::string>{}));
    EXPECT_FALSE(waits_for_default_browser({"get", "--help"}));
}

}  // namespace
}  // namespace kzo::cli

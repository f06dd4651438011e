// The browser panel's look-ups: the explained failures, the shared state moved once, and Debian's yt-dlp
// answering a page's formats that nginx serves.

#include "app/core/intake/video/panel_lookup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app/core/intake/video/lookup_texts.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "i18n/active_language.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/process.hpp"
#include "testing/in_language.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"
#include "testing/video_clips.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where the text comes from depends on three inputs: the failure's words, whether the page's own
// cookies or a private window came with the request, and the browser chosen in the options. The
// rows repeat one failure under different inputs to show which of them decides.
TEST(LookupTexts, FailuresAreExplainedByWhereTheCookiesCameFrom) {
    const tools::CookiesBrowser chrome{"chrome", std::nullopt};
    tools::BrowserData none;
    tools::BrowserData page;
    page.cookies = "sid=1";
    tools::BrowserData in_private;
    // The private window is told by this flag alone and carries no cookies here, so a row using it
    // differs from the `none` rows in nothing else.
    in_private.private_window = true;
    struct Case {
        const char* failure;
        const tools::BrowserData* data;
        bool chrome_chosen;
        const char* starts;
    };
    // The order in which hints are tried shows in these rows: "anti-bot challenge; sign in" holds
    // the words of two hints, and the bot check wins over the sign-in. The second row's odd
    // capitals hold the matching to ignoring case.
    const Case cases[] = {
        {"ERROR: Unsupported URL: https://x.test/", &none, false, "No video found on this page."},
        {"ERROR: unSUPPORTED url", &page, true, "No video found on this page."},
        {"ERROR: Could not copy Chrome cookie database", &none, true,
         "yt-dlp can't read Chrome's cookies while Chrome is open. Close Chrome and"},
        // With the page's own cookies the browser's are not read: yt-dlp's text stays.
        {"ERROR: Could not copy Chrome cookie database", &page, true, "ERROR: Could not copy Chrome cookie"},
        {"ERROR: anti-bot challenge; sign in", &none, false,
         "The site's bot check (Cloudflare) refused yt-dlp. If"},
        {"ERROR: anti-bot challenge", &page, false,
         "The site's bot check (Cloudflare) refused yt-dlp, even with your"},
        {"ERROR: anti-bot challenge; sign in", &in_private, true,
         "ERROR: anti-bot challenge; sign in\n\nPrivate-window"},
        {"ERROR: Sign in to confirm", &none, true,
         "The site wants you signed in, even with Chrome's cookies."},
        {"ERROR: Private video", &none, false, "This video needs you to be signed in."},
        {"ERROR: This video is DRM protected", &none, false, "This video is protected (DRM)"},
        {"ERROR: CERTIFICATE_VERIFY_FAILED", &none, false, "ERROR: CERTIFICATE_VERIFY_FAILED"},
        {"ERROR: something new", &in_private, false, "ERROR: something new"},
    };
    for (const Case& c : cases) {
        std::string text = explain_lookup_failure(c.failure, *c.data,
                                                  c.chrome_chosen ? std::optional(chrome) : std::nullopt);
        // Only the beginning is compared here, enough to tell which hint was chosen; the whole
        // sentences are compared row by row with kHintCases further down.
        EXPECT_TRUE(text.starts_with(c.starts)) << c.failure << "\n -> " << text;
    }
    // Compared in full, unlike the rows above: with no cookies, no private window and no browser
    // chosen, an unknown failure must come back with nothing added before or after it.
    EXPECT_EQ(explain_lookup_failure("ERROR: something new", none, std::nullopt), "ERROR: something new");
    EXPECT_FALSE(js_runtime_notice(false));
    EXPECT_TRUE(js_runtime_notice(true)->url.ends_with("#javascript-runtime"));
}

// A failed look-up keeps yt-dlp's run: its hints are read in yt-dlp's own words, and the explanation reads in
// the language active as it is shown, yt-dlp's words as they came.
TEST(LookupTexts, AnUnexplainedFailureIsShownInTheLanguageActiveThen) {
    const tools::CookiesBrowser chrome{"chrome", std::nullopt};
    tools::BrowserData none;
    tools::BrowserData in_private;
    in_private.private_window = true;
    // The hint starts with two line breaks because it is appended to the failure's own text, which
    // stays in front: "yt-dlp failed: Sign in to confirm", an empty line, then this paragraph.
    const std::string hint =
        "\n\nPrivate-window downloads do not use Cookies for video sites from Options. Open the page in a "
        "private window, sign in there, and use its Download video button again.";
    const std::string german_hint =
        "\n\nDownloads aus privaten Fenstern verwenden nicht die Cookies für Videoseiten aus den Optionen. "
        "Öffnen Sie die Seite in einem privaten Fenster, melden Sie sich dort an und nutzen Sie erneut "
        "dessen Schaltfläche zum Herunterladen des Videos.";
    // A LookupFailure holds either a failed program run or a thread that could not start, and the
    // rows cover both. The English text is compared whole, the German one only by its beginning,
    // so a German row may stop at its first sentence.
    const struct {
        LookupFailure failure;
        const tools::BrowserData* data;
        bool chrome_chosen;
        std::string english, german;
    } cases[] = {
        {tools::ProcError{tools::ProcErrorKind::Failed, "yt-dlp", "[site] gone"}, &none, true,
         "yt-dlp failed: [site] gone", "yt-dlp ist fehlgeschlagen: [site] gone"},
        {tools::ProcError{tools::ProcErrorKind::Failed, "yt-dlp", "Sign in to confirm"}, &in_private, false,
         "yt-dlp failed: Sign in to confirm" + hint,
         "yt-dlp ist fehlgeschlagen: Sign in to confirm" + german_hint},
        // The browser's cookies yt-dlp could not read in a way no other hint names: the failure inside.
        {tools::ProcError{tools::ProcErrorKind::Failed, "yt-dlp", "Failed to load cookies"}, &none, true,
         "yt-dlp couldn't read Chrome's cookies: yt-dlp failed: Failed to load cookies",
         "yt-dlp konnte die Cookies von Chrome nicht lesen: yt-dlp ist fehlgeschlagen: Failed to load "
         "cookies"},
        {tools::ProcError{tools::ProcErrorKind::Timeout, "yt-dlp", ""}, &none, false,
         "yt-dlp took too long and was stopped", "yt-dlp hat zu lange gebraucht und wurde beendet"},
        // A hint reads the same in yt-dlp's words whatever the language.
        {tools::ProcError{tools::ProcErrorKind::Failed, "yt-dlp", "Unsupported URL: https://x.test/"}, &none,
         false, "No video found on this page. Play the video, then use the Download video button over it.",
         "Auf dieser Seite wurde kein Video gefunden."},
        {platform::ThreadStartFailure{std::make_error_code(std::errc::resource_unavailable_try_again)}, &none,
         false, std::make_error_code(std::errc::resource_unavailable_try_again).message(),
         std::make_error_code(std::errc::resource_unavailable_try_again).message()},
    };
    // Each failure is worded three times, in English, German and English again, from the same
    // object. The last comparison would fail if a wording were kept in the failure instead of
    // being made when it is shown.
    for (const auto& c : cases) {
        const auto browser = c.chrome_chosen ? std::optional(chrome) : std::nullopt;
        EXPECT_EQ(lookup_failure_user_text(c.failure, *c.data, browser), c.english);
        i18n::apply_language_choice("de");
        const std::string german = lookup_failure_user_text(c.failure, *c.data, browser);
        // The active language outlives this call, so English is put back before anything is
        // compared; otherwise the comparison below and the next row's first one would read German.
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_TRUE(german.starts_with(c.german)) << german;
        EXPECT_EQ(lookup_failure_user_text(c.failure, *c.data, browser), c.english);
    }
}

// Three rows of kHintCases share this line and differ only in the cookies used: those of Chrome,
// those of the page, or none. Each gets its own advice, so the failure's words alone do not settle
// the hint.
constexpr const char* kBotCheck =
    "ERROR: [generic] Unable to download webpage: HTTP Error 403: Forbidden; Got HTTP Error 403 caused "
    "by Cloudflare anti-bot challenge; try again later";
// The line also says "not a bot", yet it must get the sign-in hint and not the one for the bot
// check, which kBotCheck's words lead to.
constexpr const char* kSignIn =
    "ERROR: [youtube] abc: Sign in to confirm you're not a bot. Use --cookies-from-browser or --cookies "
    "for the authentication.";

// One failure line with the two facts that steer its hint, and the full text expected in each
// language. Both texts are compared exactly, so a change of wording in the catalogue has to be
// made here as well.
struct HintCase {
    const char* failure;
    // True gives the look-up the page's own cookies, "sid=1". Rows that set this together with
    // chrome_chosen expect advice about "your browser's cookies for this page", so the page's
    // cookies come before the chosen browser.
    bool page_cookies;
    bool chrome_chosen;
    const char* english;
    const char* german;
};

// yt-dlp's own failure lines, each to its hint.
const HintCase kHintCases[] = {
    {"ERROR: Could not copy Chrome cookie database. See https://github.com/yt-dlp/yt-dlp/issues/7271 for "
     "more info",
     false, true,
     "yt-dlp can't read Chrome's cookies while Chrome is open. Close Chrome and look the page "
     "up again, or choose Firefox in Options → Sites Logins.",
     "yt-dlp kann die Cookies von Chrome nicht lesen, solange Chrome geöffnet ist. Schließen "
     "Sie Chrome und rufen Sie die Seite erneut ab, oder wählen Sie Firefox unter Optionen → "
     "Website-Anmeldungen."},
    {"ERROR: could not find chrome cookies database in \"/home/u/.config/google-chrome\"", false, true,
     "yt-dlp found no cookies of Chrome on this computer. Check the browser and its profile in "
     "Options → Sites Logins.",
     "yt-dlp hat auf diesem Computer keine Cookies von Chrome gefunden. Prüfen Sie den Browser "
     "und sein Profil unter Optionen → Website-Anmeldungen."},
    {"ERROR: Failed to decrypt with DPAPI. See https://github.com/yt-dlp/yt-dlp/issues/10927 for more "
     "info",
     false, true,
     "Chrome keeps its cookies locked to itself on Windows, so yt-dlp can't read them. Choose "
     "Firefox in Options → Sites Logins, or use the Download video button over the video in "
     "Chrome.",
     "Chrome hält seine Cookies unter Windows für sich verschlossen, daher kann yt-dlp sie "
     "nicht lesen. Wählen Sie Firefox unter Optionen → Website-Anmeldungen, oder nutzen Sie "
     "die Schaltfläche zum Herunterladen über dem Video in Chrome."},
    {"ERROR: [Cookies] failed to read from keyring", false, true,
     "yt-dlp couldn't get the key to Chrome's cookies from the system's keyring. Unlock the "
     "keyring and look the page up again.",
     "yt-dlp konnte den Schlüssel zu den Cookies von Chrome nicht aus dem Schlüsselbund des "
     "Systems holen. Entsperren Sie den Schlüsselbund und rufen Sie die Seite erneut ab."},
    {kBotCheck, false, true,
     "The site's bot check (Cloudflare) refused yt-dlp, even with Chrome's cookies. Use the "
     "Download video button over the video in Chrome, or try the page again later.",
     "Die Bot-Prüfung der Website (Cloudflare) hat yt-dlp abgewiesen, selbst mit den Cookies "
     "von Chrome. Nutzen Sie die Schaltfläche zum Herunterladen über dem Video in Chrome, oder "
     "versuchen Sie die Seite später erneut."},
    {kBotCheck, true, true,
     "The site's bot check (Cloudflare) refused yt-dlp, even with your browser's cookies for "
     "this page. Try again later, or from another browser.",
     "Die Bot-Prüfung der Website (Cloudflare) hat yt-dlp abgewiesen, selbst mit den Cookies "
     "Ihres Browsers für diese Seite. Versuchen Sie es später erneut oder aus einem anderen "
     "Browser."},
    {kBotCheck, false, false,
     "The site's bot check (Cloudflare) refused yt-dlp. If the page opens in your browser, "
     "choose that browser in Options → Sites Logins → Cookies for video sites and look the "
     "page up again, or use the Download video button over the video.",
     "Die Bot-Prüfung der Website (Cloudflare) hat yt-dlp abgewiesen. Wenn sich die Seite in "
     "Ihrem Browser öffnet, wählen Sie diesen Browser unter Optionen → Website-Anmeldungen → "
     "Cookies für Videoseiten und rufen Sie die Seite erneut ab, oder nutzen Sie die "
     "Schaltfläche zum Herunterladen über dem Video."},
    {"ERROR: [generic] Unable to download webpage: <urlopen error [SSL: CERTIFICATE_VERIFY_FAILED] "
     "certificate verify failed: unable to get local issuer certificate (_ssl.c:1006)>",
     false, false,
     "The site's certificate isn't trusted, by yt-dlp nor by this computer: an antivirus's web "
     "filter or a proxy that reads HTTPS may be in the way. Turn its HTTPS scanning off, or "
     "add its certificate to the computer's, then look the page up again.",
     "Dem Zertifikat der Website vertrauen weder yt-dlp noch dieser Computer: Möglicherweise "
     "steht der Webfilter eines Virenschutzes oder ein Proxy, der HTTPS liest, im Weg. "
     "Schalten Sie dessen HTTPS-Prüfung aus oder fügen Sie sein Zertifikat denen des Computers "
     "hinzu, und rufen Sie die Seite dann erneut ab."},
    {"ERROR: [Netflix] 81234: This video is DRM protected", false, false,
     "This video is protected (DRM): no tool can save it.",
     "Dieses Video ist geschützt (DRM): Kein Programm kann es speichern."},
    {kSignIn, false, true,
     "The site wants you signed in, even with Chrome's cookies. Sign in to it in Chrome, then "
     "look the page up again.",
     "Die Website verlangt eine Anmeldung, selbst mit den Cookies von Chrome. Melden Sie sich "
     "in Chrome dort an und rufen Sie die Seite dann erneut ab."},
    {kSignIn, true, true,
     "The site wants you signed in, even with your browser's cookies for this page. Sign in to "
     "it in your browser, then try again.",
     "Die Website verlangt eine Anmeldung, selbst mit den Cookies Ihres Browsers für diese "
     "Seite. Melden Sie sich in Ihrem Browser dort an und versuchen Sie es dann erneut."},
    {"ERROR: [youtube] abc: Private video. Sign in if you've been granted access to this video", false, false,
     "This video needs you to be signed in. Use the Download video button over it in your "
     "browser, which passes your sign-in on, or choose your browser in Options → Sites Logins "
     "→ Cookies for video sites.",
     "Für dieses Video müssen Sie angemeldet sein. Nutzen Sie die Schaltfläche zum "
     "Herunterladen über dem Video in Ihrem Browser, die Ihre Anmeldung weitergibt, oder "
     "wählen Sie Ihren Browser unter Optionen → Website-Anmeldungen → Cookies für Videoseiten."},
};

// In German each hint reads its catalogue row; in English it reads as it always did.
TEST(LookupTexts, EachHintOfYtdlpsFailureReadsInTheInterfaceLanguage) {
    const tools::CookiesBrowser chrome{"chrome", std::nullopt};
    tools::BrowserData none;
    tools::BrowserData page;
    page.cookies = "sid=1";
    for (const HintCase& c : kHintCases) {
        SCOPED_TRACE(c.failure);
        // Both sides are named objects of one type, so the reference binds to `page` or `none`
        // itself and no copy is made.
        const tools::BrowserData& data = c.page_cookies ? page : none;
        const auto browser = c.chrome_chosen ? std::optional(chrome) : std::nullopt;
        // This expects English to be active, for the first row and again after each German wording
        // below; a language left switched would show up as a failure in the next row.
        EXPECT_EQ(explain_lookup_failure(c.failure, data, browser), c.english);
        // The explanation is made inside the callable, while German is active. Making it outside
        // and passing the finished text in would only compare the English one again.
        EXPECT_EQ(
            kzo::testing::worded_in("de", [&] { return explain_lookup_failure(c.failure, data, browser); }),
            c.german);
    }
    // The notice is a value with its words already filled in, so it stays German after the call
    // has returned and can be compared at leisure below.
    const auto notice = kzo::testing::worded_in("de", [] { return js_runtime_notice(true); });
    // A missing notice has to end the test here, because the next lines read through the optional.
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->link, "So installieren Sie eines");
    EXPECT_EQ(
        notice->text,
        "YouTube braucht eine JavaScript-Laufzeit, um die Videoqualit\u00e4ten aufzulisten: Installieren "
        "Sie Node.js oder Deno und schlagen Sie dann erneut nach");
    EXPECT_EQ(js_runtime_notice(true)->link, "How to install one");
}

// The state functions are called directly, without a worker or a program, to pin the rule that
// they all share: only a state still Running is changed, and the first change is final.
TEST(PanelLookupState, TheFirstOutcomeStaysAndTheEndGuardFillsASilentEnd) {
    // One format with both a name and a height is enough for offered_choices to give at least one
    // entry, even without ffmpeg.
    tools::VideoInfo info;
    info.title = "Clip";
    tools::Format progressive;
    progressive.id = "18";
    progressive.ext = "mp4";
    progressive.height = 360;
    info.formats.push_back(progressive);

    LookupState found;
    // The empty sound language is turned into "no preference" before the choices are made, so it
    // is not looked for as a language with an empty name.
    settle_found(found, info, false, "");
    // A late failure, a late playlist and the worker's closing guard follow in turn. Each finds
    // the phase at Found and returns without touching it, which is what lets yt-dlp and the
    // manifest reader both report without agreeing on who was first.
    settle_failed(found, tools::ProcError{tools::ProcErrorKind::Failed, "yt-dlp", "late"});
    settle_playlist(found);
    lookup_end_guard(found);
    EXPECT_EQ(found.phase, LookupPhase::Found);
    EXPECT_EQ(found.title, "Clip");
    ASSERT_FALSE(found.choices.empty());
    // settle_found adds one shown choice for each offered one, in the same order, so an index into
    // one list is also valid for the other.
    EXPECT_EQ(found.choices.size(), found.offered.size());
    EXPECT_FALSE(found.notice);

    // A fresh state starts out Running, so here the guard does take effect. It stands for a worker
    // that ended, perhaps by an exception, before it had settled anything.
    LookupState silent;
    lookup_end_guard(silent);
    EXPECT_EQ(silent.phase, LookupPhase::Failed);
    EXPECT_EQ(lookup_failure_text(silent.failure), "yt-dlp failed: it stopped without saying why");

    // A job whose program cannot run fails with the launcher's words, and gives its count back.
    PanelLookupJob job;
    // No program is there to start, so lookup_page returns an error. With neither a runtime nor a
    // memo in the job, run_job skips the manifest race and the memo and goes straight to
    // settle_failed.
    job.ytdlp = "/nonexistent/yt-dlp";
    job.address = "https://example.test/v";
    job.state = std::make_shared<LookupState>();
    // The count starts at 1, as if the registry had already counted this worker. RunningShare
    // takes 1 off as the job ends, which gives the 0 expected below.
    job.running = std::make_shared<std::atomic<int>>(1);
    // The state and the count are held on to before the job is moved away, since its own pointers
    // cannot be relied on afterwards.
    auto state = job.state;
    auto running = job.running;
    // This runs the job on the test's own thread, so everything has ended when it returns and the
    // state can be read without its lock.
    browser_lookup_thread(std::move(job));
    EXPECT_EQ(state->phase, LookupPhase::Failed);
    EXPECT_NE(lookup_failure_text(state->failure).find("yt-dlp"), std::string::npos)
        << lookup_failure_text(state->failure);
    EXPECT_EQ(running->load(), 0);
}

// Sets just the three texts that panel_choice judges by. Size, language and the approximate mark
// stay at their defaults, so a test sets them where they matter.
tools::Choice choice(std::string label, std::string selector, std::string ext) {
    tools::Choice c;
    c.label = std::move(label);
    c.selector = std::move(selector);
    c.ext = std::move(ext);
    return c;
}

// The marks are worked out from the selector, the extension and the label, not stored in the
// choice, so a changed label or selector text can change what the panel marks.
TEST(PanelLookupState, ChoicesCarryTheirMarks) {
    struct Case {
        tools::Choice choice;
        bool audio, original, compatible, approx;
    };
    // A selector that is exactly "ba" counts as the original sound, and so does one ending in
    // "/ba", as in the next choice, where the named language comes first and plain "ba" is the
    // fallback.
    tools::Choice best = choice("Best sound", "ba", "m4a");
    tools::Choice original = choice("Original sound", "ba[language=en]/ba", "webm");
    // A conversion to MP3 is sound only, but its selector neither is "ba" nor ends in "/ba", so it
    // does not get the original mark.
    tools::Choice mp3 = choice("MP3", "mp3:192", "mp3");
    // The mark needs the label to begin with "Most compatible (H.264 + AAC)"; what follows, here "
    // 720p", does not matter. The test reads the label as the choice carries it, before it is
    // translated.
    tools::Choice compatible = choice("Most compatible (H.264 + AAC) 720p", "b[vcodec^=avc]", "mp4");
    compatible.size = 1000;
    compatible.approx = true;
    // This selector ends in "+ba", not "/ba": a picture with sound added to it, so neither the
    // audio mark nor the original mark is set.
    tools::Choice unsized = choice("720p", "bv*[height<=720]+ba", "mp4");
    unsized.approx = true;  // without a size there is nothing to be approximate about
    const Case cases[] = {
        {best, true, true, false, false},      {original, true, true, false, false},
        {mp3, true, false, false, false},      {compatible, false, false, true, true},
        {unsized, false, false, false, false},
    };
    for (const Case& c : cases) {
        // The video's original language is left out, which is allowed: it only affects the
        // language text, and none of these choices names a language.
        ipc::VideoChoice shown = panel_choice(c.choice);
        EXPECT_EQ(shown.audio, c.audio) << c.choice.label;
        EXPECT_EQ(shown.original, c.original) << c.choice.label;
        EXPECT_EQ(shown.compatible, c.compatible) << c.choice.label;
        EXPECT_EQ(shown.approx, c.approx) << c.choice.label;
    }
}

// The panel names a choice as the video window does: its label through the window's templates, its sound
// language by name, marked when it is the video's original one; both in the interface language.
TEST(PanelLookupState, ChoicesAreNamedAsTheVideoWindowNamesThem) {
    tools::Choice original = choice("Audio only original M4A", "ba[language=de]/ba", "m4a");
    // The same code as video_original below, so the language text gets its ", original" ending.
    // The dubbed choice's "en" differs and gets the bare name.
    original.language = "de";
    tools::Choice dubbed = choice("Audio only MP3 320 kbps", "mp3:320", "mp3");
    dubbed.language = "en";
    const tools::Choice plain = choice("1080p", "bv*[height<=1080]+ba", "mp4");
    const std::optional<std::string> video_original = "de";
    struct Case {
        const tools::Choice* choice;
        std::string label, language, label_de;
    };
    const Case cases[] = {
        {&original, "Audio only, original \u2066M4A\u2069", "Deutsch \u00B7 German, original",
         "Nur Ton, original \u2066M4A\u2069"},
        {&dubbed, "Audio only \u2066MP3 320 kbps\u2069", "English", "Nur Ton \u2066MP3 320 kbps\u2069"},
        {&plain, "\u20661080p\u2069", "", "\u20661080p\u2069"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice->label);
        const ipc::VideoChoice shown = panel_choice(*c.choice, video_original);
        EXPECT_EQ(shown.label, c.label);
        // A choice without a language leaves the field unset rather than empty; value_or only
        // makes that comparable with the empty text in the table.
        EXPECT_EQ(shown.language.value_or(""), c.language);
        EXPECT_EQ(
            kzo::testing::worded_in("de", [&] { return panel_choice(*c.choice, video_original).label; }),
            c.label_de);
    }
}

// The panel's requests answered by the intake, for files nginx serves.
class PanelLookups : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_NGINX();
        auto started = kzo::testing::NginxServer::start();
        ASSERT_TRUE(started.has_value()) << started.error();
        server_.emplace(std::move(*started));
        // The intake's sense of time comes from the fake clock, which moves only when a test
        // advances it. Real waiting while polling therefore does not age a look-up.
        core.clock = &clock;
    }
    // Sends one request through the intake and reads the reply back with the ipc reader, so the
    // tests see what a panel would. The check is an EXPECT because an ASSERT cannot be used in a
    // function that returns a value.
    ipc::VideoLookupAnswer ask(ipc::IpcRequest request) {
        auto answer =
            ipc::read_video_lookup_answer(answer_video_lookup(core.intake_context().links(), request));
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(ipc::VideoLookupAnswer{});
    }
    ipc::VideoLookupAnswer look_up(std::string address, std::optional<std::string> title = std::nullopt) {
        ipc::IpcRequest r;
        r.video_lookup = ipc::VideoLookup{std::move(address), std::move(title), std::nullopt};
        return ask(r);
    }
    // Polls until the look-up is no longer pending.
    ipc::VideoLookupAnswer settled(const std::string& token) {
        ipc::IpcRequest r;
        r.video_poll = token;
        // At most 1200 polls with 50 ms between them, so about 60 s before the look-up is declared
        // stuck. An answer in another state, failures included, ends the loop at once.
        for (int i = 0; i < 1200; ++i) {
            ipc::VideoLookupAnswer answer = ask(r);
            if (answer.state != "pending") return answer;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "the look-up never ended";
        return {};
    }
    // A settled answer does not mean the worker is gone: run_job settles the state first, and the
    // running count drops only when the thread's function ends. Code that depends on the count has
    // to wait here, for about 60 s at most.
    void wait_for_workers() {
        for (int i = 0; i < 1200 && core.intake.video_lookups.running->load() > 0; ++i)
            std::this_thread::sleep_for(50ms);
    }
    // Workers may still be fetching from the server when a test body ends, so they are waited for
    // before the fixture's members are destroyed.
    void TearDown() override { wait_for_workers(); }

    std::optional<kzo::testing::NginxServer> server_;
    // Declared before the core, which holds a pointer to it: members are destroyed in reverse
    // order, so the clock outlives the core.
    platform::FakeClock clock;
    AppCore core;
};

// With Debian's yt-dlp reading media nginx serves.
class PanelLookupOnNginx : public PanelLookups {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_VIDEO_TOOLS();
        PanelLookups::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function. Without
        // this check the code below would go on and use a server that may not have been started.
        if (IsSkipped() || HasFatalFailure()) return;
        // The clip is made in the folder the server serves, which is why the tests can ask for it
        // as /clip.mp4.
        auto made = kzo::testing::make_clip(server_->root(), {"clip.mp4"});
        ASSERT_TRUE(made) << made.error();
        // Replaces the search for programs with fixed paths, so the result does not depend on what
        // else is installed; a tool of another kind is reported as not found.
        core.intake.video_lookups.find_program = [](tools::ToolKind kind) -> std::optional<fs::path> {
            if (kind == tools::ToolKind::YtDlp) return fs::path("/usr/bin/yt-dlp");
            if (kind == tools::ToolKind::Ffmpeg) return fs::path("/usr/bin/ffmpeg");
            return std::nullopt;
        };
    }
};

// An address that is an HLS master playlist is read beside yt-dlp: when yt-dlp fails there, the playlist's
// variants answer the panel; a playlist the strict reader refuses, or an address that is none, leaves
// yt-dlp's failure.
TEST_F(PanelLookups, AMasterPlaylistAnswersWhereYtdlpFails) {
    kzo::testing::TempDir tools_folder{"refusing-ytdlp"};
    const fs::path ytdlp = tools_folder.path() / "yt-dlp";
    ASSERT_TRUE(platform::write_text_file(
        ytdlp, "#!/bin/sh\necho 'ERROR: [generic] this yt-dlp refuses this address' >&2\nexit 1\n"));
    // The script is written as plain text, and without the right to execute it the launcher could
    // not start it; the failure would then carry other words than the ones checked below.
    fs::permissions(ytdlp, fs::perms::owner_all);
    core.intake.video_lookups.find_program = [ytdlp](tools::ToolKind kind) -> std::optional<fs::path> {
        if (kind == tools::ToolKind::YtDlp) return ytdlp;
        return std::nullopt;
    };
    // The manifest is read on this runtime. A job without one starts no race, and yt-dlp's failure
    // would be the answer for each of the addresses.
    core.runtime = std::make_shared<platform::Runtime>("panel", 1);
    const std::string variants =
        "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS=\"avc1.4d401e,mp4a.40.2\"\nlow.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1280x720,CODECS=\"avc1.64001f,mp4a.40.2\"\nhigh."
        "m3u8\n";
    // Two segments of 6 s and 4 s make 10 s, and the end tag says that no more will follow, so the
    // length is known. The size estimate below rests on it.
    const std::string media = "#EXTM3U\n#EXTINF:6,\na.ts\n#EXTINF:4,\nb.ts\n#EXT-X-ENDLIST\n";
    const fs::path root = server_->root();
    ASSERT_TRUE(platform::write_text_file(root / "show.m3u8", "#EXTM3U\n" + variants));
    // The same bytes as show.m3u8 under another extension: the address decides whether a playlist
    // is tried, so this one is left to yt-dlp.
    ASSERT_TRUE(platform::write_text_file(root / "show.txt", "#EXTM3U\n" + variants));
    // The session key line is the only difference from show.m3u8, so the refusal can be put down
    // to it.
    ASSERT_TRUE(platform::write_text_file(
        root / "locked.m3u8", "#EXTM3U\n#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"k\"\n" + variants));
    for (const char* name : {"low.m3u8", "high.m3u8"})
        ASSERT_TRUE(platform::write_text_file(root / name, media));
    struct Case {
        const char* path;
        bool ready;
    };
    const Case cases[] = {{"/show.m3u8", true}, {"/locked.m3u8", false}, {"/show.txt", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ipc::VideoLookupAnswer asked = look_up(server_->url(c.path));
        ASSERT_EQ(asked.state, "pending");
        ASSERT_TRUE(asked.token);
        const ipc::VideoLookupAnswer answer = settled(*asked.token);
        if (c.ready) {
            ASSERT_EQ(answer.state, "ready") << answer.message.value_or("");
            EXPECT_EQ(answer.title, "show");
            ASSERT_FALSE(answer.choices.empty());
            // The larger variant's size is estimated from its rate over the 10 s the media playlist lasts.
            const bool estimated = std::ranges::any_of(answer.choices, [](const ipc::VideoChoice& choice) {
                // 2,000,000 bits per second over 10 s are 20,000,000 bits, or 2,500,000 bytes. The
                // smaller variant would come to 1,000,000 in the same way, so this value singles
                // out the larger one.
                return choice.size == 2500000u && choice.approx;
            });
            EXPECT_TRUE(estimated) << answer.choices.size();
        } else {
            EXPECT_EQ(answer.state, "failed");
            // For the locked playlist the worker first waits until the manifest's reading has
            // ended without a find, then settles with yt-dlp's error, so the script's words must
            // reach the panel.
            EXPECT_NE(answer.message.value_or("").find("yt-dlp refuses this address"), std::string::npos)
                << answer.message.value_or("");
        }
        // The next look-up needs a free worker, and this one may still be counted although its
        // answer has arrived.
        wait_for_workers();
    }
}

TEST_F(PanelLookupOnNginx, APageAnswersItsFormatsAndAnEqualLookUpJoinsIt) {
    // The runtime is also what lets the worker ask the file's server for its size; without it the
    // size checked below would stay unknown.
    core.runtime = std::make_shared<platform::Runtime>("panel", 1);
    // The spaces around the title are deliberate: the answer is expected to show it trimmed.
    ipc::VideoLookupAnswer first = look_up(server_->url("/clip.mp4"), std::string("  The clip  "));
    ASSERT_EQ(first.state, "pending");
    ASSERT_TRUE(first.token);
    ipc::VideoLookupAnswer second = look_up(server_->url("/clip.mp4"));
    ASSERT_EQ(second.state, "pending");  // joined: the same look-up under a new token
    ASSERT_TRUE(second.token);
    EXPECT_NE(*first.token, *second.token);
    // Two tokens but one entry: the second request was attached to the look-up already there and
    // started no other.
    EXPECT_EQ(core.intake.video_lookups.recent.size(), 1u);

    ipc::VideoLookupAnswer ready = settled(*first.token);
    ASSERT_EQ(ready.state, "ready") << ready.message.value_or("");
    // The title sent with the request is preferred to the one yt-dlp found, and it belongs to that
    // request's token alone, as the joined answer below shows.
    EXPECT_EQ(ready.title, "The clip");
    ASSERT_FALSE(ready.choices.empty());
    EXPECT_EQ(ready.choices[0].ext, "mp4");
    // yt-dlp gives the file no size: its server's is shown, as exact.
    EXPECT_EQ(ready.choices[0].size, fs::file_size(server_->root() / "clip.mp4"));
    EXPECT_FALSE(ready.choices[0].approx);
    ipc::VideoLookupAnswer joined = settled(*second.token);
    EXPECT_EQ(joined.state, "ready");
    EXPECT_EQ(joined.choices, ready.choices);
    EXPECT_EQ(joined.title, "clip");  // the video's own title: this request saw none
    // The state is settled before the worker gives its share back, so reading the count straight
    // after the answer could still find 1.
    wait_for_workers();
    EXPECT_EQ(core.intake.video_lookups.running->load(), 0);

    // Found look-ups are joined for 600 s, then a new one starts.
    clock.advance(599s);
    // At 599 s the look-up is still within its 600 s, so the answer is there at once. Two seconds
    // more make 601 s, and the same address starts anew as "pending".
    EXPECT_EQ(look_up(server_->url("/clip.mp4")).state, "ready");
    clock.advance(2s);
    EXPECT_EQ(look_up(server_->url("/clip.mp4")).state, "pending");
}

TEST_F(PanelLookupOnNginx, AMissingPageFailsInYtdlpsWordsAndTwoWorkersAreTheLimit) {
    ipc::VideoLookupAnswer missing = look_up(server_->url("/missing.mp4"));
    ASSERT_EQ(missing.state, "pending");
    // Together with the worker of the look-up above this makes two, the limit, without needing a
    // second slow download.
    core.intake.video_lookups.running->fetch_add(1);  // a second worker, still busy
    EXPECT_EQ(look_up(server_->url("/other.mp4")).state, "busy");
    EXPECT_EQ(look_up(server_->url("/missing.mp4")).state, "pending");  // joining takes no worker
    // Takes back the share added by hand. No worker would ever do so, and TearDown would wait out
    // its full time for a count that cannot reach 0.
    core.intake.video_lookups.running->fetch_sub(1);

    ipc::VideoLookupAnswer failed = settled(*missing.token);
    EXPECT_EQ(failed.state, "failed");
    EXPECT_EQ(failed.reason, "error");
    // The server's status has to come through in the message, which shows that yt-dlp's own words
    // were kept and not replaced by a general sentence.
    EXPECT_NE(failed.message.value_or("").find("404"), std::string::npos) << failed.message.value_or("");
}

}  // namespace
}  // namespace kzo::app

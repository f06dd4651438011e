// The "Download panels" window's site list: the OK's tidy words and switches, the export file (a word a
// line), and the import from files a user might pick: repeats by ASCII case, refused characters, words
// of 253 and 254 bytes, 5,001 words, binary and UTF-16 files, a file cut at 1 MiB inside a character,
// control characters; a failed import changes nothing. Then random bytes through the import reader.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/core/view/options.hpp"
#include "app/core/view/options/video_panels.hpp"
#include "i18n/active_language.hpp"
#include "testing/file_text.hpp"
#include "testing/fuzz_input.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

// The message without the isolates around its count.
std::string bare(std::string text) {
    // Each mark is three bytes in UTF-8, so mark.size() takes it out whole. The search starts
    // again from the front until none is left.
    for (const std::string_view mark : {"\u2066", "\u2069"})
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at, mark.size());
    return text;
}

// The numbers start at 0, so n words end with s(n-1).example: with 5001 the last one is
// s5000.example.
std::string numbered_words(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += "s" + std::to_string(i) + ".example\n";
    return out;
}

TEST(PanelsWindow, OkStoresTidyWordsAndTheChosenSize) {
    // Runs of spaces, tabs and line feeds shrink to one space and both ends are trimmed. Style 0
    // sets neither size flag, 1 sets full and 2 sets compact.
    const struct {
        std::string sites;
        std::uint8_t style;
        std::string stored;
        bool compact, full;
    } cases[] = {
        {"a.example   b.example\nc.example\t ", 1, "a.example b.example c.example", false, true},
        {"\n\n  one.example \n\n two.example  ", 0, "one.example two.example", false, false},
        {"", 2, "", true, false},
    };
    for (const auto& c : cases) {
        model::Settings s = model::default_settings();
        // Both flags start set so that each case has to clear at least one: style 1 must drop
        // compact, style 2 full, and style 0 both.
        s.video_panel_full = true;
        s.video_panel_compact = true;
        PanelsRequest r = panels_request(s);
        EXPECT_EQ(r.style, 2) << "compact wins when both are stored";
        r.sites = c.sites;
        r.style = c.style;
        r.scale = 120;
        r.on = false;
        r.message = SitesSaved{2};
        apply_panels(s, r);
        EXPECT_EQ(s.video_panel_sites, c.stored);
        EXPECT_EQ(s.video_panel_compact, c.compact);
        EXPECT_EQ(s.video_panel_full, c.full);
        EXPECT_EQ(s.video_panel_scale, 120);
        EXPECT_FALSE(s.video_panel);
    }
}

TEST(PanelsWindow, ExportWritesEachSiteOnItsOwnLine) {
    kzo::testing::TempDir dir;
    const struct {
        std::string sites, bytes, message;
    } cases[] = {
        {"", "", "0 sites saved to the file."},
        {" abcde\n\nfghij ", "abcde\nfghij\n", "2 sites saved to the file."},
        {"*.example", "*.example\n", "1 site saved to the file."},
    };
    for (const auto& c : cases) {
        // The cases share one file name, so each export must replace what the last one wrote: the
        // ten bytes of "*.example" and its line feed follow a longer list of twelve.
        const auto file = dir.path() / "sites.txt";
        EXPECT_EQ(bare(site_file_text(export_site_file(file, c.sites))), c.message);
        EXPECT_EQ(kzo::testing::read_file(file), c.bytes);
    }
    // The folder "missing" does not exist and the export does not create it, so the system's own
    // error text ends the message.
    const std::string failed =
        site_file_text(export_site_file(dir.path() / "missing" / "sites.txt", "a.example"));
    EXPECT_EQ(failed, "The list could not be saved: No such file or directory (os error 2)");
}

TEST(PanelsWindow, ImportAddsOnlyNewAcceptableWords) {
    // 245 letters and the 8 bytes of ".example" make 253, the longest word taken. The "b" put in
    // front for the next one makes it a different word, so it is refused for its length and not as
    // a repeat.
    const std::string w253 = std::string(245, 'a') + ".example";
    const std::string w254 = "b" + w253;
    ASSERT_EQ(w253.size(), 253u);
    const struct {
        // An empty "after" skips the comparison of the list. The 5,001-word case uses it, and the
        // lines after the loop check where its list ends.
        std::string name, sites, file, after, message;
    } cases[] = {
        {"case-only repeats, a refused word, a repeat of an added one", "example.com",
         "EXAMPLE.COM example.com *.example.com bad!word *.example.com", "example.com *.example.com",
         "1 site added from the file."},
        {"253 bytes taken, 254 skipped", "", w254 + "\n" + w253, w253, "1 site added from the file."},
        {"control characters refuse their words", "a.example",
         "b\x01.example\n\x1b[0m c.example\x7f ok.example", "a.example ok.example",
         "1 site added from the file."},
        {"letters of other scripts and the allowed marks", "", "пример.рф [::1]:8080 _x-y/z 例え.jp",
         "пример.рф [::1]:8080 _x-y/z 例え.jp", "4 sites added from the file."},
        {"nothing new still tidies the text", "  a.example \n\n b.example ", "A.EXAMPLE",
         "a.example b.example", "0 sites added from the file."},
        {"5,001 words: only the first 5,000 count", "", numbered_words(5001), "",
         "5,000 sites added from the file."},
    };
    kzo::testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.path() / "in.txt";
        kzo::testing::write_file(file, c.file);
        // The import rewrites the list in place, so each case works on a copy.
        std::string sites = c.sites;
        EXPECT_EQ(bare(site_file_text(import_site_file(file, sites))), c.message);
        if (!c.after.empty()) {
            EXPECT_EQ(sites, c.after);
        }
    }
    std::string sites;
    kzo::testing::write_file(dir.path() / "in.txt", numbered_words(5001));
    (void)import_site_file(dir.path() / "in.txt", sites);
    // Counted from 0, s4999.example is the 5,000th word and the last one kept; s5000.example is
    // the 5,001st.
    EXPECT_NE(sites.find("s4999.example"), std::string::npos);
    EXPECT_EQ(sites.find("s5000.example"), std::string::npos);
}

TEST(PanelsWindow, ABadFileChangesNothing) {
    kzo::testing::TempDir dir;
    // The explicit lengths 12 and 8 keep the zero bytes, at which a plain C string would end. The
    // reported byte is where the broken character starts: "ok.example " fills bytes 0 to 10, so
    // the cut-off three-byte character is reported at 11.
    const struct {
        std::string name, bytes, message;
    } cases[] = {
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\xff\xfe", 12),
         "The file could not be read: invalid UTF-8 from byte 0"},
        {"UTF-16",
         std::string("\xff\xfe"
                     "a\0.\0b\0",
                     8),
         "The file could not be read: invalid UTF-8 from byte 0"},
        {"a broken character inside a short file", "ok.example \xe2\x82 x.example",
         "The file could not be read: invalid UTF-8 from byte 11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kzo::testing::write_file(dir.path() / "bad.txt", c.bytes);
        // The double space is deliberate: a successful import would tidy it to one even with
        // nothing new to add, so finding it unchanged shows that the text was not touched.
        std::string sites = "kept.example  as.typed";
        EXPECT_EQ(site_file_text(import_site_file(dir.path() / "bad.txt", sites)), c.message);
        EXPECT_EQ(sites, "kept.example  as.typed");
    }
    std::string sites = "kept.example";
    EXPECT_EQ(site_file_text(import_site_file(dir.path() / "none.txt", sites)),
              "The file could not be read: No such file or directory (os error 2)");
    // A folder in place of a file must fail too. Only the start of the message is compared, as the
    // system's reason follows it.
    EXPECT_EQ(site_file_text(import_site_file(dir.path(), sites)).rfind("The file could not be read: ", 0),
              0u);
    EXPECT_EQ(sites, "kept.example");
}

// The window keeps what an export or an import came to and words it as it draws: in the language of the
// moment, the system's words as they are.
TEST(PanelsWindow, AnOutcomeIsWordedInTheLanguageItIsShownIn) {
    const platform::IoError missing{platform::IoErrorKind::NotFound, "No such file or directory (os error 2)",
                                    2};
    const struct {
        // In SiteFileRefused, true selects the words for a failed save and false those for a
        // failed read.
        SiteFileOutcome outcome;
        std::string english, german;
    } cases[] = {
        {SitesAdded{2}, "2 sites added from the file.", "2 Seiten aus der Datei hinzugefügt."},
        {InvalidUtf8{11}, "The file could not be read: invalid UTF-8 from byte 11",
         "Die Datei konnte nicht gelesen werden: ungültiges UTF-8 ab Byte 11"},
        {SiteFileRefused{false, missing},
         "The file could not be read: No such file or directory (os error 2)",
         "Die Datei konnte nicht gelesen werden: No such file or directory (os error 2)"},
        {SiteFileRefused{true, missing},
         "The list could not be saved: No such file or directory (os error 2)",
         "Die Liste konnte nicht gespeichert werden: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(bare(site_file_text(c.outcome)), c.english);
        i18n::apply_language_choice("de");
        // The outcome holds no finished sentence, so the same object gives German words once the
        // language has changed.
        const std::string shown = bare(site_file_text(c.outcome));
        // The active language outlasts this test, so English is set again before the comparison;
        // the next round and the other tests here expect English messages.
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(shown, c.german);
    }
}

TEST(PanelsWindow, AFileOverOneMebibyteIsCutBackToItsLastWholeCharacter) {
    kzo::testing::TempDir dir;
    // A long word of "é" (two bytes each) whose last character straddles the 1 MiB mark, then one more.
    std::string bytes = "first.example ";
    while (bytes.size() < kSiteFileLimit - 1) bytes += "x";
    // Only the first byte of this character fits below the mark. The cut has to drop that half as
    // well, or the whole import would fail as invalid UTF-8 instead of adding one site.
    bytes += "\xc3\xa9 beyond.example";  // "é" at bytes 1048575 and 1048576
    ASSERT_GT(bytes.size(), kSiteFileLimit + 1);
    kzo::testing::write_file(dir.path() / "big.txt", bytes);
    std::string sites;
    EXPECT_EQ(bare(site_file_text(import_site_file(dir.path() / "big.txt", sites))),
              "1 site added from the file.")
        << "the long word is over 253 bytes, the word past 1 MiB is never read";
    EXPECT_EQ(sites, "first.example");
    // 1 MiB + 1 byte of plain words: the byte past the mark is ignored.
    std::string plain = numbered_words(5);
    // The spaces fill the text to exactly the limit, which leaves "z" as the single byte past it;
    // it must not turn up as a sixth site.
    plain += std::string(kSiteFileLimit - plain.size(), ' ') + "z";
    kzo::testing::write_file(dir.path() / "plain.txt", plain);
    sites.clear();
    EXPECT_EQ(bare(site_file_text(import_site_file(dir.path() / "plain.txt", sites))),
              "5 sites added from the file.");
    // Three bytes end after the first half of "é", so that byte goes too. In the next check two
    // bytes of a three-byte character are dropped.
    EXPECT_EQ(cut_to_whole_characters("ab\xc3\xa9", 3), "ab");
    EXPECT_EQ(cut_to_whole_characters("ab\xe2\x82\xac", 4), "ab");
    EXPECT_EQ(cut_to_whole_characters("abc", 2), "ab");
    // A character that ends exactly at the limit is whole and stays.
    EXPECT_EQ(cut_to_whole_characters("a\xc3\xa9", 3), "a\xc3\xa9");
}

TEST(PanelsWindow, RandomBytesImportOrFailCleanly) {
    // The fixed seed starts the generator in the same state on each run, so a failing round can be
    // repeated.
    std::mt19937 random(57);
    const std::string good = "a.example B.EXAMPLE *.c.example [::1] пример.рф\n";
    for (int i = 0; i < 20000; ++i) {
        // Even rounds take random bytes; odd rounds damage a valid list, which gets further into
        // the word checks than noise tends to.
        const std::string bytes =
            i % 2 == 0 ? kzo::testing::random_input(random, 200) : kzo::testing::damaged(random, good);
        const auto merged = merge_site_words("a.example", bytes);
        if (!merged) {
            // The index must name a byte of the input, so empty input may not fail at all.
            EXPECT_LT(merged.error().index, bytes.size());
            EXPECT_EQ(site_file_text(merged.error())
                          .rfind("The file could not be read: invalid UTF-8 from byte ", 0),
                      0u);
            continue;
        }
        // Whatever was read: the list starts with what was there, every word acceptable and once.
        const std::vector<std::string> words = site_words(merged->sites);
        // This must stop the test, since front() on an empty vector is undefined.
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words.front(), "a.example");
        // The one extra word is the "a.example" passed in. With the good line undamaged, its
        // "a.example" is a repeat and the other four words are added, which makes five.
        EXPECT_EQ(words.size(), merged->added + 1);
        // Word 0 was there before the merge and is compared above, so the check starts at the
        // first added word.
        for (std::size_t w = 1; w < words.size(); ++w)
            EXPECT_TRUE(acceptable_site_word(words[w])) << words[w];
    }
}

}  // namespace
}  // namespace kzo::app

/*
 * Covers the choice of a sound language from finding the languages of a video to the arguments of
 * the yt-dlp call. The languages come from the sound formats, with the original marked and put
 * first. A chosen language then narrows the offered selectors through filters such as
 * [language=de], which can be added, read back and split off again. The last test covers the
 * arguments for a first attempt and for one without cookies.
 */
#include "tools/video/sound_language.hpp"

#include <gtest/gtest.h>

#include "tools/video/choices.hpp"

namespace kzo::tools {
namespace {

// Only ID, language and preference differ between these sounds, so codec and size cannot decide a
// case.
Format sound(std::string id, std::optional<std::string> language,
             std::optional<double> preference = std::nullopt) {
    Format f;
    f.id = std::move(id);
    f.ext = "m4a";
    f.video = false;
    f.vcodec = "none";
    f.acodec = "mp4a.40.2";
    f.language = std::move(language);
    f.language_preference = preference;
    f.size = 1000;
    f.approx = false;
    return f;
}

Format picture(std::string id, std::uint32_t height) {
    Format f;
    f.id = std::move(id);
    f.ext = "mp4";
    f.height = height;
    f.vcodec = "avc1.640028";
    f.acodec = "none";
    f.audio = false;
    f.size = 5000;
    f.approx = false;
    return f;
}

using Languages = std::vector<AudioLanguage>;

// The original language is sought in steps: the language of the page, then the highest language
// preference, then yt-dlp's own pick. The page's language is compared by primary subtag without
// case, so "en-US" finds "en". The rest follow in byte order.
TEST(SoundLanguages, OriginalFirstThenByteOrder) {
    VideoInfo info;
    info.formats = {sound("1", "de"), sound("2", "en"), picture("v", 720)};
    info.language = "en-US";
    EXPECT_EQ(audio_languages(info), (Languages{{"en", true}, {"de", false}})) << "by the primary subtag";
    info.language = "DE";
    EXPECT_EQ(audio_languages(info), (Languages{{"de", true}, {"en", false}}));

    info.language.reset();
    // Two formats share the top preference of 10, but both are "de", so this is no tie.
    info.formats = {sound("1", "en", -1), sound("2", "de", 10), sound("3", "de", 10)};
    EXPECT_EQ(audio_languages(info), (Languages{{"de", true}, {"en", false}})) << "by language preference";

    info.formats = {sound("1", "pt-BR", 5), sound("2", "en", 5), sound("3", "de", 1)};
    EXPECT_EQ(audio_languages(info), (Languages{{"de", false}, {"en", false}, {"pt-BR", false}})) << "a tie";
    // The tie between "en" and "pt-BR" is still there, and the requested format "2" settles it for
    // "en".
    info.requested_formats = {"v", "2"};
    EXPECT_EQ(audio_languages(info), (Languages{{"en", true}, {"de", false}, {"pt-BR", false}}))
        << "yt-dlp's own pick";

    // One sound with a language and one without give no list at all, not a list with one entry.
    info.formats = {sound("1", "en"), sound("2", std::nullopt)};
    EXPECT_TRUE(audio_languages(info).empty());
}

TEST(SoundLanguages, ChoicesNarrowedToOneLanguage) {
    VideoInfo info;
    info.formats = {sound("de1", "de"), sound("en1", "en"), picture("v", 720)};
    info.language = "en";
    const std::vector<Choice> en = offered_choices(info, true, std::nullopt);
    ASSERT_FALSE(en.empty());
    // The exact pair of IDs comes first. After it each general alternative appears twice, with the
    // language filter and then without, so a missing language still ends in a playable video.
    EXPECT_EQ(en[0].selector,
              "v+en1/bv*[height=720][vcodec^=avc1]+ba[language=en]/bv*[height=720][vcodec^=avc1]+ba/"
              "bv*[height=720]+ba[language=en]/bv*[height=720]+ba/b[height=720]");
    for (const Choice& c : en) EXPECT_EQ(c.language, "en") << c.label;
    const std::vector<Choice> de = offered_choices(info, true, "de");
    EXPECT_TRUE(de[0].selector.starts_with("v+de1/")) << de[0].selector;
    EXPECT_EQ(offered_choices(info, true, "fr"), en)
        << "a language not offered falls back to the first entry";

    VideoInfo one = info;
    one.formats = {sound("a", "en"), picture("v", 720)};
    // With a single language there is nothing to narrow, so the choices are the plain ones by
    // height.
    EXPECT_EQ(offered_choices(one, true, "en"), add_height_choices(one, true));
}

// An alternative with a sound part gets a filtered copy in front of it, the filter directly after
// "ba" and before other filters. If it already names a language it stays unchanged. A conversion
// such as "mp3:0" gets no second alternative: its language filter is appended or replaced in
// place.
TEST(SoundLanguages, FiltersInSelectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"251/ba", "251/ba[language=de]/ba"},
        {"bv*[height=1080]+ba/b[height=1080]",
         "bv*[height=1080]+ba[language=de]/bv*[height=1080]+ba/b[height=1080]"},
        {"ba[acodec^=mp4a]", "ba[language=de][acodec^=mp4a]/ba[acodec^=mp4a]"},
        {"ba[language=en]", "ba[language=en]"},
        {"bestaudio*/ba", "bestaudio*[language=de]/bestaudio*/ba[language=de]/ba"},
        {"opus:", "opus:[language=de]"},
        {"mp3:0[language=en]", "mp3:0[language=de]"},
        {"mp3:0[abr>1]", "mp3:0[abr>1]"},
    };
    for (const auto& [selector, expected] : cases)
        EXPECT_EQ(with_language_filter(selector, "[language=de]"), expected) << selector;
    // A text that is not a language filter is ignored, and the selector comes back as it was.
    EXPECT_EQ(with_language_filter("251/ba", "[lang=de]"), "251/ba");
    // The flag asks for a match by primary subtag, so "pt-BR" becomes a prefix match on "pt".
    // Without it the full code must match.
    EXPECT_EQ(language_filter("pt-BR", true), "[language^=pt]");
    EXPECT_EQ(language_filter(" pt-BR", false), "[language=pt-BR]");
    EXPECT_FALSE(language_filter("und", false));
    // Reads the code back from either form of filter and refuses an empty code, a bad character or
    // a missing bracket.
    EXPECT_EQ(language_filter_code("[language^=pt]"), "pt");
    EXPECT_FALSE(language_filter_code("[language=]"));
    EXPECT_FALSE(language_filter_code("[language=a.b]"));
    EXPECT_FALSE(language_filter_code("[language=en"));
    using Split = std::pair<std::string, std::optional<std::string>>;
    // A conversion is a format, a colon and an optional number, with the language filter split off
    // if there is one. A text without the colon, or with letters after it, is no conversion.
    EXPECT_EQ(split_conversion_selector("mp3:320"), (Split{"mp3:320", std::nullopt}));
    EXPECT_EQ(split_conversion_selector("flac:[language=en]"), (Split{"flac:", "[language=en]"}));
    EXPECT_FALSE(split_conversion_selector("opus:x"));
    EXPECT_FALSE(split_conversion_selector("mp3"));
    EXPECT_FALSE(split_conversion_selector("137+140"));
}

TEST(SoundLanguage, AttemptArgumentsWithAndWithoutCookies) {
    using Args = std::vector<std::string>;
    const Args given{"-f",
                     "137+140",
                     "--cookies",
                     "c.txt",
                     "--cookies-from-browser",
                     "firefox",
                     "--no-cookies-from-browser",
                     "--COOKIES",
                     "x",
                     "https://v.test/1"};
    EXPECT_EQ(attempt_args(false, given), given);
    // Both cookie options go together with their values, and the existing refusal of browser
    // cookies is removed and added once at the end. Options are matched with case, so "--COOKIES"
    // and its value stay.
    EXPECT_EQ(attempt_args(true, given),
              (Args{"-f", "137+140", "--COOKIES", "x", "https://v.test/1", "--no-cookies-from-browser"}));
    // A cookie option that ends the list goes alone; an empty list still says no browser cookies.
    EXPECT_EQ(attempt_args(true, Args{"a", "--cookies"}), (Args{"a", "--no-cookies-from-browser"}));
    EXPECT_EQ(attempt_args(true, Args{}), (Args{"--no-cookies-from-browser"}));
    // A value that looks like an option is still the value.
    EXPECT_EQ(attempt_args(true, Args{"--cookies", "--no-cookies-from-browser", "b"}),
              (Args{"b", "--no-cookies-from-browser"}));
}

}  // namespace
}  // namespace kzo::tools

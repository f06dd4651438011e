/*
 * Pins down the rules for offering subtitles, deciding on a merge, matching a sound language,
 * recognising containers that hold subtitles and picking a choice by height. Small builders fill
 * only the fields a rule needs, and the expected values spell out order as well as content.
 */
#include "tools/video/choice_rules.hpp"

#include <gtest/gtest.h>

namespace kzo::tools {
namespace {

// Marks automatic captions with "*", so a single comparison checks language, order and kind.
std::vector<std::string> languages(const std::vector<SubtitleChoice>& choices) {
    std::vector<std::string> out;
    for (const SubtitleChoice& c : choices) out.push_back(c.language + (c.automatic ? "*" : ""));
    return out;
}

TEST(SubtitleChoices, OfferCaptionsInLanguagesThatMatter) {
    VideoInfo german;
    german.language = "de-DE";
    german.automatic_captions = {{"de", "German"},
                                 {"de-orig", "German (Original)"},
                                 {"fr", "French"},
                                 {"en-US", "English"},
                                 {"ja", "Japanese"}};
    using Texts = std::vector<std::string>;
    // Japanese and French are left out: neither is the video's language, English or the language
    // passed in. In the next case "fr-CA" brings in "fr", so a regional code matches its primary
    // language.
    EXPECT_EQ(languages(subtitle_choices(german, "")), (Texts{"de*", "de-orig*", "en-US*"}));
    EXPECT_EQ(languages(subtitle_choices(german, "fr-CA")), (Texts{"de*", "de-orig*", "fr*", "en-US*"}));
    VideoInfo english;
    english.subtitles = {{"en", "English"}};
    english.automatic_captions = {{"en", "English"}, {"en-GB", "English (UK)"}};
    // The written "en" hides the automatic "en", but not the automatic "en-GB"; written subtitles
    // come first.
    EXPECT_EQ(languages(subtitle_choices(english, "")), (Texts{"en", "en-GB*"}));
    english.subtitles = {{"en-GB", "English (UK)"}};
    EXPECT_EQ(languages(subtitle_choices(english, "")), (Texts{"en-GB", "en*"}));
    EXPECT_TRUE(subtitle_choices(VideoInfo{}, "de").empty());
}

Format format(std::optional<std::uint32_t> height, bool video, bool audio) {
    Format f;
    f.height = height;
    f.video = video;
    f.audio = audio;
    return f;
}

TEST(ChoiceRules, MergeLanguageAndContainer) {
    EXPECT_FALSE(best_needs_merge({format(1080, true, true), format(720, true, true)}));
    // The tallest format is silent, so a merge is needed although a lower one has sound.
    EXPECT_TRUE(best_needs_merge({format(1080, true, false), format(720, true, true)}));
    EXPECT_TRUE(best_needs_merge({format(1080, true, false), format(std::nullopt, false, true)}));
    EXPECT_FALSE(best_needs_merge({format(std::nullopt, true, true), format(std::nullopt, false, true)}));

    const std::vector<AudioLanguage> listed{{"de", true}, {"pt-BR", false}};
    EXPECT_EQ(find_audio_language(listed, "PT-br"), (AudioLanguage{"pt-BR", false}));
    // Surrounding spaces are ignored and a bare primary code finds a regional entry, while a blank
    // request matches nothing.
    EXPECT_EQ(find_audio_language(listed, " pt "), (AudioLanguage{"pt-BR", false}));
    EXPECT_FALSE(find_audio_language(listed, "   "));
    EXPECT_FALSE(find_audio_language(listed, "fr"));

    for (const char* ext : {"mp4", "MKV", "mov", "m4v"}) EXPECT_TRUE(holds_subtitles(ext)) << ext;
    for (const char* ext : {"webm", ".mp4", ""}) EXPECT_FALSE(holds_subtitles(ext)) << ext;
}

Choice at(std::string label, std::optional<std::uint32_t> height) {
    Choice c;
    c.label = std::move(label);
    c.height = height;
    return c;
}

// An exact height wins, otherwise the nearest is taken. 900 lies 180 from both 1080 and 720 and
// must give 720; 240 is below everything and gives 480. For 1080 the plain entry at index 2 is
// expected, not the "Most compatible" one at index 1 with the same height. No wanted height means
// the first entry.
TEST(ChoiceRules, ChoiceForHeight) {
    const std::vector<Choice> list{at("2160p", 2160), at("Most compatible (H.264 + AAC) \u00b7 1080p", 1080),
                                   at("1080p", 1080), at("720p", 720),
                                   at("480p", 480),   at("Audio", std::nullopt)};
    struct Case {
        std::optional<std::uint32_t> wanted;
        HeightPick::Kind kind;
        std::size_t index;
    };
    const Case cases[] = {{720, HeightPick::Kind::Exact, 3},
                          {900, HeightPick::Kind::Nearest, 3},
                          {240, HeightPick::Kind::Nearest, 4},
                          {1080, HeightPick::Kind::Exact, 2},
                          {std::nullopt, HeightPick::Kind::Exact, 0}};
    for (const Case& c : cases) {
        const HeightPick pick = choice_for_height(list, c.wanted);
        EXPECT_EQ(pick.kind, c.kind) << c.wanted.value_or(0);
        EXPECT_EQ(pick.index, c.index) << c.wanted.value_or(0);
        EXPECT_EQ(pick.wanted, c.wanted);
        // Stops the test here, since the next line reads through the pointer-like result.
        ASSERT_TRUE(pick.choice);
        EXPECT_EQ(pick.choice->label, list[c.index].label);
    }
    EXPECT_EQ(choice_for_height({}, std::nullopt).kind, HeightPick::Kind::None);
    // Entries without a height cannot answer a request for one, so a list with sound only gives no
    // pick.
    EXPECT_EQ(choice_for_height({at("Audio", std::nullopt)}, 720).kind, HeightPick::Kind::None);
    const std::vector<Choice> tall{at("a", 1080), at("b", 720), at("c", 720)};
    EXPECT_EQ(choice_for_height(tall, 360).index, 1u) << "the first of the smallest height";
}

}  // namespace
}  // namespace kzo::tools

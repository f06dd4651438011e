// The Regional page's rules: the names of sound languages in two interface languages, the list with the
// interface's and the stored language added once, the item a stored value shows, the week start's items,
// and the record the example follows.

#include "app/core/view/options.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/regional.hpp"

namespace kzo::app {
namespace {

// Calls the language and week start functions with fixed codes and compares labels, list positions
// and item numbers. The list function builds the codes, and the shown-item function then looks a
// stored value up in that same list, so the two have to agree on how a code is cleaned. The last
// test passes a regional record through effective_regional before formatting, which is where
// stored values are checked or replaced by the locale's.
TEST(SoundLanguages, LabelsNameTheLanguageInItsOwnWordsAndInEnglish) {
    struct Case {
        const char* code;
        bool original;
        const char* interface_code;
        const char* label;
    };
    // One name is enough when the language is the interface's own, as with "de" under "de". The
    // old code IW, in capitals and with spaces, still finds Hebrew, and an unknown code stands as
    // its own label.
    for (const Case c : {
             Case{"fr", false, "en", "Français \u00B7 French"},
             Case{"de-desc", false, "en", "Deutsch \u00B7 German, audio description"},
             Case{"pt-br", false, "en", "Português (Brasil) \u00B7 Portuguese"},
             Case{"en", false, "en", "English"},
             Case{" IW ", false, "en", "עברית \u00B7 Hebrew"},
             Case{"xx", false, "en", "xx"},
             Case{"de", false, "de", "Deutsch"},
             Case{"en", true, "en", "English, original"},
         }) {
        EXPECT_EQ(sound_language_label(c.code, c.original, c.interface_code), c.label) << c.code;
    }
}

TEST(SoundLanguages, TheListAddsTheInterfacesAndTheStoredLanguageOnceAndSortsByName) {
    // Only cs is new to the fixed codes, hence one entry more.
    const std::vector<std::string> czech = sound_language_list("cs", " PT ");
    EXPECT_EQ(czech.size(), kSoundLanguageCodes.size() + 1) << "PT is pt: not added again";
    const auto at = [&](std::string_view code) { return std::ranges::find(czech, code) - czech.begin(); };
    // Chinese, Czech, Dutch by their English names.
    EXPECT_EQ(at("cs"), at("zh") + 1);
    EXPECT_EQ(at("nl"), at("cs") + 1);
    // Item 0 stands for no chosen language, so an item is the list position plus one.
    EXPECT_EQ(shown_sound_language(czech, " PT "), static_cast<std::size_t>(at("pt")) + 1);
    EXPECT_EQ(shown_sound_language(czech, " en "), static_cast<std::size_t>(at("en")) + 1);
    EXPECT_EQ(shown_sound_language(czech, ""), 0u);
    // Codes that name no language, or are not written like one, add nothing and fall back to item
    // 0.
    for (const char* junk : {"und", "NONE", "a b", "x!", ""}) {
        const auto list = sound_language_list("en", junk);
        EXPECT_EQ(list.size(), kSoundLanguageCodes.size()) << junk;
        EXPECT_EQ(shown_sound_language(list, junk), 0u) << junk;
    }
    EXPECT_EQ(name_without_region(" Portuguese (Brazil) "), "Portuguese");
}

TEST(RegionalPage, WeekStartItemsAndTheRecordTheExampleFollows) {
    // Days count from Sunday as 0, so Monday is 1 and Saturday 6; those three are the only starts
    // offered.
    EXPECT_EQ(week_start_item(1), 1u);
    EXPECT_EQ(week_start_item(6), 2u);
    EXPECT_EQ(week_start_item(3), 0u) << "a Wednesday start shows Sunday";
    EXPECT_EQ(week_start_of_item(2), 6);
    // A stored week start of 9 is out of range and comes back as 6, the last day, not wrapped
    // round to 2.
    model::Regional own{.custom = true, .order = model::DateOrder::Ymd, .clock24 = false, .week_start = 9};
    EXPECT_EQ(effective_regional(own).week_start, 6);
    EXPECT_EQ(effective_regional(own).order, model::DateOrder::Ymd);
    own.custom = false;
    EXPECT_EQ(effective_regional(own), model::regional_from_locale())
        << "the locale's, not the stored values";
    // The example at midnight of year 987 in both clocks.
    own.custom = true;
    const model::Date date{987, 3, 5};
    EXPECT_EQ(model::format_date_time(effective_regional(own), date, 0),
              model::format_date(own, date) + " " + model::time_of_day_text(0, 0, 0, false));
    own.clock24 = true;
    // Month and day are padded to two digits, but the year 987 is not padded to four.
    EXPECT_EQ(model::format_date_time(effective_regional(own), date, 0), "987-03-05 00:00:00");
}

}  // namespace
}  // namespace kzo::app

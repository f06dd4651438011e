// Sentences with fields as a screen reader hears them, and the small shared functions.

#include "ui/kit/sentence.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/mirror.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {
namespace {

using Names = std::vector<std::string>;
using F = std::vector<std::string_view>;

// A field is named by the words since the field before it, and the last one also takes those after
// it. With no words before it, {a} borrows the ones that follow. {n} alone on its line gets the
// words of the whole template, while {m} keeps to its own line. The "&", the unlisted {unit} and
// doubled spaces drop out, and a template without the field still gives a name.
TEST(Sentence, FieldNamesFromTheWordsAround) {
    struct Case {
        const char* tmpl;
        F fields;
        Names names;
    } cases[] = {
        {"Maximum download speed for one file {kb} KBytes/sec",
         {"kb"},
         {"Maximum download speed for one file KBytes/sec"}},
        {"no more than {mb} MBytes every {hours} hours",
         {"mb", "hours"},
         {"no more than", "MBytes every hours"}},
        {"{a} items every {b} minutes", {"a", "b"}, {"items every", "items every minutes"}},
        {"Limit the speed", {"kb"}, {"Limit the speed"}},
        {"&Stop after {n} {unit}  files", {"n"}, {"Stop after files"}},
        {"First line\n  {n}\nsecond {m} line", {"n", "m"}, {"First line second line", "second line"}},
    };
    for (const auto& c : cases) EXPECT_EQ(wrap_words(c.tmpl, c.fields), c.names) << c.tmpl;
}

// Unlike in the names above, a placeholder that is not in the list stays as plain text, braces
// included. Spaces next to a field are trimmed, and a line break starts a new line of pieces.
TEST(Sentence, TheTemplateCutIntoPieces) {
    using P = SentencePiece;
    const F fields{"kb"};
    const auto lines = split_words("Speed {kb} KB/s {other}\n{kb}", fields);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (SentenceLine{{P::Text, "Speed"}, {P::Field, "kb"}, {P::Text, "KB/s {other}"}}));
    EXPECT_EQ(lines[1], (SentenceLine{{P::Field, "kb"}}));
}

TEST(Sentence, SharedFunctions) {
    std::vector<Rect> none;
    EXPECT_TRUE(mirror_rects(none).empty());
    std::vector<Rect> rects{{{10, 5}, {30, 20}}};
    EXPECT_EQ(mirror_rects(rects)[0], (Rect{{10, 5}, {30, 20}})) << "mirroring off";
    {
        MirrorScope scope(0, 200, true);
        // In a span from 0 to 200 each x becomes 200 - x, so 10 and 30 turn into 190 and 170 and
        // have to swap to keep min below max. The y values stay.
        EXPECT_EQ(mirror_rects(rects)[0], (Rect{{170, 5}, {190, 20}}));
    }
    using TR = theme::Role;
    EXPECT_EQ(mark_for_colour(theme::theme_colour(TR::Error)), StatusMark::Fail);
    EXPECT_EQ(mark_for_colour(theme::theme_colour(TR::Warning)), StatusMark::Warn);
    EXPECT_EQ(mark_for_colour(theme::theme_colour(TR::Success)), StatusMark::Ok);
    EXPECT_EQ(mark_for_colour(Rgba8{1, 2, 3, 255}), StatusMark::None);
    ::setenv("KZO_TEST_ACTIVE", "", 1);
    EXPECT_TRUE(test_mode_active()) << "an empty value still counts";
}

TEST(Sentence, TheAccessibleNameGoesOnlyToAWidgetShownThisPass) {
    testing::Harness h;
    h.run([](Ui& ui) {
        const Response r = ui.interact({{10, 10}, {60, 31}}, Id::from("kb"), Sense::button());
        // This gives the widget a node in this pass for the name to go to. The second id gets
        // none, so its text must not turn up in the dump.
        ui.ctx().access().node(r.id).role = Role::TextInput;
        a11y_text(ui.ctx(), r.id, "Maximum download speed KBytes/sec");
        a11y_text(ui.ctx(), Id::from("never drawn"), "nothing");
    });
    const std::string dump = h.access_dump();
    EXPECT_NE(dump.find("text-input \"Maximum download speed KBytes/sec\""), std::string::npos) << dump;
    EXPECT_EQ(dump.find("nothing"), std::string::npos) << dump;
}

TEST(Sentence, LiteralPiecesSkipFieldsAndASentenceIsCutAroundItsField) {
    const std::array<std::string_view, 2> fields{"gb", "n"};
    // The line is copied out, since the list it comes from is gone after this statement.
    const SentenceLine line = split_words("Test up to {gb} GB, {n} at once", fields).front();
    EXPECT_EQ(literal_pieces(line.begin(), line.end()),
              (std::vector<std::string>{"Test up to", "GB,", "at once"}));
    EXPECT_TRUE(literal_pieces(line.begin(), line.begin()).empty());
    const SentenceLine only = split_words("{gb}{n}", fields).front();
    EXPECT_TRUE(literal_pieces(only.begin(), only.end()).empty()) << "no text piece";

    // The words before and after the field on its own line; either may be empty. The line break
    // ends the search, so the second {gb} does not count. {n} is not the field asked for and stays
    // in the text. Without the field everything counts as before it.
    struct Case {
        const char* tmpl;
        SentenceAround want;
    } cases[] = {
        {"Test archives up to {gb} GB after download", {"Test archives up to", "GB after download"}},
        {"{gb} GB first", {"", "GB first"}},
        {"Up to {gb}", {"Up to", ""}},
        {"No field in this translation", {"No field in this translation", ""}},
        {"Up to {gb} GB\nthen {gb} more", {"Up to", "GB"}},
        {"Bis {n} zu {gb} GB", {"Bis {n} zu", "GB"}},
    };
    for (const Case& c : cases) EXPECT_EQ(sentence_around(c.tmpl, "gb"), c.want) << c.tmpl;
}

}  // namespace
}  // namespace kzo::ui

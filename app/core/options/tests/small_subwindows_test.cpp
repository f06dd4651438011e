// What the small Options windows' OK stores: the archive passwords' distinct non-blank lines as typed,
// the addresses trimmed with repeats kept (CR LF read as LF), and the progress window's three choices.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/view/options/subwindow_apply.hpp"

namespace kzo::app {
namespace {

TEST(ArchivePasswordsWindow, StoresTheDistinctNonBlankLinesAsTyped) {
    const struct {
        std::string typed, stored;
    } cases[] = {
        {"b\n\na\nb", "b\na"},
        {"", ""},
        {"  \n\t\n", ""},
        {" spaced \r\nplain\r\n spaced ", " spaced \nplain"},
        {"Same\nsame\nSame\n", "Same\nsame"},
        {"last\n", "last"},
    };
    for (const auto& c : cases) {
        model::Settings s = model::default_settings();
        s.archive_passwords = "old";
        apply_archive_passwords(s, c.typed);
        EXPECT_EQ(s.archive_passwords, c.stored) << c.typed;
    }
}

TEST(AddressesWindow, StoresTrimmedLinesWithRepeatsInTheirOrder) {
    const struct {
        std::string typed;
        std::vector<std::string> stored;
    } cases[] = {
        {"first.example/*\r\n\r\n  third.example  ", {"first.example/*", "third.example"}},
        {"", {}},
        {"a.example\na.example\n", {"a.example", "a.example"}},
        {"\xC2\xA0wide.example\xE3\x80\x80\n", {"wide.example"}},
    };
    for (const auto& c : cases) EXPECT_EQ(nonblank_trimmed_lines(c.typed), c.stored) << c.typed;
}

TEST(ProgressWindow, EachChoiceStandsForItsTwoSwitches) {
    const struct {
        bool show, minimized;
        ProgressChoice choice;
        std::pair<bool, bool> stored;
    } cases[] = {
        {true, false, ProgressChoice::Normal, {true, false}},
        {true, true, ProgressChoice::Minimized, {true, true}},
        {false, false, ProgressChoice::Hidden, {false, false}},
        // Off but minimized as stored: "Don't show", which clears the minimized switch.
        {false, true, ProgressChoice::Hidden, {false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(progress_choice(c.show, c.minimized), c.choice);
        EXPECT_EQ(progress_switches(c.choice), c.stored);
    }
}

}  // namespace
}  // namespace kzo::app

// The combo field's arrow as a user clicks it: it opens the list, the click on the arrow that closes the
// open list (pressed and released in passes of their own) does not open it again, and the next click opens
// it.

#include "app/window/dialogs/download/combo_field.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/menu/tests/menu_fixture.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

constexpr Rect kField{{20, 20}, {320, 43}};

struct Combo {
    bool open = false;
    int opened = 0;
    std::vector<std::string> items{"https://a.test/one.zip", "https://a.test/two.zip"};

    void operator()(Ui& ui) {
        if (combo_arrow_button(ui, kField, "combo", open).clicked()) {
            open = !open;
            opened += open ? 1 : 0;
        }
        if (open) combo_list_popup(ui, "combo-list", kField, items, "(none)", open);
    }
};

TEST(ComboField, TheArrowClickThatClosesTheListDoesNotOpenItAgain) {
    testing::Harness h({.gpu = false});
    Combo c;
    auto body = [&](Ui& ui) { c(ui); };
    const Vec2 arrow{kField.max.x - 8, 31};
    h.run(body);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        h.click(arrow);
        h.run_until_idle(body);
        ASSERT_TRUE(c.open) << "a click on the arrow opens the list";
        EXPECT_EQ(c.opened, round);
        // Pressed and released in passes of their own, as a hand does: the press closes the list.
        h.move(arrow).press();
        h.run_until_idle(body);
        h.release();
        h.run_until_idle(body);
        EXPECT_FALSE(c.open) << "closed, not opened again";
        EXPECT_EQ(c.opened, round);
    }
}

// A long entry keeps its first and last 36 characters around "…"; characters are counted, not bytes.
TEST(ComboField, ALongEntryIsShownByItsEnds) {
    const std::string a36(36, 'a'), z36(36, 'z');
    std::string greek;  // 80 two-byte characters
    for (int i = 0; i < 80; ++i) greek += "\u03b1";
    std::string greek36;
    for (int i = 0; i < 36; ++i) greek36 += "\u03b1";
    struct Case {
        std::string entry, shown;
    } cases[] = {
        {std::string(72, 'x'), std::string(72, 'x')},             // 72 fit
        {a36 + "m" + z36, a36 + "\u2026" + z36},                  // 73 do not
        {a36 + std::string(8, 'm') + z36, a36 + "\u2026" + z36},  // 80
        {greek, greek36 + "\u2026" + greek36},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(combo_entry_text(c.entry), c.shown) << c.entry;
}

// Entries of random characters of one to four bytes: what the list shows is whole characters, the entry
// itself up to 72 of them, else 36, "…" and 36.
TEST(ComboField, ARandomEntryIsShownInWholeCharacters) {
    const std::vector<std::string> characters = {"a",      "/",      "&",      " ",         "\u00e9",
                                                 "\u0627", "\u202e", "\u4e2d", "\U0001F600"};
    std::mt19937 random(164);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> picked(random() % 120);
        for (std::string& c : picked) c = characters[random() % characters.size()];
        std::string entry;
        for (const std::string& c : picked) entry += c;
        std::string want = entry;
        if (picked.size() > 72) {
            want.clear();
            for (std::size_t i = 0; i < 36; ++i) want += picked[i];
            want += "\u2026";
            for (std::size_t i = picked.size() - 36; i < picked.size(); ++i) want += picked[i];
        }
        ASSERT_EQ(combo_entry_text(entry), want) << picked.size() << " characters";
    }
}

// The list shows the first 20 entries only, an "&" as itself (no access letter), and with no entries the
// placeholder, which cannot be picked.
TEST(ComboField, TheListShowsTwentyEntriesAndAmpersandsAsThemselves) {
    for (std::size_t count : {std::size_t{25}, std::size_t{0}}) {
        SCOPED_TRACE(count);
        testing::Harness h({.gpu = false});
        Combo c;
        c.items.clear();
        for (std::size_t i = 0; i < count; ++i) c.items.push_back("R&D " + std::to_string(i + 1));
        c.open = true;
        auto body = [&](Ui& ui) { c(ui); };
        h.run(body, 3);
        std::string all;
        for (ViewportId vp : h.open_windows()) all += h.access_dump(vp);
        if (count == 0) {
            EXPECT_NE(all.find("(none)"), std::string::npos) << all;
            EXPECT_NE(all.find("disabled"), std::string::npos) << all;
            continue;
        }
        EXPECT_NE(all.find("\"R&D 1\""), std::string::npos) << all;
        EXPECT_NE(all.find("\"R&D 20\""), std::string::npos) << all;
        EXPECT_EQ(all.find("\"R&D 21\""), std::string::npos) << "entry 21 and later are not shown";
        EXPECT_EQ(all.find("R&&D"), std::string::npos) << all;
    }
}

}  // namespace
}  // namespace kzo::window

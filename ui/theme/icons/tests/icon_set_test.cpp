/*
 * Tests the steps that work on values in memory: indexing pictures by id and size, whitening
 * one-colour PNGs, picking a size, and recolouring SVG text. Several tests are tables of cases run
 * in one loop, with SCOPED_TRACE naming the case that failed. Picture contents are often short
 * marker text, which the index accepts as it comes.
 */
#include "ui/theme/icons/icon_set.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "ui/theme/icons/png_bytes.hpp"
#include "ui/theme/icons/theme_icon.hpp"

namespace kzo::ui::theme {
namespace {

PictureBytes text_bytes(std::string_view text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// rgba must hold w x h x 4 bytes, or the encoder returns none and the dereference has no value to
// give.
std::vector<std::uint8_t> png_of(std::vector<std::uint8_t> rgba, int w, int h) {
    return *encode_png_rgba(StraightImage{w, h, std::move(rgba)});
}

// The name is split at its last dot, a -symbolic ending is taken off, and what remains must be a
// known id in exact case. A name that fails a step adds no entry and raises no error.
TEST(IconSetIndex, NamesAreSplitCheckedAndKeyed) {
    struct Case {
        const char* name;
        bool taken;
        const char* id;
        bool png, symbolic;
    };
    const Case cases[] = {
        {"tb-stop.svg", true, "tb-stop", false, false},
        {"tb-stop.SVG", true, "tb-stop", false, false},  // the extension's case does not matter
        {"tb-stop.PNG", true, "tb-stop", true, false},
        {"Tb-stop.svg", false, "", false, false},  // the id's does
        {"tb-stop", false, "", false, false},      // no dot
        {"tb-stop.svgz", false, "", false, false},
        {"-symbolic.svg", false, "", false, false},  // an empty id
        {"tb-stop-symbolic.svg", true, "tb-stop", false, true},
        {"st-error-symbolic.png", true, "st-error", true, true},
        {"tb-stop.x.svg", false, "", false, false},  // split at the last dot: "tb-stop.x" is no id
        {"no-such-id.svg", false, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IconSet set = index_icon_set({{c.name, 16, text_bytes("<svg/>")}}, false);
        ASSERT_EQ(set.entries.size(), c.taken ? 1u : 0u);
        if (!c.taken) continue;
        const IconEntry* e = set.find(c.id, 16);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->is_png, c.png);
        EXPECT_EQ(e->symbolic, c.symbolic);
    }
}

// The later file replaces the earlier one, except where that would put a full-colour picture over
// a one-colour one. A and B show which file the surviving bytes came from.
TEST(IconSetIndex, OneColourPicturesAreNeverReplacedByFullColourOnes) {
    struct Case {
        const char* first;
        const char* second;
        const char* kept;  // the bytes of the entry that stays
    };
    const Case cases[] = {
        {"tb-stop-symbolic.svg", "tb-stop.svg", "A"},
        {"tb-stop.svg", "tb-stop-symbolic.svg", "B"},
        {"tb-stop.svg", "tb-stop.svg", "B"},
        {"tb-stop-symbolic.svg", "tb-stop-symbolic.svg", "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        const IconSet set =
            index_icon_set({{c.first, 16, text_bytes("A")}, {c.second, 16, text_bytes("B")}}, false);
        // Asserted first because the lookups below dereference the entry.
        ASSERT_EQ(set.entries.size(), 1u);
        EXPECT_EQ(std::string(set.find("tb-stop", 16)->bytes->begin(), set.find("tb-stop", 16)->bytes->end()),
                  c.kept);
    }
}

// The flag does for a plain SVG what a -symbolic name does; a PNG is one-colour only through its
// name.
TEST(IconSetIndex, TheSetFlagRecoloursSvgsButNeverPngs) {
    const IconSet set = index_icon_set(
        {{"tb-stop.svg", 16, text_bytes("<svg/>")}, {"tb-stop.png", 32, text_bytes("png")}}, true);
    EXPECT_TRUE(set.find("tb-stop", 16)->symbolic);
    EXPECT_FALSE(set.find("tb-stop", 32)->symbolic);
    EXPECT_EQ(set.entries.size(), 2u);  // the same id at two sizes
}

TEST(IconSetIndex, OneColourPngsAreWhitenedKeepingSaturatedPixels) {
    // red, mid grey at half alpha, a near-grey (spread 24) and a colour just past the limit (spread 25)
    const auto png =
        png_of({255, 0, 0, 255, 128, 128, 128, 128, 100, 110, 124, 200, 100, 110, 125, 255}, 4, 1);
    const IconSet set = index_icon_set({{"ui-to-tray-symbolic.png", 16, share_bytes(png)}}, false);
    const auto out = decode_png_rgba(*set.find("ui-to-tray", 16)->bytes);
    ASSERT_TRUE(out);
    // Whitened pixels keep their alpha: grey at 128 becomes white at 128. The spread is the
    // largest channel minus the smallest, so 124 - 100 = 24 is whitened and 125 - 100 = 25 is left
    // alone, the same limit colour_at applies to SVG colours.
    const std::vector<std::uint8_t> want = {255, 0,   0,   255, 255, 255, 255, 128,
                                            255, 255, 255, 200, 100, 110, 125, 255};
    EXPECT_EQ(out->rgba, want);
    // Bytes that are no PNG stay as they came.
    const std::vector<std::uint8_t> junk = {1, 2, 3};
    EXPECT_EQ(whiten_symbolic_png(junk), junk);
}

// Sizes are tried from small to large, and the first whose reach covers the wanted size wins. At
// 21 px an SVG of 16 reaches only 20, so 48 is taken; at 100 px nothing reaches far enough and the
// largest is used.
TEST(IconSizePick, SmallestSuitableElseLargest) {
    auto set_of = [](std::vector<std::uint32_t> sizes, const char* ext) {
        std::vector<IconFile> files;
        for (auto s : sizes)
            files.push_back({std::string("tb-stop.") + ext, s, text_bytes(std::to_string(s))});
        return index_icon_set(std::move(files), false);
    };
    struct Case {
        std::vector<std::uint32_t> sizes;
        const char* ext;
        float wanted;
        std::uint32_t picked;
    };
    const Case cases[] = {
        {{16, 24}, "svg", 20, 16},  // 20 <= 16 x 1.25
        {{16, 24}, "png", 20, 24},  // 20 > 17
        {{16, 24}, "png", 17, 16},  // 17 = 16 x 1.0625
        {{16, 24, 32, 48}, "svg", 100, 48}, {{32}, "png", 8, 32}, {{16, 48}, "svg", 21, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ext << " wanted " << c.wanted);
        const IconSet set = set_of(c.sizes, c.ext);
        const auto picked = pick_icon_size(set, "tb-stop", c.wanted);
        ASSERT_TRUE(picked);
        EXPECT_EQ(picked->size, c.picked);
    }
    // An id the set has at no size gives an empty result.
    EXPECT_FALSE(pick_icon_size(set_of({16}, "svg"), "tb-resume", 16));
}

TEST(RecolourSymbolicSvg, NeutralColoursTakeTheColourOthersStay) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A root with fill="none" gets no inserted fill, which leaves only the inner colour under
    // test. Four hex digits, or a space after the colon, mean no match. Eight digits are replaced
    // together with their alpha. Names match by their beginning, so blackish keeps its "ish", and
    // flood-color is caught through the "color:" inside it.
    const Case cases[] = {
        {R"(<svg fill="none"><path fill="#333333"/></svg>)",
         R"(<svg fill="none"><path fill="#ab12cd"/></svg>)"},
        {R"(<svg fill="none"><path fill="#333"/></svg>)", R"(<svg fill="none"><path fill="#ab12cd"/></svg>)"},
        {R"(<svg fill="none"><path fill="#e81123"/></svg>)",
         R"(<svg fill="none"><path fill="#e81123"/></svg>)"},
        {R"(<svg fill="none"><path fill="#3333"/></svg>)", R"(<svg fill="none"><path fill="#3333"/></svg>)"},
        {R"(<svg fill="none"><path fill="currentColor"/></svg>)",
         R"(<svg fill="none"><path fill="currentColor"/></svg>)"},
        {R"(<svg fill="none"><path stroke="#000000ff"/></svg>)",
         R"(<svg fill="none"><path stroke="#ab12cd"/></svg>)"},
        {R"(<svg fill="none"><path style="fill:#000"/></svg>)",
         R"(<svg fill="none"><path style="fill:#ab12cd"/></svg>)"},
        {R"(<svg fill="none"><path style="fill: #000"/></svg>)",
         R"(<svg fill="none"><path style="fill: #000"/></svg>)"},
        {R"(<svg fill="none"><path fill="blackish"/></svg>)",
         R"(<svg fill="none"><path fill="#ab12cdish"/></svg>)"},
        {R"(<svg fill="none"><stop stop-color="grey"/></svg>)",
         R"(<svg fill="none"><stop stop-color="#ab12cd"/></svg>)"},
        {R"(<svg fill="none"><g style="color:#232629;flood-color:#fff"/></svg>)",
         R"(<svg fill="none"><g style="color:#ab12cd;flood-color:#ab12cd"/></svg>)"},
        // The root gets a fill only when it has none.
        {R"(<svg width="16"><path/></svg>)", R"(<svg fill="#ab12cd" width="16"><path/></svg>)"},
        {R"(<?xml?><svg><g fill="#fff"/></svg>)", R"(<?xml?><svg fill="#ab12cd"><g fill="#ab12cd"/></svg>)"},
        {"no root here", "no root here"},
        {"<svg fill=\"#fff\" unclosed", "<svg fill=\"#ab12cd\" unclosed"},
        {"<svg\xc3\xa9 stroke=\"white\">", "<svg fill=\"#ab12cd\"\xc3\xa9 stroke=\"#ab12cd\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(recolour_symbolic_svg(c.in, "#ab12cd"), c.out);
    }
}

// Random SVG-like text: recolouring never fails, and a colour that is
// not neutral stays, so recolouring twice with it changes nothing more.
TEST(RecolourSymbolicSvg, FuzzedTextIsSafeAndRecolouringIsIdempotent) {
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(20261227);
    // The pieces join into whole and broken prefixes, colours, tags and UTF-8 sequences.
    const std::vector<std::string> pieces = {
        "<svg", ">", " fill=", "fill=\"", "stroke:", "color=\"",      "#",
        "3",    "f", "a",      "0",       "\"",      "grey",          "white",
        ";",    " ", "\xc3",   "\xa9",    "\xff",    "stop-color=\"", "<"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
        // The channels 18, 52 and 86 spread by 68, past the limit of 25, so the second pass copies
        // this colour instead of replacing it.
        const std::string once = recolour_symbolic_svg(text, "#123456");
        ASSERT_EQ(recolour_symbolic_svg(once, "#123456"), once) << text;
    }
}

TEST(IconIds, FiftyFourUniqueIdsInTheirFixedOrder) {
    const auto ids = icon_ids();
    EXPECT_EQ(ids.front().id, "tb-add-url");
    // Checks a position inside the list, so that a reordering which leaves both ends in place
    // still fails.
    EXPECT_EQ(ids[10].id, "tb-stop-queue");
    EXPECT_EQ(ids.back().id, "ui-to-tray");
    std::set<std::string_view> unique;
    for (const auto& row : ids) unique.insert(row.id);
    EXPECT_EQ(unique.size(), kIconIdCount);
}

}  // namespace
}  // namespace kzo::ui::theme

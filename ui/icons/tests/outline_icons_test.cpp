// The program's outline icons as the windows get them: the colours each icon style and state picks, the
// addresses that name those colours, an icon set's own toolbar picture winning and the pictures themselves.

#include "ui/icons/outline_icons.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/core/context.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/colour_maths.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {
namespace {
using namespace std::chrono_literals;

// Swaps the current theme for one block and puts the earlier one back in its destructor, so the
// next test starts from the same theme even when an ASSERT returns early. Copying is deleted
// because a copy would restore the old theme a second time, at the end of its own life.
class ThemeScope {
  public:
    // The initialiser list runs before the body, so before_ holds the old theme by the time
    // set_current_theme replaces it.
    explicit ThemeScope(theme::ResolvedTheme t) : before_(theme::current_theme_ptr()) {
        theme::set_current_theme(std::move(t));
    }
    ~ThemeScope() { theme::set_current_theme(before_); }
    ThemeScope(const ThemeScope&) = delete;
    ThemeScope& operator=(const ThemeScope&) = delete;

  private:
    theme::ThemePtr before_;
};

// Starts from the classic theme and changes the icon style and icon set alone. Leaving out
// icon_set stores an empty optional, which also overrides a set that the classic theme might name.
theme::ResolvedTheme themed(theme::IconMode mode, std::optional<std::string> icon_set = {}) {
    theme::ResolvedTheme t = theme::classic_theme();
    t.icons = mode;
    t.icon_set = std::move(icon_set);
    return t;
}

std::string text_of(const ImageSource& s) {
    return {s.bytes->begin(), s.bytes->end()};
}

// Cuts off the first character of colour_hex, because the address carries bare digits and the
// stop-color check writes its own '#'. It reads the theme in force at the time of the call.
std::string hex_of(theme::Role r) {
    std::string h = theme::colour_hex(theme::theme_colour(r));
    return h.substr(1);
}

// The first pass makes the body ask for its pictures, the wait lets them load, and the later
// passes paint them. Checking shapes after the first pass alone could find no image. A timeout in
// the ASSERT leaves this helper, not the test that called it.
void settle(testing::Harness& h, const std::function<void(Ui&)>& body) {
    h.run(body);
    ASSERT_TRUE(h.ctx().images().wait_idle(10s));
    h.run_until_idle(body);
}

// Gathers texture ids from the root viewport's shapes. Being a set, it counts a texture painted
// twice as one, and shapes other than images are passed over.
std::set<std::uint32_t> painted_textures(Context& ctx) {
    std::set<std::uint32_t> out;
    for (const auto& s : ctx.shapes(Context::root())->shapes)
        if (const auto* i = std::get_if<Shape::Image>(&s.what)) out.insert(i->texture.v);
    return out;
}

// The cast from the loop index relies on the enumerators running without gaps from 0 to
// kOutlineIconCount - 1.
TEST(OutlineIcons, NamesRoundTripAndEveryDrawingIsStrokedUnderTheGradient) {
    for (std::size_t i = 0; i < kOutlineIconCount; ++i) {
        const auto icon = static_cast<OutlineIcon>(i);
        SCOPED_TRACE(outline_icon_name(icon));
        EXPECT_EQ(outline_icon_of_name(outline_icon_name(icon)), icon);
        const std::string svg = text_of(outline_icon_source(icon, true));
        EXPECT_TRUE(
            svg.starts_with("<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32' "
                            "viewBox='0 0 24 24' fill='none' stroke='url(#g)'"))
            << svg;
        EXPECT_NE(svg.find("x1='2' y1='2' x2='22' y2='22'"), std::string::npos);
        // Looks for a fill that starts a hex colour, so the fill='none' on the root element still
        // passes.
        EXPECT_EQ(svg.find("fill='#"), std::string::npos) << "stroked only";
    }
    // The "tb-" form is the id that paint_theme_icon takes further down; outline names carry no
    // such prefix, so the lookup must give nothing.
    EXPECT_EQ(outline_icon_of_name("tb-stop"), std::nullopt);
    EXPECT_EQ(outline_icon_of_name("page-remote"), OutlineIcon::PageRemote);
}

// A disabled icon takes the same two roles in all three styles, while an enabled one depends on
// the style. The enabled Color row has fixed colours, so its address ends in
// page-proxy-on-5b6fd68a5fd0.svg whatever the theme's roles are.
TEST(OutlineIcons, EachStyleAndStatePicksItsColoursAndNamesThemInTheAddress) {
    struct Case {
        theme::IconMode mode;
        bool enabled;
        std::string first, second;  // empty: taken from the theme role below
        theme::Role role_first, role_second;
    } cases[] = {
        {theme::IconMode::Color, true, "5b6fd6", "8a5fd0", {}, {}},
        {theme::IconMode::Mono, true, "", "", theme::Role::Text, theme::Role::Text},
        {theme::IconMode::Accent, true, "", "", theme::Role::Accent, theme::Role::Accent},
        {theme::IconMode::Color, false, "", "", theme::Role::IconDisabled, theme::Role::IconDisabledEnd},
        {theme::IconMode::Mono, false, "", "", theme::Role::IconDisabled, theme::Role::IconDisabledEnd},
        {theme::IconMode::Accent, false, "", "", theme::Role::IconDisabled, theme::Role::IconDisabledEnd},
    };
    for (const auto& c : cases) {
        // Must stand before the hex_of calls, which read the current theme; otherwise the expected
        // colours would come from the theme of the surrounding test run.
        ThemeScope scope(themed(c.mode));
        const std::string first = c.first.empty() ? hex_of(c.role_first) : c.first;
        const std::string second = c.second.empty() ? hex_of(c.role_second) : c.second;
        SCOPED_TRACE(fmt::format("{} {}", static_cast<int>(c.mode), c.enabled));
        const ImageSource s = outline_icon_source(OutlineIcon::PageProxy, c.enabled);
        EXPECT_EQ(s.address, fmt::format("bytes://kzo/toolbar/page-proxy-{}-{}{}.svg",
                                         c.enabled ? "on" : "off", first, second));
        // Styles with a single colour still produce a gradient: Mono and Accent have the same
        // colour at both stops, so one document shape serves all the cases.
        EXPECT_NE(text_of(s).find(
                      fmt::format("stop-color='#{}'/><stop offset='1' stop-color='#{}'", first, second)),
                  std::string::npos)
            << text_of(s);
    }
}

TEST(OutlineIcons, AnotherThemeColourGivesAnotherAddressAndTheSameKeyTheSameBytes) {
    theme::ResolvedTheme a = themed(theme::IconMode::Accent);
    // The copy has to be taken here, since a is moved into the first ThemeScope below.
    theme::ResolvedTheme b = a;
    // The role is changed in both the light and the dark palette, so the result does not depend on
    // which of them is in use.
    b.light.roles[static_cast<std::size_t>(theme::Role::Accent)] = Rgba8::opaque(0x12, 0x34, 0x56);
    b.dark.roles[static_cast<std::size_t>(theme::Role::Accent)] = Rgba8::opaque(0x12, 0x34, 0x56);
    ImageSource first, again, other;
    {
        ThemeScope scope(std::move(a));
        first = outline_icon_source(OutlineIcon::Options, true);
        again = outline_icon_source(OutlineIcon::Options, true);
    }
    {
        ThemeScope scope(std::move(b));
        other = outline_icon_source(OutlineIcon::Options, true);
    }
    // Compares the shared pointers, not the contents: equality means the second call handed back
    // the same buffer.
    EXPECT_EQ(again.bytes, first.bytes) << "built once";
    EXPECT_NE(other.address, first.address);
    // The Accent style uses one role for both stops, so 0x12, 0x34, 0x56 appears twice in a row as
    // 123456123456.
    EXPECT_EQ(other.address, "bytes://kzo/toolbar/options-on-123456123456.svg");
}

// The textures one harness paints for a body: one context, so one address gives one texture.
std::set<std::uint32_t> textures_of(testing::Harness& h, const std::function<void(Ui&, Painter&)>& paint) {
    auto body = [&](Ui& ui) {
        Painter p = ui.painter();
        paint(ui, p);
    };
    settle(h, body);
    return painted_textures(h.ctx());
}

TEST(OutlineIcons, AnIconSetsToolbarPictureWinsButNeverForAPageIcon) {
    ThemeScope scope(themed(theme::IconMode::Color, "metro"));
    const Rect r{{8, 8}, {40, 40}};
    const Rgba8 text = theme::theme_colour(theme::Role::Text);
    const Rgba8 disabled = theme::theme_colour(theme::Role::IconDisabled);
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        // A fresh harness for each state, shared by the three calls below, because texture ids can
        // be compared only within one context.
        testing::Harness h(testing::HarnessOptions{.root_size = {64, 64}});
        const auto outline = textures_of(
            h, [&](Ui& ui, Painter& p) { paint_outline_icon(ui, p, OutlineIcon::Stop, r, enabled); });
        // The expectation sits inside the body and so runs on every pass, including the first one,
        // before the picture has loaded.
        const auto from_set = textures_of(h, [&](Ui& ui, Painter& p) {
            EXPECT_TRUE(paint_theme_icon(ui, p, "tb-stop", r, enabled ? text : disabled));
        });
        const auto built_in = textures_of(h, [&](Ui& ui, Painter& p) {
            paint_image_source(ui, p, outline_icon_source(OutlineIcon::Stop, enabled), r);
        });
        // Without this check two empty sets would compare equal and the test would pass with
        // nothing painted.
        ASSERT_EQ(outline.size(), 1u);
        EXPECT_EQ(outline, from_set);
        EXPECT_NE(outline, built_in);
    }
    testing::Harness h(testing::HarnessOptions{.root_size = {64, 64}});
    const auto proxy = textures_of(
        h, [&](Ui& ui, Painter& p) { paint_outline_icon(ui, p, OutlineIcon::PageProxy, r, true); });
    const auto proxy_built_in = textures_of(h, [&](Ui& ui, Painter& p) {
        paint_image_source(ui, p, outline_icon_source(OutlineIcon::PageProxy, true), r);
    });
    ASSERT_EQ(proxy.size(), 1u);
    // The metro set is still in force here, so matching the built-in source shows that the set was
    // not consulted for the page icon's picture.
    EXPECT_EQ(proxy, proxy_built_in);
}

// All thirty in both looks, two rows enabled then two disabled: the golden is there to review the line art.
TEST(OutlineIcons, AllThirtyInBothLooks) {
    constexpr float kCell = 36;
    // Fifteen columns by four rows of 36-point cells plus a margin of 8 gives 548 by 152. A cell
    // holds a 32-point icon and a gap of 4.
    constexpr Vec2 kSize{15 * kCell + 8, 4 * kCell + 8};
    ThemeScope scope(themed(theme::IconMode::Color));
    testing::Harness h(testing::HarnessOptions{.root_size = kSize});
    auto body = [&](Ui& ui) {
        Painter p = ui.painter();
        p.rect_crisp({{0, 0}, kSize}, theme::theme_colour(theme::Role::Window));
        for (std::size_t i = 0; i < kOutlineIconCount; ++i) {
            for (int look = 0; look < 2; ++look) {
                const float x = 8 + static_cast<float>(i % 15) * kCell;
                // The second look starts two rows lower. For i = 17 and look = 1 the column is 2
                // and the row 1 + 2 = 3, so the icon's corner is at x 80, y 116 and its bottom
                // edge at 148, inside the 152 of the window.
                const float y = 8 + static_cast<float>((i / 15) + 2 * look) * kCell;
                paint_outline_icon(ui, p, static_cast<OutlineIcon>(i), Rect{{x, y}, {x + 32, y + 32}},
                                   look == 0);
            }
        }
    };
    settle(h, body);
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(), "icons/outline-icons.png", {.channel = 2, .pixels_ratio = 0.002});
}

}  // namespace
}  // namespace kzo::ui
